#include "platform/kit/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/Animation.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/RefreshControl.h"

namespace kit {

namespace {
// The finger's velocity is measured over its last moves within this window.
constexpr double kVelocityWindow = 0.1;
// Momentum loses this share of itself per second (0.998 per millisecond, as a phone does).
constexpr double kDecayPerSecond = 2.0;
// Springs (back from past an end, onto a page) are critically damped at this angular frequency.
constexpr double kSpringOmega = 2 * M_PI / 0.4;
// Below this speed (points per second) the content is at rest.
constexpr double kRestSpeed = 5;
// A paging scroll view turns the page on a release this fast or faster.
constexpr double kPageFlickSpeed = 100;
constexpr double kTick = 1.0 / 60;
}  // namespace

// The scroll view's own pan: turns a touch into a drag once it has moved far enough along an axis
// the view can scroll, unless a scroll view nearer the touch took it first.
class ScrollPanRecognizer : public GestureRecognizer {
public:
    ScrollPanRecognizer() = default;

    bool isDragging() const { return state() == GestureState::Began || state() == GestureState::Changed; }
    const std::shared_ptr<Touch>& currentTouch() const { return touch(); }
    // Until it is clear whether the finger drags, the touched view waits.
    bool delaysTouchesBegan() const override {
        auto* s = scroll();
        return state() == GestureState::Possible && touch() && s && (s->canScrollHorizontally() || s->canScrollVertically());
    }

protected:
    ScrollView* scroll() const { return dynamic_cast<ScrollView*>(view()); }

    // In the scroll view's superview, whose coordinates do not move with the content.
    Point where(const Touch& t) const {
        auto* s = scroll();
        const View* frameOf = s ? s->superviewPtr() : nullptr;
        return frameOf ? frameOf->convertPointFromWindow(t.locationInWindow()) : t.locationInWindow();
    }

    void record(const Touch& t) {
        samples_.push_back({t.timestamp(), where(t)});
        while (samples_.size() > 2 && samples_.front().t < t.timestamp() - kVelocityWindow) samples_.pop_front();
    }

    void began(const Touch& t) override {
        samples_.clear();
        start_ = where(t);
        record(t);
        auto* s = scroll();
        // A finger on moving content stops it; the touch is the scroll view's, not a tap.
        if (s && s->decelerating_ && s->scrollEnabled_) {
            s->stopMotion(true);
            transition(GestureState::Began);
            if (hasRecognized()) beginDrag(t);
        }
    }

    void moved(const Touch& t) override {
        record(t);
        auto* s = scroll();
        if (!s) return;
        const Point d = where(t) - start_;
        if (state() == GestureState::Possible) {
            if (std::hypot(d.x, d.y) < ScrollView::kDragThreshold) return;
            auto hit = t.view();
            const bool alongX = std::fabs(d.x) >= std::fabs(d.y);
            if (!s->scrollEnabled_ || (hit && !s->touchMayScroll(*hit)) ||
                !(alongX ? s->canScrollHorizontally() : s->canScrollVertically()) || innerScrollViewDrags(t)) {
                transition(GestureState::Failed);
                return;
            }
            transition(GestureState::Began);
            if (hasRecognized()) beginDrag(t);
            return;
        }
        if (!isDragging()) return;
        s->dragBy(d);
        transition(GestureState::Changed);
    }

    void ended(const Touch& t) override {
        if (!isDragging()) return;
        record(t);
        Point v{0, 0};
        const Sample& first = samples_.front();
        const double dt = t.timestamp() - first.t;
        // Moves that carry no time give no velocity.
        if (dt > 0) v = {(where(t).x - first.p.x) / dt, (where(t).y - first.p.y) / dt};
        transition(GestureState::Ended);
        // The content moves against the finger.
        if (auto* s = scroll()) s->endDragging({-v.x, -v.y});
    }

    void cancelled(const Touch&) override {
        if (!isDragging()) return;
        if (auto* s = scroll()) s->endDragging({0, 0});
    }

private:
    struct Sample {
        double t;
        Point p;
    };

    void beginDrag(const Touch& t) {
        auto* s = scroll();
        if (!s || !s->beginDragging()) return;
        // The content follows the finger from where it came down.
        s->dragBy(where(t) - start_);
    }

    // A scroll view between the touched view and this one already drags with this touch.
    bool innerScrollViewDrags(const Touch& t) const {
        auto hit = t.view();
        for (View* v = hit.get(); v && v != view(); v = v->superviewPtr()) {
            auto* inner = dynamic_cast<ScrollView*>(v);
            if (inner && inner->pan_ && inner->pan_->isDragging() && inner->pan_->currentTouch() == touch()) return true;
        }
        return false;
    }

    Point start_;
    std::deque<Sample> samples_;
};

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    pan_ = std::make_shared<ScrollPanRecognizer>();
    addGestureRecognizer(pan_);
}

ScrollView::~ScrollView() {
    if (timer_) timer_->invalidate();
}

void ScrollView::setContentOffset(Point p) {
    // Code that places the content takes over from a deceleration.
    if (decelerating_ && !stepping_) stopMotion(true);
    moveTo(p);
}

void ScrollView::moveTo(Point p) {
    if (contentOffset() == p) return;
    Rect b = bounds();
    b.origin = p;
    setBounds(b);
    didChangeContentOffset();
    auto keep = sharedView();
    feedRefreshControls(false);
    if (auto d = delegate_.lock()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point p, bool animated) {
    AnimationLog::record("ScrollView.setContentOffset", animated, animated ? kAnimationDuration : 0);
    const bool moves = contentOffset() != p;
    setContentOffset(p);
    if (animated && moves) {
        RunLoop::main().after(kAnimationDuration, weakCallback(*this, [](ScrollView& self) {
            if (auto d = self.delegate_.lock()) d->scrollViewDidEndScrollingAnimation(self);
        }));
    }
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
    const Rect b = bounds();
    const Point min = minimumContentOffset();
    return {std::max(min.x, contentSize_.width + contentInset_.right - b.width()),
            std::max(min.y, contentSize_.height + contentInset_.bottom - b.height())};
}

bool ScrollView::canScrollHorizontally() const {
    return scrollEnabled_ && (alwaysBounceH_ || maximumContentOffset().x > minimumContentOffset().x);
}

bool ScrollView::canScrollVertically() const {
    return scrollEnabled_ && (alwaysBounceV_ || maximumContentOffset().y > minimumContentOffset().y);
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
    const Rect b = bounds();
    Point o = b.origin;
    const Rect s = r.standardized();
    if (s.maxX() > o.x + b.width()) o.x = s.maxX() - b.width();
    if (s.minX() < o.x) o.x = s.minX();
    if (s.maxY() > o.y + b.height()) o.y = s.maxY() - b.height();
    if (s.minY() < o.y) o.y = s.minY();
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    o.x = std::clamp(o.x, min.x, max.x);
    o.y = std::clamp(o.y, min.y, max.y);
    setContentOffset(o, animated);
}

bool ScrollView::scrollByWheel(Point delta) {
    if (!scrollEnabled_ || dragging_) return false;
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    const Point from = contentOffset();
    Point to = from;
    // An offset already past an end (a held-open refresh) is not pulled back by the wheel.
    auto along = [](double at, double by, double lo, double hi) {
        if (by > 0 && at < hi) return std::min(hi, at + by);
        if (by < 0 && at > lo) return std::max(lo, at + by);
        return at;
    };
    if (max.x > min.x) to.x = along(from.x, delta.x, min.x, max.x);
    if (max.y > min.y) to.y = along(from.y, delta.y, min.y, max.y);
    if (to == from) return false;
    setContentOffset(to);
    return true;
}

// ---- dragging

bool ScrollView::beginDragging() {
    if (!scrollEnabled_) return false;
    if (decelerating_) stopMotion(true);
    dragging_ = true;
    dragOrigin_ = unRubberBand(contentOffset());
    auto keep = sharedView();
    if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
    return true;
}

void ScrollView::dragBy(Point translation) {
    if (!dragging_) return;
    Point raw = contentOffset();
    if (canScrollHorizontally()) raw.x = dragOrigin_.x - translation.x;
    if (canScrollVertically()) raw.y = dragOrigin_.y - translation.y;
    Point shown = rubberBand(raw);
    if (!canScrollHorizontally()) shown.x = contentOffset().x;
    if (!canScrollVertically()) shown.y = contentOffset().y;
    moveTo(shown);
}

Point ScrollView::rubberBand(Point raw) const {
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    auto band = [this](double v, double lo, double hi) {
        if (!bounces_) return std::clamp(v, lo, hi);
        if (v < lo) return lo - (lo - v) * kRubberBand;
        if (v > hi) return hi + (v - hi) * kRubberBand;
        return v;
    };
    return {band(raw.x, min.x, max.x), band(raw.y, min.y, max.y)};
}

Point ScrollView::unRubberBand(Point shown) const {
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    auto unband = [this](double v, double lo, double hi) {
        if (!bounces_) return v;
        if (v < lo) return lo - (lo - v) / kRubberBand;
        if (v > hi) return hi + (v - hi) / kRubberBand;
        return v;
    };
    return {unband(shown.x, min.x, max.x), unband(shown.y, min.y, max.y)};
}

Point ScrollView::restingOffset(Point from, Point velocity) const {
    const Rect b = bounds();
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    Point to = from;
    if (paging_) {
        // The page under the offset, moved one page on in the direction of a flick.
        auto page = [](double offset, double size, double v) {
            if (size <= 0) return offset;
            double index = std::round(offset / size);
            if (v >= kPageFlickSpeed) index = std::floor(offset / size) + 1;
            if (v <= -kPageFlickSpeed) index = std::ceil(offset / size) - 1;
            return index * size;
        };
        to = {page(from.x, b.width(), velocity.x), page(from.y, b.height(), velocity.y)};
    }
    return {std::clamp(to.x, min.x, max.x), std::clamp(to.y, min.y, max.y)};
}

void ScrollView::endDragging(Point velocity) {
    if (!dragging_) return;
    dragging_ = false;
    auto keep = sharedView();
    // A pull far enough starts a refresh, which holds the content open.
    feedRefreshControls(true);
    if (!canScrollHorizontally()) velocity.x = 0;
    if (!canScrollVertically()) velocity.y = 0;
    const auto moves = [&] {
        return restingOffset(contentOffset(), velocity) != contentOffset() ||
               (!paging_ && (std::fabs(velocity.x) >= kRestSpeed || std::fabs(velocity.y) >= kRestSpeed));
    };
    if (auto d = delegate_.lock()) d->scrollViewDidEndDragging(*this, moves());
    // The delegate may have changed the insets (a pull-to-refresh holds itself open).
    if (moves()) startMotion(velocity);
}

// ---- the content moving by itself

void ScrollView::startMotion(Point velocity) {
    const Point at = contentOffset();
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    const Point rest = restingOffset(at, velocity);
    velocity_ = velocity;
    target_ = rest;
    // Paging and a content past an end go straight to their resting offset; otherwise momentum
    // carries it until it slows down or runs past an end.
    springX_ = paging_ || at.x < min.x || at.x > max.x;
    springY_ = paging_ || at.y < min.y || at.y > max.y;
    decelerating_ = true;
    if (auto d = delegate_.lock()) d->scrollViewWillBeginDecelerating(*this);
    if (!decelerating_) return;  // the delegate placed the content itself
    lastTick_ = RunLoop::main().now();
    if (timer_) timer_->invalidate();
    timer_ = RunLoop::main().scheduleTimer(kTick, weakCallback(*this, &ScrollView::stepMotion));
}

void ScrollView::stepMotion() {
    if (!decelerating_) return;
    const double now = RunLoop::main().now();
    const double dt = std::clamp(now - lastTick_, 0.0, 0.1);
    lastTick_ = now;
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    Point at = contentOffset();
    bool restX = false, restY = false;
    // One axis, integrated in millisecond steps so the spring stays stable.
    auto step = [&](double& x, double& v, double& target, bool& spring, double lo, double hi, bool& rest) {
        const int n = std::max(1, int(std::ceil(dt / 0.001)));
        const double h = dt / n;
        for (int i = 0; i < n; ++i) {
            if (spring) {
                const double a = -kSpringOmega * kSpringOmega * (x - target) - 2 * kSpringOmega * v;
                v += a * h;
                x += v * h;
            } else {
                v *= std::exp(-kDecayPerSecond * h);
                x += v * h;
                if (x < lo || x > hi) {
                    if (!bounces_) {
                        x = std::clamp(x, lo, hi);
                        v = 0;
                    } else {
                        // Ran past an end: the spring brings it back, carrying the speed it had.
                        spring = true;
                        target = std::clamp(x, lo, hi);
                    }
                }
            }
        }
        if (spring) rest = std::fabs(x - target) < 0.5 && std::fabs(v) < kRestSpeed;
        else rest = std::fabs(v) < kRestSpeed;
        if (rest && spring) x = target;
        if (rest) v = 0;
    };
    if (canScrollHorizontally() || springX_) step(at.x, velocity_.x, target_.x, springX_, min.x, max.x, restX);
    else restX = true;
    if (canScrollVertically() || springY_) step(at.y, velocity_.y, target_.y, springY_, min.y, max.y, restY);
    else restY = true;
    auto keep = sharedView();
    stepping_ = true;
    moveTo(at);
    stepping_ = false;
    if (restX && restY && decelerating_) stopMotion(true);
}

void ScrollView::stopMotion(bool report) {
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (!decelerating_) return;
    decelerating_ = false;
    velocity_ = {0, 0};
    auto keep = sharedView();
    if (auto d = delegate_.lock(); d && report) d->scrollViewDidEndDecelerating(*this);
}

void ScrollView::feedRefreshControls(bool endDragging) {
    // Held while fed (feeding one may change the subviews); a feed from within takes a vector of its own.
    std::vector<std::shared_ptr<RefreshControl>> refreshes = std::move(refreshScratch_);
    refreshes.clear();
    for (const auto& sub : subviews())
        if (auto refresh = std::dynamic_pointer_cast<RefreshControl>(sub)) refreshes.push_back(std::move(refresh));
    for (const auto& refresh : refreshes) {
        if (endDragging) refresh->scrollViewDidEndDragging();
        else refresh->scrollViewDidScroll();
    }
    refreshes.clear();
    refreshScratch_ = std::move(refreshes);
}

}  // namespace kit
