#pragma once
// A one-line text input. It becomes first responder when tapped (the keyboard
// comes up, or its input view), and edits arrive as the keyboard would send
// them: insertText, deleteBackward, the clear button and the return key, each
// asking the delegate first. Setting the text from code asks nobody.
//
// Notifications (sender = the field): "UITextFieldTextDidBeginEditingNotification",
// "UITextFieldTextDidChangeNotification", "UITextFieldTextDidEndEditingNotification".

#include <memory>
#include <string>

#include "platform/kit/graphics/Font.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/graphics/TextLayout.h"
#include "platform/kit/ui/Control.h"
#include "platform/kit/ui/TextRange.h"

namespace kit {

class TextField;

inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    virtual bool textFieldShouldChangeCharacters(TextField&, TextRange, const std::string& /*replacement*/) { return true; }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextField : public Control {
public:
    explicit TextField(const Rect& frame = Rect());

    TextFieldDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
    Color placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(Color c) { placeholderColor_ = c; }
    Font font() const { return font_; }
    void setFont(Font f) { font_ = f; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s) { secure_ = s; }
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle s) { borderStyle_ = s; }
    std::shared_ptr<Image> background() const { return background_; }
    void setBackground(std::shared_ptr<Image> img) { background_ = std::move(img); }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType r) { returnKeyType_ = r; }
    // The keyboard's return key is disabled while the field is empty.
    bool enablesReturnKeyAutomatically() const { return autoReturn_; }
    void setEnablesReturnKeyAutomatically(bool a) { autoReturn_ = a; }

    std::shared_ptr<View> leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> v);
    TextFieldViewMode leftViewMode() const { return leftMode_; }
    void setLeftViewMode(TextFieldViewMode m) { leftMode_ = m; setNeedsLayout(); }
    std::shared_ptr<View> rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> v);
    TextFieldViewMode rightViewMode() const { return rightMode_; }
    void setRightViewMode(TextFieldViewMode m) { rightMode_ = m; setNeedsLayout(); }
    TextFieldViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(TextFieldViewMode m) { clearMode_ = m; }
    bool isClearButtonShown() const;
    // Where the clear button sits (in bounds coordinates), shown or not.
    Rect clearButtonRect() const;

    void setInputView(std::shared_ptr<View> v) { inputView_ = std::move(v); }
    void setInputAccessoryView(std::shared_ptr<View> v) { accessoryView_ = std::move(v); }
    std::shared_ptr<View> inputView() override { return inputView_; }
    std::shared_ptr<View> inputAccessoryView() override { return accessoryView_; }

    bool isEditing() const { return editing_; }
    // The caret is kept at the end of the text.
    TextRange selectedRange() const { return {characterCount(text_), 0}; }

    // ---- what the keyboard sends (each asks the delegate first; false when refused)
    bool insertText(const std::string& s);
    bool deleteBackward();
    bool clear();
    // The return key: asks the delegate, then sends editing-did-end-on-exit (and resigns when
    // an action answers that event).
    bool returnKey();

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    bool showsKeyboard() const override { return true; }

    void touchesEnded(const Touches& touches) override;
    void layoutSubviews() override;
    void draw(Painter& painter, const Rect& rect) override;
    // The rectangle the text (or the placeholder) is drawn in.
    Rect textRect() const;
    // What is drawn: the text, bullets for secure entry.
    std::string displayedText() const;

private:
    bool replace(TextRange range, const std::string& replacement);
    // Tells the window, whose keyboard may follow the text.
    void textChanged();
    bool showsView(TextFieldViewMode mode) const;
    std::weak_ptr<TextFieldDelegate> delegate_;
    std::string text_;
    std::string placeholder_;
    Color placeholderColor_ = Color::white(0.7, 1);
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    bool secure_ = false;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    std::shared_ptr<Image> background_;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    bool autoReturn_ = false;
    std::shared_ptr<View> leftView_, rightView_;
    TextFieldViewMode leftMode_ = TextFieldViewMode::Never, rightMode_ = TextFieldViewMode::Never;
    TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> inputView_, accessoryView_;
    bool editing_ = false;
};

}  // namespace kit
