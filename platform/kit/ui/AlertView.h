#pragma once
// An alert: a title, a message, buttons and up to two text inputs in a box
// over the dimmed window. It shows in the key window's alert level; a newer
// alert covers an older one, which waits hidden until the newer one is gone.
//
// Button indices are the phone's: the cancel button first, then the others in
// order. Two buttons stand side by side (cancel on the left); one, or more than
// two, are stacked with the cancel button at the bottom. A tap on a button
// tells the delegate its index, then the alert goes away and the delegate
// hears it was dismissed with that index. An empty title or message is not
// shown. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/ui/View.h"

namespace kit {

class AlertView;
class Button;
class Label;
class TextField;

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int /*index*/) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, int /*index*/) {}
};

class AlertView : public View {
public:
    // An empty cancel title means no cancel button.
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    AlertViewDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }

    int numberOfButtons() const { return int(titles_.size()); }
    // Throws std::out_of_range for an index that names no button.
    const std::string& buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }        // -1 without one
    int firstOtherButtonIndex() const;                            // -1 without one
    int destructiveButtonIndex() const { return destructiveIndex_; }  // -1 without one

    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle style);
    // The style's text inputs: index 0, and 1 for login and password. Throws std::out_of_range
    // for any other index.
    std::shared_ptr<TextField> textFieldAtIndex(int index) const;

    // Shows in the key window; false when there is none or the alert is already shown.
    bool show();
    // Shown, until it is dismissed (a covered alert is shown but hidden).
    bool isVisible() const { return shown_; }
    // Takes the alert away as if the button had been chosen, telling only the dismissal.
    void dismissWithClickedButtonIndex(int index, bool animated);

    // The control of a button (what a finger taps).
    std::shared_ptr<Button> buttonAtIndex(int index) const;
    // The box the alert draws, in the alert's coordinates (the rest dims the window).
    Rect boxFrame() const;

    void layoutSubviews() override;

protected:
    // A subclass hears a tap before the delegate does.
    virtual void clickedButton(int /*index*/) {}
    void setDestructiveButtonIndex(int index);

private:
    void tapped(int index);
    void uncoverOthers(View* level);
    std::vector<std::shared_ptr<Button>> orderedButtons() const;

    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> titles_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    AlertViewStyle style_ = AlertViewStyle::Default;
    bool shown_ = false;

    std::shared_ptr<View> box_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
    std::vector<std::shared_ptr<TextField>> fields_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::vector<std::shared_ptr<View>> separators_;
};

}  // namespace kit
