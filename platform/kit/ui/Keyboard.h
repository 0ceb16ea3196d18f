#pragma once
// The on-screen keyboard stand-in and its notifications.
//
// When a text input becomes first responder, its window shows either the
// input view the responder gives (asked once per activation) or a keyboard of
// Keyboard::height() points at the bottom, with the responder's accessory view
// above it, and posts will-show / did-show with the frames, the duration and
// the curve; resigning hides it and posts will-hide / did-hide. Frames are in
// window coordinates, carried as dictionaries (see rectFromValue).

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/graphics/Geometry.h"
#include "platform/kit/runtime/Value.h"
#include "platform/kit/ui/TextRange.h"
#include "platform/kit/ui/View.h"

namespace kit {

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* kKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";

inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

// A rectangle as a property-list value: {"x", "y", "width", "height"}.
Value valueFromRect(const Rect& r);
Rect rectFromValue(const Value* v);

class Keyboard {
public:
    // Height of the keyboard in points (a configuration, like the phone's keyboard of the moment).
    static double height();
    static void setHeight(double h);
    static double animationDuration();
    static void setAnimationDuration(double seconds);
    // The phone reports the keyboard's own curve (7).
    static int animationCurve();
    static void setAnimationCurve(int curve);
};

class Button;

// The on-screen keyboard: labelled keys that type into the window's first
// responder the way a keyboard does (insertText, deleteBackward, the return
// key), so a text field's delegate still has its say on every character.
// Two pages: letters, with a shift that capitalises the next letter, and
// digits with common signs; "123" and "ABC" switch between them. Keys carry
// their character as title; the special keys are labelled "shift", "delete",
// "123"/"ABC", "space" and the return key as the input asks (returnKeyTitle:
// "return", "Send", "Search", ...), titles and accessibility labels alike. An
// input that enables its return key automatically has it disabled while empty.
class KeyboardView : public View {
public:
    enum class Page { Letters, Digits };

    explicit KeyboardView(const Rect& frame);
    Page page() const { return page_; }
    bool isShifted() const { return shifted_; }
    void layoutSubviews() override;
    void draw(Painter& painter, const Rect& rect) override;
    void didMoveToWindow() override;
    // Labels and enables the return key for the window's first responder (its text changed).
    void refreshReturnKey();

private:
    void build();
    void press(const std::string& key);
    // Sends the text to the first responder of this keyboard's window.
    void type(const std::string& text);

    Page page_ = Page::Letters;
    bool shifted_ = false;
    // Each key's name (what it does), row by row as the buttons.
    std::vector<std::vector<std::string>> names_;
    std::vector<std::vector<std::shared_ptr<Button>>> rows_;
    std::shared_ptr<Button> returnKey_;
};

// The return key's label for a type of return key, as the keyboard shows it.
std::string returnKeyTitle(ReturnKeyType type);

}  // namespace kit
