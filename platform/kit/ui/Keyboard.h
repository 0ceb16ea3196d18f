#pragma once
// The on-screen keyboard stand-in and its notifications.
//
// When a text input becomes first responder, its window shows either the
// input view the responder gives (asked once per activation) or a keyboard of
// Keyboard::height() points at the bottom, with the responder's accessory view
// above it, and posts will-show / did-show with the frames, the duration and
// the curve; resigning hides it and posts will-hide / did-hide. Frames are in
// window coordinates, carried as dictionaries (see rectFromValue).

#include <string>

#include "platform/kit/graphics/Geometry.h"
#include "platform/kit/runtime/Value.h"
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

// The picture of a keyboard shown in place of a real one.
class KeyboardView : public View {
public:
    using View::View;
    void draw(Painter& painter, const Rect& rect) override;
};

}  // namespace kit
