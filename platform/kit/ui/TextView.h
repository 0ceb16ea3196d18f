#pragma once
// A scrolling, wrapping, multi-line text input, with an optional placeholder
// shown while it is empty. Edits arrive as from the keyboard (insertText,
// deleteBackward), each asking the delegate's shouldChangeText first; a
// return key is the insertion of "\n". Setting the text from code asks nobody.
// A long press on an editable view offers to paste the pasteboard's text
// ("粘贴", the edit menu), typed in as from the keyboard.
//
// Notifications (sender = the view): "UITextViewTextDidBeginEditingNotification",
// "UITextViewTextDidChangeNotification", "UITextViewTextDidEndEditingNotification".

#include <memory>
#include <string>

#include "platform/kit/graphics/Font.h"
#include "platform/kit/graphics/TextLayout.h"
#include "platform/kit/ui/ScrollView.h"
#include "platform/kit/ui/TextRange.h"

namespace kit {

class GestureRecognizer;
class TextView;

inline constexpr const char* kTextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool textViewShouldChangeText(TextView&, TextRange, const std::string& /*replacement*/) { return true; }
    virtual void textViewDidChange(TextView&) {}
};

class TextView : public ScrollView {
public:
    // Space between the bounds and the text: 8 above and below, 5 at the sides.
    static constexpr EdgeInsets kTextInset{8, 5, 8, 5};

    explicit TextView(const Rect& frame = Rect());

    TextViewDelegate* textDelegate() const { return delegate_.lock().get(); }
    void setTextDelegate(std::weak_ptr<TextViewDelegate> d) { delegate_ = std::move(d); }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    Font font() const { return font_; }
    void setFont(Font f) { font_ = f; updateContentSize(); }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
    Color placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(Color c) { placeholderColor_ = c; }
    bool isEditable() const { return editable_; }
    void setEditable(bool e) { editable_ = e; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType r) { returnKeyType_ = r; }
    bool enablesReturnKeyAutomatically() const { return autoReturn_; }
    void setEnablesReturnKeyAutomatically(bool a) { autoReturn_ = a; }
    TextRange selectedRange() const { return selection_; }
    void setSelectedRange(TextRange r);

    void setInputView(std::shared_ptr<View> v) { inputView_ = std::move(v); }
    void setInputAccessoryView(std::shared_ptr<View> v) { accessoryView_ = std::move(v); }
    std::shared_ptr<View> inputView() override { return inputView_; }
    std::shared_ptr<View> inputAccessoryView() override { return accessoryView_; }

    // ---- what the keyboard sends; false when the delegate refused
    bool insertText(const std::string& s);
    bool deleteBackward();

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    bool showsKeyboard() const override { return true; }
    bool isEditing() const { return editing_; }

    // The height the text needs at size.width (insets included); the width stays.
    Size sizeThatFits(Size size) const override;
    void touchesEnded(const Touches& touches) override;
    void draw(Painter& painter, const Rect& rect) override;

protected:
    void boundsSizeChanged(Size old) override;

private:
    TextStyle style() const;
    void updateContentSize();
    bool replace(TextRange range, const std::string& replacement);
    // Tells the window, whose keyboard may follow the text.
    void textChanged();
    void offerPaste(GestureRecognizer& press);
    std::weak_ptr<TextViewDelegate> delegate_;
    std::string text_;
    Font font_ = Font::system(12);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    std::string placeholder_;
    Color placeholderColor_ = Color::lightGray();
    bool editable_ = true;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    bool autoReturn_ = false;
    TextRange selection_;
    std::shared_ptr<View> inputView_, accessoryView_;
    bool editing_ = false;
};

}  // namespace kit
