/*
 * Shows controllers, keeps the system's views turned to the status bar's orientation, and routes
 * input to views. A touch is hit-tested once, in touchDown; its Tracking entry then carries the
 * view and the recognizers until touchUp or touchCancel erases it, and recognizers hear a step
 * before the view does. A change of first responder builds or removes the input host inside its
 * level. Layout fits the levels again, and raiseLevels restores their order after a subview is
 * added. Views and recognizers may call back into the window, so the touch code looks its entry up
 * again after calling them.
 */
#include "platform/kit/ui/Window.h"

#include <cmath>
#include <numbers>

#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Control.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/MenuController.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/ScrollView.h"
#include "platform/kit/ui/StatusBar.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/TextView.h"
#include "platform/kit/ui/ViewController.h"
#include "platform/kit/ui/WheelTarget.h"

namespace kit {

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(const Rect& frame) : View(frame) {}

Window::~Window() = default;

void Window::makeKeyAndVisible() {
    setHidden(false);
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(sharedView()));
    // The root's appearance pair runs on the first call only. Later calls just unhide the window
    // and make it key again.
    if (!shown_) {
        shown_ = true;
        if (root_) {
            root_->beginAppearanceTransition(true, false);
            root_->endAppearanceTransition();
            updateStatusBarAppearance();
            // Comes after the transition has ended, so whatever it starts finds the root fully
            // appeared.
            root_->runWaitingPresentation();
        }
    }
}

// ---- controllers

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == root_) return;
    // A controller with a parent or a presenter is refused, and the old root stays in place.
    if (controller && (controller->parentViewController() || controller->presentingViewController())) {
        log("Window: %s is already shown by another controller; not made the root",
            controller->className().c_str());
        return;
    }
    auto old = root_;
    // Both tests are needed: shown_ stays true once set, even while the window is hidden. A swap
    // in a hidden window sends no appearance callbacks.
    const bool visible = shown_ && !isHidden();
    // The two transitions overlap: the old root's begins, the new view goes in and its own begins,
    // then the old view leaves and both end, the old one's first.
    if (old && visible) old->beginAppearanceTransition(false, false);
    root_ = controller;
    if (controller) {
        auto v = controller->view();
        v->setFrame(bounds());
        v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        // Right above the old view keeps the new one under whatever already covers it; with no old
        // view in the window it goes in at the back.
        if (old && old->isViewLoaded() && old->view()->superviewPtr() == this) insertSubviewAbove(v, old->view().get());
        else insertSubview(v, 0);
        if (visible) controller->beginAppearanceTransition(true, false);
    }
    // The old view may have moved to another parent meanwhile, so it is taken out only when it is
    // still a direct child of this window.
    if (old && old->isViewLoaded() && old->view()->superviewPtr() == this) old->view()->removeFromSuperview();
    if (old && visible) old->endAppearanceTransition();
    if (controller && visible) controller->endAppearanceTransition();
    if (visible) updateStatusBarAppearance();
    if (controller && visible) controller->runWaitingPresentation();
}

std::shared_ptr<ViewController> Window::topPresentedViewController() const {
    // With a root presenting A and A presenting B this ends at B; without a root it returns null.
    auto c = root_;
    while (c && c->presentedViewController()) c = c->presentedViewController();
    return c;
}

void Window::updateStatusBarAppearance() {
    auto top = topPresentedViewController();
    // Asked for even without a controller, because placeStatusBar, which runs in layout, is what
    // brings the painted bar up to date or hides it.
    setNeedsLayout();
    if (!top) return;
    // Style and hiding follow separate chains of children, so the two answers may come from
    // different controllers.
    auto style = top;
    while (auto child = style->childViewControllerForStatusBarStyle()) style = child;
    auto hidden = top;
    while (auto child = hidden->childViewControllerForStatusBarHidden()) hidden = child;
    auto& app = Application::shared();
    if (app.statusBarStyle() != style->preferredStatusBarStyle()) app.setStatusBarStyle(style->preferredStatusBarStyle());
    if (app.isStatusBarHidden() != hidden->prefersStatusBarHidden()) {
        app.setStatusBarHidden(hidden->prefersStatusBarHidden());
        // Bars sit below the status bar: everything lays out again.
        std::function<void(View&)> mark = [&mark](View& v) {
            v.setNeedsLayout();
            for (auto& sub : v.subviews()) mark(*sub);
        };
        mark(*this);
    }
}

bool Window::rotateTo(InterfaceOrientation o) {
    auto top = topPresentedViewController();
    if (!top) return false;
    if (!top->shouldAutorotate()) return false;
    // The mask has one bit per orientation: an orientation of value 3 is tested against 1 << 3,
    // which is 8.
    if (!(top->supportedInterfaceOrientations() & (1u << static_cast<unsigned>(o)))) return false;
    // No view is turned here. The levels read the new orientation when fitToInterfaceOrientation
    // next runs on them.
    Application::shared().setStatusBarOrientation(o);
    return true;
}

// ---- orientation and status bar

namespace {

bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

// The turn that shows a frame of that orientation upright to a person holding the phone so.
AffineTransform turnFor(InterfaceOrientation o) {
    switch (o) {
        case InterfaceOrientation::LandscapeRight: return AffineTransform::rotation(std::numbers::pi / 2);
        case InterfaceOrientation::LandscapeLeft: return AffineTransform::rotation(-std::numbers::pi / 2);
        case InterfaceOrientation::PortraitUpsideDown: return AffineTransform::rotation(std::numbers::pi);
        case InterfaceOrientation::Portrait: break;
    }
    return AffineTransform();
}

// A level of the window: covers it and passes on touches that land on none of its views.
class LevelView : public View {
public:
    using View::View;
    std::shared_ptr<View> hitTest(Point p) override {
        auto hit = View::hitTest(p);
        // A hit on the level's own empty area becomes null, so an empty level left in the window
        // blocks nothing; a hit on one of its views is kept.
        return hit.get() == this ? nullptr : hit;
    }
};

}  // namespace

// The orientation comes from the application, not from this window, and the origin is zero
// whatever the window's bounds origin is.
Rect Window::orientedBounds() const {
    const Size s = bounds().size;
    if (isLandscape(Application::shared().statusBarOrientation())) return Rect(0, 0, s.height, s.width);
    return Rect(0, 0, s.width, s.height);
}

AffineTransform Window::orientedFromWindow() const {
    const double w = bounds().width(), h = bounds().height();
    // The inverse of turnFor about the centres, written out so that no rounding creeps in.
    switch (Application::shared().statusBarOrientation()) {
        // Gives x' = y and y' = w - x. On a window 320 wide its top right corner (320, 0) becomes
        // (0, 0), the top left for a person holding the phone so.
        case InterfaceOrientation::LandscapeRight: return {0, -1, 1, 0, 0, w};
        case InterfaceOrientation::LandscapeLeft: return {0, 1, -1, 0, h, 0};
        case InterfaceOrientation::PortraitUpsideDown: return {-1, 0, 0, -1, w, h};
        case InterfaceOrientation::Portrait: break;
    }
    return AffineTransform();
}

void Window::fitToInterfaceOrientation(View& view) const {
    // Autoresizing would stretch the view by the window's unswapped sides, so this function alone
    // sets its size.
    view.setAutoresizingMask(Autoresizing::None);
    view.setTransform(turnFor(Application::shared().statusBarOrientation()));
    // Size and centre are set instead of the frame, since a frame describes the box around the
    // turned view. A 568 x 320 view centred at (160, 284) and given a quarter turn covers a 320 x
    // 568 window exactly. The bounds origin is kept.
    view.setBounds(Rect(view.bounds().origin, orientedBounds().size));
    view.setCenter({bounds().midX(), bounds().midY()});
}

void Window::layoutSubviews() {
    View::layoutSubviews();
    // The levels are fitted before placeInput, which measures the input host against the input
    // level's bounds.
    if (alertLevel_) fitToInterfaceOrientation(*alertLevel_);
    if (inputLevel_) fitToInterfaceOrientation(*inputLevel_);
    placeInput();
    for (auto& sub : subviews())
        if (dynamic_cast<ProgressOverlay*>(sub.get())) fitToInterfaceOrientation(*sub);
    // Stays after the loop, because it may add the bar to the very list the loop walks.
    placeStatusBar();
}

void Window::placeStatusBar() {
    auto& app = Application::shared();
    // Only a window that shows screens has one: a screen is what asks for it.
    if (!root_) {
        // The bar is hidden rather than dropped, and is used again if a root arrives later.
        if (statusBar_) statusBar_->setHidden(true);
        return;
    }
    if (!statusBar_) {
        // The member is set before addSubview so that didAddSubview can recognise the bar and
        // return early.
        statusBar_ = std::make_shared<StatusBar>();
        addSubview(statusBar_);
    }
    const Rect ob = orientedBounds();
    // The top edge of the oriented frame, turned with it.
    statusBar_->setTransform(turnFor(app.statusBarOrientation()));
    statusBar_->setBounds(Rect(0, 0, ob.width(), StatusBar::kHeight));
    const Point top{ob.midX(), StatusBar::kHeight / 2};
    // The bar's centre is taken relative to the frame's centre, turned, and moved to the window's
    // centre. With a bar 20 high in LandscapeRight on a 320 x 568 window, (284, 10) gives (0,
    // -150), turned (150, 0), so the centre is (310, 284): the bar runs down the right edge.
    const Point rel{top.x - ob.midX(), top.y - ob.midY()};
    const Point turned = turnFor(app.statusBarOrientation()).apply(rel);
    statusBar_->setCenter({bounds().midX() + turned.x, bounds().midY() + turned.y});
    statusBar_->setStyle(app.statusBarStyle());
    statusBar_->setHidden(app.isStatusBarHidden());
    raiseLevels();
}

void Window::raiseLevels() {
    // The order of these calls is the stacking order: the last one raised ends in front.
    if (alertLevel_) bringSubviewToFront(alertLevel_.get());
    if (inputLevel_) bringSubviewToFront(inputLevel_.get());
    if (statusBar_) bringSubviewToFront(statusBar_.get());
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

std::shared_ptr<Responder> Window::nextResponder() const {
    // The view's own chain comes first; the application is asked only when that chain gives
    // nothing.
    if (auto r = View::nextResponder()) return r;
    return Application::shared().sharedResponder();
}

// ---- first responder and keyboard

bool Window::makeFirstResponder(const std::shared_ptr<Responder>& responder) {
    auto current = firstResponder_.lock();
    // Choosing the current responder again succeeds without callbacks and without rebuilding its
    // input.
    if (current == responder) return true;
    if (current) {
        if (!current->canResignFirstResponder()) return false;
        // Cleared before the callback, so a responder that asks during didResignFirstResponder no
        // longer finds itself in the role.
        firstResponder_.reset();
        current->didResignFirstResponder();
    }
    firstResponder_ = responder;
    if (responder) responder->didBecomeFirstResponder();
    // didBecomeFirstResponder may already have given the role up, so it is checked before any
    // input is built.
    if (firstResponder_.lock() == responder && responder) showInputFor(responder);
    else hideInput();
    return true;
}

void Window::clearFirstResponder(Responder* responder) {
    auto current = firstResponder_.lock();
    if (!current || current.get() != responder) return;
    firstResponder_.reset();
    current->didResignFirstResponder();
    // The callback may have made another responder first; that one's input must then stay up.
    if (!firstResponder_.lock()) hideInput();
}

void Window::viewLeft(View* view) {
    auto current = std::dynamic_pointer_cast<View>(firstResponder_.lock());
    // Taking out a container counts too: a text field deep inside it loses the role. A first
    // responder that is not a view is left alone.
    if (current && current->isDescendantOf(view)) clearFirstResponder(current.get());
}

void Window::inputTextChanged(const Responder& input) {
    if (firstResponder_.lock().get() != &input) return;
    // The cast fails for a responder's own input view, which is then left as it is.
    if (auto* keyboard = dynamic_cast<KeyboardView*>(inputContent_.get())) keyboard->refreshReturnKey();
}

Rect Window::keyboardFrame() const {
    // The host's frame is in the turned level's points, so it must be converted. In LandscapeRight
    // on a 320 x 568 window, a host at (0, 220) sized 568 x 100 becomes (0, 0) sized 100 x 568,
    // along the left edge.
    if (inputHost_ && inputLevel_) return inputLevel_->convertRect(inputHost_->frame(), nullptr);
    // Hidden: just below the bottom edge of the oriented frame.
    const Rect ob = orientedBounds();
    const Rect below(0, ob.height(), ob.width(), Keyboard::height());
    if (!inputLevel_) return below;
    return inputLevel_->convertRect(below, nullptr);
}

std::shared_ptr<View> Window::inputLevel() {
    if (!inputLevel_) {
        inputLevel_ = std::make_shared<LevelView>(bounds());
        addSubview(inputLevel_);
    }
    // Fitted on every call, not just the first: showInputFor reads the level's bounds at once, and
    // the orientation may have changed since the last layout.
    fitToInterfaceOrientation(*inputLevel_);
    return inputLevel_;
}

void Window::placeInput() {
    if (!inputHost_ || !inputLevel_) return;
    const Rect b = inputLevel_->bounds();
    // The height chosen in showInputFor is kept; only the width and the place at the bottom follow
    // the level.
    const double h = inputHost_->bounds().height();
    inputHost_->setFrame(Rect(0, b.height() - h, b.width(), h));
    for (auto& sub : inputHost_->subviews()) {
        const Rect f = sub->frame();
        sub->setFrame(Rect(0, f.minY(), b.width(), f.height()));
    }
}

void Window::showInputFor(const std::shared_ptr<Responder>& responder) {
    // Asked exactly once per activation: a screen may build its panel here.
    auto input = responder->inputView();
    auto accessory = responder->inputAccessoryView();
    // An accessory alone is enough to bring up input, with the keyboard picture below it.
    if (!input && !accessory && !responder->showsKeyboard()) {
        hideInput();
        return;
    }
    // Taken before the old host goes. When input is already up this is its present frame;
    // otherwise it lies below the bottom edge.
    const Rect before = keyboardFrame();
    auto level = inputLevel();
    const Rect b = level->bounds();
    std::shared_ptr<View> content = input;
    if (!content) {
        content = std::make_shared<KeyboardView>(Rect(0, 0, b.width(), Keyboard::height()));
        content->setAccessibilityLabel("keyboard");
    }
    // An input view without a height of its own gets the keyboard's.
    const double inputH = content->frame().height() > 0 ? content->frame().height() : Keyboard::height();
    const double accH = accessory ? accessory->frame().height() : 0;
    if (inputHost_) inputHost_->removeFromSuperview();
    if (inputContent_ && inputContent_ != content) inputContent_->removeFromSuperview();
    // On a level 320 high, an input of 200 and an accessory of 44 give a host at y = 76 that is
    // 244 high, with the accessory at 0 and the content at 44.
    inputHost_ = std::make_shared<View>(Rect(0, b.height() - inputH - accH, b.width(), inputH + accH));
    if (accessory) {
        accessory->setFrame(Rect(0, 0, b.width(), accH));
        inputHost_->addSubview(accessory);
    }
    content->setFrame(Rect(0, accH, b.width(), inputH));
    inputHost_->addSubview(content);
    inputContent_ = content;
    level->addSubview(inputHost_);
    raiseLevels();
    // Posted last, when the new host is in its level, so keyboardFrame() gives the final frame to
    // this call and to observers alike.
    postKeyboard(kKeyboardWillShowNotification, kKeyboardDidShowNotification, before, keyboardFrame());
}

void Window::hideInput() {
    // With nothing shown no hide notifications go out, so callers need not check first.
    if (!inputHost_) return;
    const Rect before = keyboardFrame();
    auto host = inputHost_;
    // The members are cleared before the removal, so code that runs during it already finds the
    // keyboard hidden; the local pointer keeps the host alive until then.
    inputHost_.reset();
    inputContent_.reset();
    host->removeFromSuperview();
    postKeyboard(kKeyboardWillHideNotification, kKeyboardDidHideNotification, before, keyboardFrame());
}

void Window::postKeyboard(const char* will, const char* did, const Rect& begin, const Rect& end) {
    Dictionary info;
    info[kKeyboardFrameBeginUserInfoKey] = valueFromRect(begin);
    info[kKeyboardFrameEndUserInfoKey] = valueFromRect(end);
    info[kKeyboardAnimationDurationUserInfoKey] = Keyboard::animationDuration();
    info[kKeyboardAnimationCurveUserInfoKey] = Keyboard::animationCurve();
    auto& center = NotificationCenter::defaultCenter();
    center.post(kKeyboardWillChangeFrameNotification, {}, info, this);
    center.post(will, {}, info, this);
    // The did- notifications come when the keyboard's animation would have finished.
    std::weak_ptr<View> weak = sharedView();
    // The name is copied into a string that the delayed callback owns. The window is held weakly,
    // so a waiting callback neither keeps it alive nor posts for it once it is gone.
    const std::string didName = did;
    RunLoop::main().after(Keyboard::animationDuration(), [weak, didName, info] {
        auto self = weak.lock();
        if (!self) return;
        // These carry the frames of their own will- notifications, even if the keyboard has
        // changed again during the delay.
        NotificationCenter::defaultCenter().post(kKeyboardDidChangeFrameNotification, {}, info, self.get());
        NotificationCenter::defaultCenter().post(didName, {}, info, self.get());
    });
}

// ---- alert level

std::shared_ptr<View> Window::alertLevel() {
    if (!alertLevel_) {
        alertLevel_ = std::make_shared<LevelView>(bounds());
        addSubview(alertLevel_);
    }
    // Fitted and raised on every call, so an alert added next starts in the current orientation
    // and in front of the screens.
    fitToInterfaceOrientation(*alertLevel_);
    raiseLevels();
    return alertLevel_;
}

void Window::didAddSubview(View* subview) {
    // Overlays and hints put straight in the window take the status bar's orientation.
    if (dynamic_cast<ProgressOverlay*>(subview)) fitToInterfaceOrientation(*subview);
    // Whatever comes later (a presented screen, a hint) goes below the alerts; the keyboard
    // and the status bar stay on top.
    if (subview == alertLevel_.get() || subview == inputLevel_.get() || subview == statusBar_.get()) return;
    raiseLevels();
}

// ---- touches

std::shared_ptr<Touch> Window::touchDown(Point p, int tapCount) {
    // Hit testing reads frames, so pending layout has to be done first.
    layoutIfNeeded();
    auto self = std::static_pointer_cast<Window>(sharedView());
    auto hit = hitTest(p);
    auto touch = std::make_shared<Touch>(self, hit, p);
    touch->setTapCount(tapCount);
    touch->moveTo(p, TouchPhase::Began, RunLoop::main().now());
    Tracking t;
    t.view = hit;
    // Recognizers of the touched view and of every ancestor, innermost first.
    const bool onControl = hit && dynamic_cast<Control*>(hit.get());
    for (View* v = hit.get(); v; v = v->superviewPtr()) {
        for (auto& r : v->gestureRecognizers()) {
            if (!r->isEnabled()) continue;
            // On a control, recognizers of its ancestors may stand back, so a tap recognizer on
            // the background need not take a button's tap. The control's own recognizers are kept.
            if (onControl && v != hit.get() && r->yieldsToControls()) continue;
            if (r->delegate() && !r->delegate()->gestureRecognizerShouldReceiveTouch(*r, *touch)) continue;
            t.recognizers.push_back(r);
        }
    }
    // The entry must exist before any recognizer hears the touch, because the recognition callback
    // looks the touch up here.
    tracking_[touch] = t;
    for (auto& r : t.recognizers) {
        // The recognizer outlives the touch, so its handler holds both the window and the touch
        // weakly.
        r->setOnRecognized(weakCallback(*this, [weakTouch = std::weak_ptr<Touch>(touch)](Window& w) {
            if (auto tt = weakTouch.lock()) w.cancelViewTouchIfRecognized(tt);
        }));
        r->touchesBegan(touch);
    }
    // A recognizer may take the touch as it lands (a finger stopping moving content).
    auto& tracked = tracking_[touch];
    for (auto& r : t.recognizers)
        if (r->hasRecognized() && r->cancelsTouchesInView()) tracked.viewCancelled = true;
    // A touch that hit nothing is still returned and tracked, so the caller can pass it to the
    // other touch calls like any other.
    if (!hit || tracked.viewCancelled) return touch;
    if (delaysBegan(tracked)) {
        // A scroll view waits to see whether the finger drags before the touched view hears of it.
        tracked.beganPending = true;
        RunLoop::main().after(kTouchDelay, weakCallback(*this, [weakTouch = std::weak_ptr<Touch>(touch)](Window& w) {
            if (auto tt = weakTouch.lock()) w.deliverPendingBegan(tt);
        }));
    } else {
        hit->touchesBegan({touch});
    }
    return touch;
}

bool Window::delaysBegan(const Tracking& t) {
    for (auto& r : t.recognizers)
        if (r->delaysTouchesBegan()) return true;
    return false;
}

void Window::deliverPendingBegan(const std::shared_ptr<Touch>& touch) {
    auto it = tracking_.find(touch);
    // The timer, a move and the lift can each get here first. The flag lets just one of them
    // deliver, and a timer firing after the touch is over finds no entry.
    if (it == tracking_.end() || !it->second.beganPending || it->second.viewCancelled || !it->second.view) return;
    it->second.beganPending = false;
    auto view = it->second.view;
    // By now the touch may have moved or ended, so it shows Began for this one call and then gets
    // its real phase back.
    const TouchPhase phase = touch->phase();
    touch->setPhase(TouchPhase::Began);
    view->touchesBegan({touch});
    touch->setPhase(phase);
}

bool Window::wheel(Point p, double dx, double dy) {
    // Zero and non-finite deltas are turned away before they can reach a scroll offset.
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) return false;
    layoutIfNeeded();
    auto hit = hitTest(p);
    for (View* v = hit.get(); v; v = v->superviewPtr()) {
        auto* scroll = dynamic_cast<ScrollView*>(v);
        // A view that returns false passes the wheel outward, so an inner list at its end lets the
        // outer one scroll.
        if (scroll && scroll->scrollByWheel({dx, dy})) return true;
        auto* target = dynamic_cast<WheelTarget*>(v);
        if (target && target->scrollWheel(v->convertPointFromWindow(p), {dx, dy})) return true;
    }
    return false;
}

namespace {
// The first responder when it takes typed text.
std::shared_ptr<Responder> textTaker(const Window& w) {
    auto r = w.firstResponder();
    if (dynamic_cast<TextField*>(r.get())) return r;
    // A text view that cannot be edited is no taker, so typing and pasting leave it alone.
    if (auto* tv = dynamic_cast<TextView*>(r.get()); tv && tv->isEditable()) return r;
    return nullptr;
}
}  // namespace

bool Window::insertText(const std::string& text) {
    auto taker = textTaker(*this);
    if (!taker || text.empty()) return false;
    if (auto* field = dynamic_cast<TextField*>(taker.get())) return field->insertText(text);
    // The cast holds because textTaker returns just these two types.
    return static_cast<TextView*>(taker.get())->insertText(text);
}

// An empty pasteboard gives false, since insertText refuses empty text.
bool Window::paste() { return insertText(Pasteboard::general().string()); }

bool Window::keyPress(Key key) {
    auto taker = textTaker(*this);
    if (!taker) return false;
    auto* field = dynamic_cast<TextField*>(taker.get());
    auto* text = dynamic_cast<TextView*>(taker.get());
    switch (key) {
        // When field is null the taker is a text view, so text is set.
        case Key::Backspace: return field ? field->deleteBackward() : text->deleteBackward();
        case Key::Return: return field ? field->returnKey() : text->insertText("\n");
    }
    return false;
}

void Window::cancelViewTouchIfRecognized(const std::shared_ptr<Touch>& touch) {
    auto it = tracking_.find(touch);
    if (it == tracking_.end() || it->second.viewCancelled || !it->second.view) return;
    for (auto& r : it->second.recognizers) {
        if (r->hasRecognized() && r->cancelsTouchesInView()) {
            // Set before the view is called, so the recognition callback and the checks after a
            // move or a lift cancel it just once.
            it->second.viewCancelled = true;
            // A view that never heard of the touch hears nothing now.
            if (it->second.beganPending) {
                it->second.beganPending = false;
                return;
            }
            touch->setPhase(TouchPhase::Cancelled);
            it->second.view->touchesCancelled({touch});
            return;
        }
    }
}

void Window::touchMove(const std::shared_ptr<Touch>& touch, Point p) {
    auto it = tracking_.find(touch);
    if (it == tracking_.end()) return;
    touch->moveTo(p, TouchPhase::Moved, RunLoop::main().now());
    // A copy, because a recognizer's action may end the touch and erase the entry while the loop
    // runs.
    auto t = it->second;
    for (auto& r : t.recognizers) r->touchesMoved(touch);
    // Done before the view hears of the move, so a drag recognized by this very move reaches it as
    // a cancel, not as a move.
    cancelViewTouchIfRecognized(touch);
    it = tracking_.find(touch);
    if (it == tracking_.end() || it->second.viewCancelled || !t.view) return;
    // Nothing waits any more (the scroll view let the touch go): the view hears it from its start.
    if (it->second.beganPending && !delaysBegan(it->second)) deliverPendingBegan(touch);
    // touchesBegan may have ended the touch, hence another lookup. While the start is still held
    // back, moves are not passed to the view at all.
    it = tracking_.find(touch);
    if (it != tracking_.end() && !it->second.beganPending && !it->second.viewCancelled) t.view->touchesMoved({touch});
}

void Window::touchUp(const std::shared_ptr<Touch>& touch) {
    auto it = tracking_.find(touch);
    if (it == tracking_.end()) return;
    // A lift brings no point of its own; the touch ends where it last was.
    touch->moveTo(touch->locationInWindow(), TouchPhase::Ended, RunLoop::main().now());
    auto t = it->second;
    for (auto& r : t.recognizers) r->touchesEnded(touch);
    cancelViewTouchIfRecognized(touch);
    it = tracking_.find(touch);
    // A quick tap: the view hears its start and its end together.
    if (it != tracking_.end() && it->second.beganPending) deliverPendingBegan(touch);
    it = tracking_.find(touch);
    const bool cancelled = it != tracking_.end() && it->second.viewCancelled;
    // Erased before the view hears the end, so calls for this touch from inside that callback find
    // nothing to act on.
    tracking_.erase(touch);
    for (auto& r : t.recognizers) r->setOnRecognized(nullptr);
    touch->setPhase(TouchPhase::Ended);
    if (!cancelled && t.view) t.view->touchesEnded({touch});
}

void Window::touchCancel(const std::shared_ptr<Touch>& touch) {
    auto it = tracking_.find(touch);
    if (it == tracking_.end()) return;
    auto t = it->second;
    tracking_.erase(it);
    touch->setPhase(TouchPhase::Cancelled);
    for (auto& r : t.recognizers) {
        r->touchesCancelled(touch);
        r->setOnRecognized(nullptr);
    }
    // The view hears a cancel only if it had heard the start and had not been cancelled already.
    if (!t.viewCancelled && !t.beganPending && t.view) t.view->touchesCancelled({touch});
}

}  // namespace kit
