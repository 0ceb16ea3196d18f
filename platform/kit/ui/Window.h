#pragma once
// The root of a view tree on the screen. A window delivers touches (hit
// testing, gesture recognizers, then the touched view), the wheel, typed text
// and keys: the one input path the desktop front end and the test driver
// share. It keeps the first responder and shows the keyboard or the first
// responder's input view at its bottom. Its next responder is the application.
//
// A window shows a root view controller (its view fills the window), and the
// controllers presented over it above that; the status bar follows the
// preferences of the controller on top.
//
// Orientation: the views that stand for the system (the status bar, the
// keyboard or input view, the alert level, progress overlays and hints put
// straight in the window) are laid out in the frame of the status bar's
// orientation and drawn turned into it, as a phone does: in landscape they
// see a frame with the window's sides swapped (568 x 320 on a 320 x 568
// window) and the window shows them rotated. Screens turn their own views.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/View.h"

namespace kit {

class StatusBar;
class ViewController;

class Window : public View {
public:
    // Defaults to the main screen's bounds.
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    void makeKeyAndVisible();
    bool isKeyWindow() const;

    std::shared_ptr<Responder> nextResponder() const override;

    // ---- controllers
    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // The old root's view leaves, the new one's fills the window; on a visible window both
    // hear their appearance callbacks.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // The last controller presented over the root (the root when none is).
    std::shared_ptr<ViewController> topPresentedViewController() const;
    // Applies the top controller's status bar style and hiding to the application.
    void updateStatusBarAppearance();
    // The device turned: true when the top controller agrees to rotate to `o` (the status
    // bar's orientation then follows).
    bool rotateTo(InterfaceOrientation o);

    // ---- orientation and status bar
    // The frame the system's views are laid out in: the window's bounds, with the sides
    // swapped when the status bar's orientation is landscape.
    Rect orientedBounds() const;
    // Window points to the oriented frame's points, as a person holding the phone that way
    // sees the screen (exact for the quarter turns); identity in portrait.
    AffineTransform orientedFromWindow() const;
    // Makes `view` cover the window in that frame: its bounds take the frame's size, its
    // centre the window's, its transform the turn.
    void fitToInterfaceOrientation(View& view) const;
    // The painted status bar (made when the window first lays out with a root controller).
    std::shared_ptr<StatusBar> statusBar() const { return statusBar_; }
    // Follows the status bar's state (orientation, style, hidden) in the system's views.
    void layoutSubviews() override;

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

    // ---- input: what a person does, as the front end (or a test driver) delivers it.
    // Touches, in window coordinates. Inside a scroll view that can scroll, the touched view
    // hears of a touch only once it is clear the finger does not drag: after kTouchDelay
    // seconds on the main loop's clock, when the scroll view lets the touch go, or when the
    // finger lifts first (a quick tap); a drag never reaches it.
    static constexpr double kTouchDelay = 0.15;
    std::shared_ptr<Touch> touchDown(Point p, int tapCount = 1);
    void touchMove(const std::shared_ptr<Touch>& touch, Point p);
    void touchUp(const std::shared_ptr<Touch>& touch);
    void touchCancel(const std::shared_ptr<Touch>& touch);
    // The mouse wheel or a touchpad's scroll at window point `p`: the innermost scroll view
    // under it that can move that way moves its content by (dx, dy) points (positive: toward
    // the content's end). False when none could.
    bool wheel(Point p, double dx, double dy);
    // Typed text and keys go to the first responder when it takes text (a text field, an
    // editable text view). False when nothing took them or the input refused.
    enum class Key { Backspace, Return };
    bool insertText(const std::string& text);
    bool keyPress(Key key);
    // The pasteboard's text, typed into the first responder as above (the desktop's paste key).
    bool paste();

    // Views tell their window when they leave it.
    void viewLeft(View* view);
    // A text input's text changed: the keyboard follows it while the input is first responder.
    void inputTextChanged(const Responder& input);
    // An image view in this window was given a new picture (a video picture, most often). A
    // front end that shows the window may set a handler to show it at once rather than at its
    // next regular pump.
    void pictureChanged() {
        if (onPictureChanged_) onPictureChanged_();
    }
    void setOnPictureChanged(std::function<void()> fn) { onPictureChanged_ = std::move(fn); }

    // ---- alert level: alerts and action sheets stand in it, above every other subview but
    // the keyboard. It covers the window and passes touches that land on none of its views.
    std::shared_ptr<View> alertLevel();
    void didAddSubview(View* subview) override;

private:
    struct Tracking {
        std::shared_ptr<View> view;
        std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
        bool viewCancelled = false;
        // The touched view has not heard of the touch yet (a scroll view may still take it).
        bool beganPending = false;
    };
    static bool delaysBegan(const Tracking& t);
    void deliverPendingBegan(const std::shared_ptr<Touch>& touch);
    void showInputFor(const std::shared_ptr<Responder>& responder);
    void hideInput();
    void postKeyboard(const char* will, const char* did, const Rect& begin, const Rect& end);
    void cancelViewTouchIfRecognized(const std::shared_ptr<Touch>& touch);
    std::shared_ptr<View> inputLevel();
    void placeInput();
    void placeStatusBar();
    // Keeps the system's levels in front: alerts, then the keyboard, then the status bar.
    void raiseLevels();

    std::shared_ptr<ViewController> root_;
    bool shown_ = false;
    std::weak_ptr<Responder> firstResponder_;
    std::shared_ptr<View> inputHost_;
    std::shared_ptr<View> inputContent_;
    std::shared_ptr<View> alertLevel_;
    std::shared_ptr<View> inputLevel_;
    std::shared_ptr<StatusBar> statusBar_;
    std::map<std::shared_ptr<Touch>, Tracking> tracking_;
    std::function<void()> onPictureChanged_;
};

}  // namespace kit
