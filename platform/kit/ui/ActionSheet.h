#pragma once
// An action sheet: an optional title and a column of buttons rising from the
// bottom of a dimmed window (from the top of the keyboard when one is up), the
// cancel button apart below the others. It shows in the alert level of the
// window of the view it is shown in.
//
// Button indices are the phone's: the destructive button first (drawn red),
// then the others in order, the cancel button last. A tap on a button tells the
// delegate its index, then the sheet goes away and the delegate hears it was
// dismissed with that index. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/ui/View.h"

namespace kit {

class ActionSheet;
class Button;
class Label;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int /*index*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet&, int /*index*/) {}
};

class ActionSheet : public View {
public:
    // Empty titles mean no such button (and no title).
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::string cancelButtonTitle,
                std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles = {});
    ~ActionSheet() override;

    const std::string& title() const { return title_; }
    ActionSheetDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }

    int numberOfButtons() const { return int(titles_.size()); }
    // Throws std::out_of_range for an index that names no button.
    const std::string& buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }            // -1 without one
    int destructiveButtonIndex() const { return destructiveIndex_; }  // -1 without one
    int firstOtherButtonIndex() const;                                // -1 without one

    // Shows over the window the view is in; false when it is in none or the sheet is already shown.
    bool showInView(View& view);
    bool isVisible() const { return shown_; }
    // Takes the sheet away as if the button had been chosen, telling only the dismissal.
    void dismissWithClickedButtonIndex(int index, bool animated);

    // The control of a button (what a finger taps).
    std::shared_ptr<Button> buttonAtIndex(int index) const;

    void layoutSubviews() override;

private:
    void tapped(int index);

    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::vector<std::string> titles_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    bool shown_ = false;

    std::shared_ptr<View> group_;
    std::shared_ptr<View> cancelBox_;
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::vector<std::shared_ptr<View>> separators_;
};

}  // namespace kit
