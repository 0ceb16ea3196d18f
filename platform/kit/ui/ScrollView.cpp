#include "platform/kit/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/Animation.h"

namespace kit {

ScrollView::ScrollView(const Rect& frame) : View(frame) { setClipsToBounds(true); }

void ScrollView::setContentOffset(Point p) {
    if (contentOffset() == p) return;
    Rect b = bounds();
    b.origin = p;
    setBounds(b);
    didChangeContentOffset();
    auto keep = sharedView();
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

bool ScrollView::beginDragging() {
    if (!scrollEnabled_) return false;
    dragging_ = true;
    auto keep = sharedView();
    if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
    return true;
}

void ScrollView::dragTo(Point offset) {
    if (!dragging_) return;
    if (!bounces_) {
        const Point min = minimumContentOffset(), max = maximumContentOffset();
        offset = {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
    }
    setContentOffset(offset);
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
            if (v > 0) index = std::floor(offset / size) + 1;
            if (v < 0) index = std::ceil(offset / size) - 1;
            return index * size;
        };
        to = {page(from.x, b.width(), velocity.x), page(from.y, b.height(), velocity.y)};
    } else {
        // Momentum carries the content a third of a second's worth further.
        to = {from.x + velocity.x / 3, from.y + velocity.y / 3};
    }
    return {std::clamp(to.x, min.x, max.x), std::clamp(to.y, min.y, max.y)};
}

void ScrollView::endDragging(Point velocity) {
    if (!dragging_) return;
    dragging_ = false;
    auto keep = sharedView();
    const bool decelerate = restingOffset(contentOffset(), velocity) != contentOffset();
    if (auto d = delegate_.lock()) d->scrollViewDidEndDragging(*this, decelerate);
    // The delegate may have changed the insets (a pull-to-refresh holds itself open).
    const Point rest = restingOffset(contentOffset(), velocity);
    if (rest == contentOffset()) return;
    decelerating_ = true;
    if (auto d = delegate_.lock()) d->scrollViewWillBeginDecelerating(*this);
    setContentOffset(rest);
    decelerating_ = false;
    if (auto d = delegate_.lock()) d->scrollViewDidEndDecelerating(*this);
}

}  // namespace kit
