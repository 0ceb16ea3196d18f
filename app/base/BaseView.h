#pragma once
// The scroll view that carries the text fields of the forms (log-in, nick
// name, change password). While the keyboard is up it raises its bottom inset
// by the part the keyboard covers and scrolls the field being edited into the
// space left, centred when it fits; a tap outside the fields ends editing.
// Each time it draws, its content becomes its bounds plus one point of height,
// so it can always be dragged a little, and its background white again; it is
// also made white as it goes into a window, so its first frame is white.
//
// Keyboard state: hidden -> will-show with a first responder inside (the
// inset in force is saved once per show cycle, so a second will-show keeps
// the first saved inset) -> will-hide (the saved inset comes back).
//
// Main thread only: it listens to the window's keyboard notifications of any
// sender and stops listening when it is destroyed.

#include <memory>

#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/ui/ScrollView.h"

class BaseView : public kit::ScrollView {
public:
    explicit BaseView(const kit::Rect& frame = kit::Rect());
    ~BaseView() override;

    // The content size asked for is kept; the scroll view gets, per axis, the
    // larger of it and the frame's size.
    void setContentSize(kit::Size size);
    void setFrame(const kit::Rect& frame) override;
    void willMoveToWindow(kit::Window* newWindow) override;
    void draw(kit::Painter& painter, const kit::Rect& rect) override;

    void touchesBegan(const kit::Touches& touches) override;
    void touchesMoved(const kit::Touches& touches) override;
    void touchesEnded(const kit::Touches& touches) override;

    // Depth first over the subviews of `view`, in their order.
    static std::shared_ptr<kit::View> findFirstResponderBeneathView(const kit::View& view);
    // The keyboard's frame in this view's coordinates.
    kit::Rect keyboardRect() const;
    // The current inset with its bottom raised by the height the keyboard covers.
    kit::EdgeInsets contentInsetForKeyboard() const;
    // The vertical offset that shows `view` in `space` points: centred when it
    // fits, at its own top when it does not, never past the content's end nor
    // below 0.
    double idealOffsetForView(const kit::View& view, double space) const;
    // While the keyboard is up, scrolls the first responder into the visible part.
    void adjustOffsetIfNeeded();

    bool keyboardVisible() const { return keyboardVisible_; }
    kit::EdgeInsets priorInset() const { return priorInset_; }
    bool priorInsetSaved() const { return priorInsetSaved_; }
    kit::Size originalContentSize() const { return originalContentSize_; }

    void keyboardWillShow(const kit::Notification& notification);
    void keyboardWillHide(const kit::Notification& notification);

private:
    void setup();
    void applyContentSize();

    kit::EdgeInsets priorInset_;
    bool priorInsetSaved_ = false;
    bool keyboardVisible_ = false;
    kit::Rect keyboardRect_;  // window coordinates; zero while hidden
    kit::Size originalContentSize_;
};
