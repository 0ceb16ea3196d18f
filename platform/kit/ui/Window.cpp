#include "platform/kit/ui/Window.h"

#include <cmath>

#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Control.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/ScrollView.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/TextView.h"
#include "platform/kit/ui/ViewController.h"

namespace kit {

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(const Rect& frame) : View(frame) {}

Window::~Window() = default;

void Window::makeKeyAndVisible() {
    setHidden(false);
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(sharedView()));
    if (!shown_) {
        shown_ = true;
        if (root_) {
            root_->beginAppearanceTransition(true, false);
            root_->endAppearanceTransition();
            updateStatusBarAppearance();
            root_->runWaitingPresentation();
        }
    }
}

// ---- controllers

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == root_) return;
    if (controller && (controller->parentViewController() || controller->presentingViewController())) {
        log("Window: %s is already shown by another controller; not made the root",
            controller->className().c_str());
        return;
    }
    auto old = root_;
    const bool visible = shown_ && !isHidden();
    if (old && visible) old->beginAppearanceTransition(false, false);
    root_ = controller;
    if (controller) {
        auto v = controller->view();
        v->setFrame(bounds());
        v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        if (old && old->isViewLoaded() && old->view()->superviewPtr() == this) insertSubviewAbove(v, old->view().get());
        else insertSubview(v, 0);
        if (visible) controller->beginAppearanceTransition(true, false);
    }
    if (old && old->isViewLoaded() && old->view()->superviewPtr() == this) old->view()->removeFromSuperview();
    if (old && visible) old->endAppearanceTransition();
    if (controller && visible) controller->endAppearanceTransition();
    if (visible) updateStatusBarAppearance();
    if (controller && visible) controller->runWaitingPresentation();
}

std::shared_ptr<ViewController> Window::topPresentedViewController() const {
    auto c = root_;
    while (c && c->presentedViewController()) c = c->presentedViewController();
    return c;
}

void Window::updateStatusBarAppearance() {
    auto top = topPresentedViewController();
    if (!top) return;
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
    if (!(top->supportedInterfaceOrientations() & (1u << static_cast<unsigned>(o)))) return false;
    Application::shared().setStatusBarOrientation(o);
    return true;
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

std::shared_ptr<Responder> Window::nextResponder() const {
    if (auto r = View::nextResponder()) return r;
    return Application::shared().sharedResponder();
}

// ---- first responder and keyboard

bool Window::makeFirstResponder(const std::shared_ptr<Responder>& responder) {
    auto current = firstResponder_.lock();
    if (current == responder) return true;
    if (current) {
        if (!current->canResignFirstResponder()) return false;
        firstResponder_.reset();
        current->didResignFirstResponder();
    }
    firstResponder_ = responder;
    if (responder) responder->didBecomeFirstResponder();
    if (firstResponder_.lock() == responder && responder) showInputFor(responder);
    else hideInput();
    return true;
}

void Window::clearFirstResponder(Responder* responder) {
    auto current = firstResponder_.lock();
    if (!current || current.get() != responder) return;
    firstResponder_.reset();
    current->didResignFirstResponder();
    if (!firstResponder_.lock()) hideInput();
}

void Window::viewLeft(View* view) {
    auto current = std::dynamic_pointer_cast<View>(firstResponder_.lock());
    if (current && current->isDescendantOf(view)) clearFirstResponder(current.get());
}

Rect Window::keyboardFrame() const {
    const Rect b = bounds();
    if (inputHost_) return inputHost_->frame();
    return Rect(0, b.height(), b.width(), Keyboard::height());
}

void Window::showInputFor(const std::shared_ptr<Responder>& responder) {
    // Asked exactly once per activation: a screen may build its panel here.
    auto input = responder->inputView();
    auto accessory = responder->inputAccessoryView();
    if (!input && !accessory && !responder->showsKeyboard()) {
        hideInput();
        return;
    }
    const Rect before = keyboardFrame();
    const Rect b = bounds();
    std::shared_ptr<View> content = input;
    if (!content) {
        content = std::make_shared<KeyboardView>(Rect(0, 0, b.width(), Keyboard::height()));
        content->setAccessibilityLabel("keyboard");
    }
    const double inputH = content->frame().height() > 0 ? content->frame().height() : Keyboard::height();
    const double accH = accessory ? accessory->frame().height() : 0;
    if (inputHost_) inputHost_->removeFromSuperview();
    if (inputContent_ && inputContent_ != content) inputContent_->removeFromSuperview();
    inputHost_ = std::make_shared<View>(Rect(0, b.height() - inputH - accH, b.width(), inputH + accH));
    if (accessory) {
        accessory->setFrame(Rect(0, 0, b.width(), accH));
        inputHost_->addSubview(accessory);
    }
    content->setFrame(Rect(0, accH, b.width(), inputH));
    inputHost_->addSubview(content);
    inputContent_ = content;
    addSubview(inputHost_);
    postKeyboard(kKeyboardWillShowNotification, kKeyboardDidShowNotification, before, inputHost_->frame());
}

void Window::hideInput() {
    if (!inputHost_) return;
    const Rect before = inputHost_->frame();
    auto host = inputHost_;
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
    const std::string didName = did;
    RunLoop::main().after(Keyboard::animationDuration(), [weak, didName, info] {
        auto self = weak.lock();
        if (!self) return;
        NotificationCenter::defaultCenter().post(kKeyboardDidChangeFrameNotification, {}, info, self.get());
        NotificationCenter::defaultCenter().post(didName, {}, info, self.get());
    });
}

// ---- alert level

namespace {
class AlertLevelView : public View {
public:
    using View::View;
    std::shared_ptr<View> hitTest(Point p) override {
        auto hit = View::hitTest(p);
        return hit.get() == this ? nullptr : hit;
    }
};
}  // namespace

std::shared_ptr<View> Window::alertLevel() {
    if (!alertLevel_) {
        alertLevel_ = std::make_shared<AlertLevelView>(bounds());
        alertLevel_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        addSubview(alertLevel_);
        if (inputHost_) bringSubviewToFront(inputHost_.get());
    }
    return alertLevel_;
}

void Window::didAddSubview(View* subview) {
    // Whatever comes later (a presented screen, a hint) goes below the alerts; the keyboard stays on top.
    if (!alertLevel_ || subview == alertLevel_.get() || subview == inputHost_.get()) return;
    bringSubviewToFront(alertLevel_.get());
    if (inputHost_) bringSubviewToFront(inputHost_.get());
}

// ---- touches

std::shared_ptr<Touch> Window::touchDown(Point p, int tapCount) {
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
            if (onControl && v != hit.get() && r->yieldsToControls()) continue;
            if (r->delegate() && !r->delegate()->gestureRecognizerShouldReceiveTouch(*r, *touch)) continue;
            t.recognizers.push_back(r);
        }
    }
    tracking_[touch] = t;
    for (auto& r : t.recognizers) {
        std::weak_ptr<Touch> weakTouch = touch;
        std::weak_ptr<View> weakSelf = self;
        r->setOnRecognized([weakTouch, weakSelf] {
            auto w = std::static_pointer_cast<Window>(weakSelf.lock());
            auto tt = weakTouch.lock();
            if (w && tt) w->cancelViewTouchIfRecognized(tt);
        });
        r->touchesBegan(touch);
    }
    // A recognizer may take the touch as it lands (a finger stopping moving content).
    auto& tracked = tracking_[touch];
    for (auto& r : t.recognizers)
        if (r->hasRecognized() && r->cancelsTouchesInView()) tracked.viewCancelled = true;
    if (!hit || tracked.viewCancelled) return touch;
    if (delaysBegan(tracked)) {
        // A scroll view waits to see whether the finger drags before the touched view hears of it.
        tracked.beganPending = true;
        std::weak_ptr<Touch> weakTouch = touch;
        std::weak_ptr<View> weakSelf = self;
        RunLoop::main().after(kTouchDelay, [weakTouch, weakSelf] {
            auto w = std::static_pointer_cast<Window>(weakSelf.lock());
            auto tt = weakTouch.lock();
            if (w && tt) w->deliverPendingBegan(tt);
        });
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
    if (it == tracking_.end() || !it->second.beganPending || it->second.viewCancelled || !it->second.view) return;
    it->second.beganPending = false;
    auto view = it->second.view;
    const TouchPhase phase = touch->phase();
    touch->setPhase(TouchPhase::Began);
    view->touchesBegan({touch});
    touch->setPhase(phase);
}

bool Window::wheel(Point p, double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) return false;
    layoutIfNeeded();
    auto hit = hitTest(p);
    for (View* v = hit.get(); v; v = v->superviewPtr()) {
        auto* scroll = dynamic_cast<ScrollView*>(v);
        if (scroll && scroll->scrollByWheel({dx, dy})) return true;
    }
    return false;
}

namespace {
// The first responder when it takes typed text.
std::shared_ptr<Responder> textTaker(const Window& w) {
    auto r = w.firstResponder();
    if (dynamic_cast<TextField*>(r.get())) return r;
    if (auto* tv = dynamic_cast<TextView*>(r.get()); tv && tv->isEditable()) return r;
    return nullptr;
}
}  // namespace

bool Window::insertText(const std::string& text) {
    auto taker = textTaker(*this);
    if (!taker || text.empty()) return false;
    if (auto* field = dynamic_cast<TextField*>(taker.get())) return field->insertText(text);
    return static_cast<TextView*>(taker.get())->insertText(text);
}

bool Window::keyPress(Key key) {
    auto taker = textTaker(*this);
    if (!taker) return false;
    auto* field = dynamic_cast<TextField*>(taker.get());
    auto* text = dynamic_cast<TextView*>(taker.get());
    switch (key) {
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
    auto t = it->second;
    for (auto& r : t.recognizers) r->touchesMoved(touch);
    cancelViewTouchIfRecognized(touch);
    it = tracking_.find(touch);
    if (it == tracking_.end() || it->second.viewCancelled || !t.view) return;
    // Nothing waits any more (the scroll view let the touch go): the view hears it from its start.
    if (it->second.beganPending && !delaysBegan(it->second)) deliverPendingBegan(touch);
    it = tracking_.find(touch);
    if (it != tracking_.end() && !it->second.beganPending && !it->second.viewCancelled) t.view->touchesMoved({touch});
}

void Window::touchUp(const std::shared_ptr<Touch>& touch) {
    auto it = tracking_.find(touch);
    if (it == tracking_.end()) return;
    touch->moveTo(touch->locationInWindow(), TouchPhase::Ended, RunLoop::main().now());
    auto t = it->second;
    for (auto& r : t.recognizers) r->touchesEnded(touch);
    cancelViewTouchIfRecognized(touch);
    it = tracking_.find(touch);
    // A quick tap: the view hears its start and its end together.
    if (it != tracking_.end() && it->second.beganPending) deliverPendingBegan(touch);
    it = tracking_.find(touch);
    const bool cancelled = it != tracking_.end() && it->second.viewCancelled;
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
    if (!t.viewCancelled && !t.beganPending && t.view) t.view->touchesCancelled({touch});
}

}  // namespace kit
