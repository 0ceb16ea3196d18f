#pragma once
// A search field on a bar: a background, a rounded text field with a
// placeholder and, when asked for, a cancel button at the right. Edits go to
// the delegate as begin/end editing, text changes, the search key and the
// cancel button. A search display controller listens to the same events
// through its own hook, so the screen stays the bar's delegate.

#include <memory>
#include <string>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/View.h"

namespace kit {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    virtual void searchBarTextDidChange(SearchBar&, const std::string& /*text*/) {}
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

class SearchBar : public View {
public:
    static constexpr double kHeight = 44;
    static constexpr const char* kDefaultCancelTitle = "取消";

    explicit SearchBar(const Rect& frame = Rect(0, 0, 320, kHeight));
    ~SearchBar() override;

    SearchBarDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> d) { delegate_ = std::move(d); }
    // The second listener (the search display controller), told after the delegate.
    void setDisplayHook(std::weak_ptr<SearchBarDelegate> hook) { hook_ = std::move(hook); }

    const std::string& text() const;
    // From code: tells the delegate of the change, as the phone does.
    void setText(const std::string& text);
    const std::string& placeholder() const;
    void setPlaceholder(const std::string& p);
    Color barTintColor() const { return barTint_; }
    void setBarTintColor(Color c);

    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool shows, bool animated = false);
    // Made the first time it is shown; a direct subview of the bar.
    std::shared_ptr<Button> cancelButton() const { return cancel_; }
    std::shared_ptr<View> backgroundView() const { return background_; }
    std::shared_ptr<TextField> textField() const { return field_; }

    bool isFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    Size sizeThatFits(Size size) const override { return {size.width, kHeight}; }
    void layoutSubviews() override;

    // What the text field reports (used by the bar's own field adapter).
    bool fieldShouldBegin();
    void fieldDidBegin();
    bool fieldShouldEnd();
    void fieldDidEnd();
    void fieldChanged();
    void searchPressed();

private:
    class FieldAdapter;
    template <class F>
    void tell(F&& f);
    std::weak_ptr<SearchBarDelegate> delegate_;
    std::weak_ptr<SearchBarDelegate> hook_;
    std::shared_ptr<View> background_;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    std::shared_ptr<FieldAdapter> adapter_;
    Color barTint_ = Color::rgb255(201, 201, 206);
    bool showsCancel_ = false;
};

}  // namespace kit
