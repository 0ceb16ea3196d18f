#pragma once
// The root of a view tree on the screen. A window delivers touches (hit
// testing, gesture recognizers, then the touched view), keeps the first
// responder and shows the keyboard or the first responder's input view at its
// bottom. Its next responder is the application.

#include <map>
#include <memory>

#include "platform/kit/ui/View.h"

namespace kit {

class Window : public View {
public:
    // Defaults to the main screen's bounds.
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    void makeKeyAndVisible();
    bool isKeyWindow() const;

    std::shared_ptr<Responder> nextResponder() const override;

    // ---- first responder and keyboard
    std::shared_ptr<Responder> firstResponder() const { return firstResponder_.lock(); }
    // The current one is asked to resign first and may refuse (false).
    bool makeFirstResponder(const std::shared_ptr<Responder>& responder);
    // Drops `responder` as first responder without asking it (it has agreed, or is forced).
    void clearFirstResponder(Responder* responder);
    bool isKeyboardVisible() const { return inputHost_ != nullptr; }
    // In window coordinates; the frame below the screen when hidden.
    Rect keyboardFrame() const;
    // What stands in for the keyboard: the responder's input view, or the keyboard picture.
    std::shared_ptr<View> currentInputView() const { return inputContent_; }

    // ---- touches, in window coordinates
    std::shared_ptr<Touch> touchDown(Point p, int tapCount = 1);
    void touchMove(const std::shared_ptr<Touch>& touch, Point p);
    void touchUp(const std::shared_ptr<Touch>& touch);
    void touchCancel(const std::shared_ptr<Touch>& touch);

    // Views tell their window when they leave it.
    void viewLeft(View* view);

private:
    struct Tracking {
        std::shared_ptr<View> view;
        std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
        bool viewCancelled = false;
    };
    void showInputFor(const std::shared_ptr<Responder>& responder);
    void hideInput();
    void postKeyboard(const char* will, const char* did, const Rect& begin, const Rect& end);
    void cancelViewTouchIfRecognized(const std::shared_ptr<Touch>& touch);

    std::weak_ptr<Responder> firstResponder_;
    std::shared_ptr<View> inputHost_;
    std::shared_ptr<View> inputContent_;
    std::map<std::shared_ptr<Touch>, Tracking> tracking_;
};

}  // namespace kit
