/*
 * Turns the events of one touch at a time into gesture states and action calls. The base class's
 * touches methods track the touch and its locations and pass each event to a subclass hook, which
 * judges it and calls transition. transition asks the delegate, stores the state and runs the
 * actions. The touch must arrive through touchesBegan first, since later events for another touch
 * are ignored. The long press alone can also begin from a timer, between touch events.
 */
#include "platform/kit/ui/GestureRecognizer.h"

#include <cmath>

#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/View.h"

namespace kit {

namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) actions_.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::setEnabled(bool e) {
    enabled_ = e;
    // A gesture already under way tells its actions that it was cancelled. Dropping the touch then
    // makes its remaining events fail the identity check in the touches methods.
    if (!e && touch_) {
        if (state_ == GestureState::Began || state_ == GestureState::Changed) transition(GestureState::Cancelled);
        touch_.reset();
    }
}

Point GestureRecognizer::locationInView(const View* view) const {
    // After the touch is released the last recorded point stands in, so the location can still be
    // read once the gesture is over.
    const Point w = touch_ ? touch_->locationInWindow() : lastLocation_;
    return view ? view->convertPointFromWindow(w) : w;
}

void GestureRecognizer::recognizedOutsideDelivery() {
    if (onRecognized_) onRecognized_();
}

void GestureRecognizer::reset() {
    state_ = GestureState::Possible;
    recognized_ = false;
    touch_.reset();
}

void GestureRecognizer::transition(GestureState s) {
    // Failing and returning to Possible are silent: no action runs.
    if (s == GestureState::Failed || s == GestureState::Possible) {
        state_ = s;
        return;
    }
    // The delegate is asked only on the way out of Possible. A tap is asked when it ends; a pan is
    // asked at Began and not again at Ended.
    if ((s == GestureState::Began || s == GestureState::Ended) &&
        state_ == GestureState::Possible && delegate() && !delegate()->gestureRecognizerShouldBegin(*this)) {
        state_ = GestureState::Failed;
        return;
    }
    state_ = s;
    if (s == GestureState::Began || s == GestureState::Ended) recognized_ = true;
    // shared_from_this needs the recognizer to be owned by a shared_ptr.
    auto keep = shared_from_this();  // an action may detach this recognizer
    // Looping over a copy lets an action add or remove targets without disturbing the loop.
    auto actions = actions_;
    for (auto& a : actions)
        if (a) a(*this);
}

void GestureRecognizer::touchesBegan(const std::shared_ptr<Touch>& touch) {
    reset();
    touch_ = touch;
    start_ = lastLocation_ = touch->locationInWindow();
    began(*touch);
}

void GestureRecognizer::touchesMoved(const std::shared_ptr<Touch>& touch) {
    if (touch != touch_) return;
    lastLocation_ = touch->locationInWindow();
    if (state_ == GestureState::Failed || state_ == GestureState::Cancelled) return;
    moved(*touch);
}

void GestureRecognizer::touchesEnded(const std::shared_ptr<Touch>& touch) {
    if (touch != touch_) return;
    lastLocation_ = touch->locationInWindow();
    if (state_ != GestureState::Failed && state_ != GestureState::Cancelled) ended(*touch);
    // Whatever the hook left undecided when the finger lifts, such as a tap with too few taps or a
    // pan that never started, becomes Failed.
    if (state_ == GestureState::Possible) state_ = GestureState::Failed;
    touch_.reset();
}

void GestureRecognizer::touchesCancelled(const std::shared_ptr<Touch>& touch) {
    if (touch != touch_) return;
    // The hook runs before the state changes, so a long press stops its timer first.
    cancelled(*touch);
    if (state_ == GestureState::Began || state_ == GestureState::Changed) transition(GestureState::Cancelled);
    else if (state_ == GestureState::Possible) state_ = GestureState::Failed;
    touch_.reset();
}

// ---- tap

void TapGestureRecognizer::moved(const Touch& t) {
    if (distance(t.locationInWindow(), startInWindow()) > 10) transition(GestureState::Failed);
}

void TapGestureRecognizer::ended(const Touch& t) {
    // The lift may lie further off than the last move reported, so the distance is tested again.
    if (distance(t.locationInWindow(), startInWindow()) > 10) return;
    if (t.tapCount() < taps_) return;
    transition(GestureRecognized);
}

// ---- long press

void LongPressGestureRecognizer::began(const Touch&) {
    timer_ = RunLoop::main().after(minimum_, weakCallback(*this, [](LongPressGestureRecognizer& self) {
        // The timer may fire after the touch has gone, the gesture has failed or the recognizer
        // was disabled; then nothing happens.
        if (!self.touch() || self.state() != GestureState::Possible || !self.isEnabled()) return;
        self.transition(GestureState::Began);
        // A delegate's refusal in transition leaves recognized_ false, and the outside callback is
        // then not made.
        if (self.hasRecognized()) self.recognizedOutsideDelivery();
    }));
}

void LongPressGestureRecognizer::moved(const Touch& t) {
    const double d = distance(t.locationInWindow(), startInWindow());
    // The movement limit counts only before the press begins. Afterwards each move, however long,
    // reports Changed.
    if (state() == GestureState::Possible) {
        if (d > allowable_) {
            timer_.cancel();
            transition(GestureState::Failed);
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        transition(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::ended(const Touch&) {
    timer_.cancel();
    if (state() == GestureState::Began || state() == GestureState::Changed) transition(GestureState::Ended);
}

void LongPressGestureRecognizer::cancelled(const Touch&) { timer_.cancel(); }

// ---- swipe

void SwipeGestureRecognizer::ended(const Touch& t) {
    // Direction in the recognizer's view coordinates, so a rotated view swipes in its own frame.
    const Point a = view() ? view()->convertPointFromWindow(startInWindow()) : startInWindow();
    const Point b = t.locationInView(view());
    const double dx = b.x - a.x, dy = b.y - a.y;
    unsigned dir = 0;
    // One axis must reach 30 and be more than twice the other, so at most one of these two lines
    // sets dir. A move of (40, 15) is a right swipe; (40, 25) is none, as 40 is not above 50.
    if (std::fabs(dx) >= kMinimumDistance && std::fabs(dx) > 2 * std::fabs(dy)) dir = dx > 0 ? SwipeDirection::Right : SwipeDirection::Left;
    if (std::fabs(dy) >= kMinimumDistance && std::fabs(dy) > 2 * std::fabs(dx)) dir = dy > 0 ? SwipeDirection::Down : SwipeDirection::Up;
    // direction_ is a bit mask: Right | Left, 3, accepts both.
    if (dir && (dir & direction_)) transition(GestureRecognized);
}

// ---- pan

Point PanGestureRecognizer::translationInView(const View* view) const {
    const Point now = locationInView(nullptr);
    if (!view) return now - origin_;
    // Both points are converted before subtracting, so the view's offset cancels out while its
    // rotation and scale still apply.
    return view->convertPointFromWindow(now) - view->convertPointFromWindow(origin_);
}

void PanGestureRecognizer::setTranslation(Point t, const View* view) {
    const Point now = locationInView(nullptr);
    if (!view) {
        // Places the origin so that translationInView gives t at this moment: with the finger at
        // (150, 80) and t (20, 0), the origin is (130, 80).
        origin_ = now - t;
        return;
    }
    origin_ = view->convertPointToWindow(view->convertPointFromWindow(now) - t);
}

void PanGestureRecognizer::moved(const Touch& t) {
    if (state() == GestureState::Possible) {
        if (distance(t.locationInWindow(), startInWindow()) < kStartDistance) return;
        // Measuring from the touch's start keeps the distance spent on the threshold: from (100,
        // 100) to (112, 100) the first translation is (12, 0).
        origin_ = startInWindow();
        transition(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        transition(GestureState::Changed);
    }
}

void PanGestureRecognizer::ended(const Touch&) {
    if (state() == GestureState::Began || state() == GestureState::Changed) transition(GestureState::Ended);
}

void PanGestureRecognizer::cancelled(const Touch&) {}

}  // namespace kit
