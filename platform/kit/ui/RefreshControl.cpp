/*
 * Turns the scroll events it is fed into a pull distance, draws a drop from it and starts a
 * refresh when a drag ends far enough. A pull and beginRefreshing both go through start, which
 * enlarges the scroll view's top inset and then tells the delegate and the action targets.
 * insetAdded_ remembers that the inset is enlarged, so it is added once and endRefreshing takes it
 * back once.
 */
#include "platform/kit/ui/RefreshControl.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/graphics/Path.h"
#include "platform/kit/ui/Animation.h"

namespace kit {

RefreshControl::RefreshControl() : Control(Rect(0, -kHeight, 320, kHeight)) {
    setAutoresizingMask(Autoresizing::FlexibleWidth);
    setAccessibilityLabel("pull to refresh");
}

ScrollView* RefreshControl::scrollView() const { return dynamic_cast<ScrollView*>(superviewPtr()); }

// Lays out at once, so the control takes its place above the content as soon as it joins a scroll
// view.
void RefreshControl::didMoveToSuperview() { setNeedsLayout(); layoutIfNeeded(); }

void RefreshControl::layoutSubviews() {
    auto* scroll = scrollView();
    if (!scroll) return;
    // Above the content's top, whatever the inset the scroll view has.
    const double w = scroll->bounds().width();
    setFrame(Rect(0, -kHeight - topInset_, w, kHeight));
}

void RefreshControl::scrollViewDidScroll() {
    auto* scroll = scrollView();
    if (!scroll) return;
    const double restingTop = -scroll->contentInset().top;
    const double pulled = std::max(0.0, restingTop - scroll->contentOffset().y);
    // During a refresh the resting top already includes the control's height, so it is added back.
    // With an inset of 64 an offset of -100 is a pull of 36; refreshing with the inset at 108 and
    // the offset at -108 gives 44.
    pull_ = refreshing_ ? pulled + kHeight : pulled;
    setNeedsDisplay();
}

void RefreshControl::scrollViewDidEndDragging() {
    // Brings pull_ up to date with the final offset before it is compared; exactly 60 is enough to
    // start.
    scrollViewDidScroll();
    if (refreshing_ || pull_ < kTriggerDistance) return;
    start();
}

void RefreshControl::start() {
    // Keeps the control alive to the end, even if the delegate or an action target drops it.
    auto keep = sharedView();
    refreshing_ = true;
    // Skipped when an expanded beginRefreshing has already made the room.
    if (auto* scroll = scrollView(); scroll && !insetAdded_) {
        EdgeInsets inset = scroll->contentInset();
        inset.top += kHeight + topInset_;
        scroll->setContentInset(inset);
        insetAdded_ = true;
    }
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->refreshControlDidStartRefreshing(*this);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void RefreshControl::beginRefreshing(bool expanded) {
    if (refreshing_) return;
    auto keep = sharedView();
    if (expanded) {
        if (auto* scroll = scrollView()) {
            refreshing_ = true;  // no second start from the scroll this causes
            EdgeInsets inset = scroll->contentInset();
            inset.top += kHeight + topInset_;
            scroll->setContentInset(inset);
            insetAdded_ = true;
            // Scrolls to the new resting top: an inset of 64 becomes 108 and the offset -108,
            // which shows the control.
            scroll->setContentOffset({scroll->contentOffset().x, -inset.top});
            refreshing_ = false;
        }
    }
    start();
}

void RefreshControl::endRefreshing() {
    if (!refreshing_) return;
    auto keep = sharedView();
    refreshing_ = false;
    AnimationLog::record("RefreshControl.endRefreshing", true, 0.3);
    if (auto* scroll = scrollView(); scroll && insetAdded_) {
        EdgeInsets inset = scroll->contentInset();
        inset.top -= kHeight + topInset_;
        scroll->setContentInset(inset);
        insetAdded_ = false;
        // Springs back to the top when the control was in view.
        const double top = -inset.top;
        // An offset of -108 goes back to -64, while a user who has scrolled down into the content,
        // or is still dragging, is not moved.
        if (!scroll->isDragging() && scroll->contentOffset().y < top) scroll->setContentOffset({scroll->contentOffset().x, top});
    }
    scrollViewDidScroll();
}

void RefreshControl::draw(Painter& p, const Rect& rect) {
    if (!refreshing_ && pull_ <= 0) return;
    // Springing back after a short pull: the drop is simply gone.
    if (auto* scroll = scrollView(); !refreshing_ && hidesDrop_ && scroll && !scroll->isDragging()) return;
    const double cx = rect.midX();
    const double bottom = rect.maxY();
    if (refreshing_) {
        // A ring of ticks while the refresh runs.
        const Point c{cx, rect.midY()};
        for (int i = 0; i < 12; ++i) {
            // Ticks stand 30 degrees apart, their opacity rising from 0.3 on the first to 1 on the
            // last.
            const double a = i * M_PI / 6;
            Path tick;
            tick.moveTo({c.x + 6 * std::cos(a), c.y + 6 * std::sin(a)});
            tick.lineTo({c.x + 11 * std::cos(a), c.y + 11 * std::sin(a)});
            p.strokePath(tick, dropColor_.withAlpha(0.3 + 0.7 * i / 11.0), 2);
        }
        return;
    }
    // The drop: a circle that stretches into a tail toward the content as the pull grows.
    const double stretch = std::min(1.0, pull_ / kTriggerDistance);
    const double r = 12 - 5 * stretch;
    const double top = bottom - std::min(pull_, kHeight);
    const Rect head(cx - 12, top + 4, 24, 24);
    Path drop = Path::ellipse(head);
    // The tail runs from the middle of the head, 16 below the top, to the bottom edge. A pull of
    // 30 gives a tail 14 high with radius 9.5; up to 16 there is none.
    const Rect tail(cx - r, head.midY(), 2 * r, std::max(0.0, std::min(pull_, kHeight) - 16));
    p.beginShadow(shadowColor_, {0, 1}, shadowBlur_);
    p.fillPath(drop, dropColor_);
    if (tail.height() > 0) p.fillPath(Path::roundedRect(tail, r), dropColor_);
    p.endShadow();
    p.strokePath(drop, outlineColor_, lineWidth_);
}

}  // namespace kit
