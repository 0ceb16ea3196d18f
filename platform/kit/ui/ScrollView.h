#pragma once
// A view whose bounds' origin is the content offset over a content of some
// size, with insets around it.
//
// A finger scrolls it through the window's input path: a touch that starts
// anywhere inside (on a row, a button, any control) becomes a drag once it
// has moved kDragThreshold points along an axis the view can scroll. Until
// that is settled the touched view does not hear of the touch (the window
// holds it back up to Window::kTouchDelay); a drag never reaches it, or
// cancels its touch when it had heard of it (no tap, no highlight left). The
// innermost scroll view that can scroll that way takes the drag. While
// dragging, the content follows the finger; past an end it follows at half
// the pace (rubber band) when the view bounces. On release the content keeps
// the finger's velocity and slows down on the main loop's clock, springs back
// from past an end to the nearest resting offset, and, when paging, settles on
// the nearest page (the next one in the direction of a flick). A touch that
// lands while the content is moving stops it and taps nothing.
//
// The mouse wheel (and a touchpad's two-finger scroll) moves the content by
// the wheel's points, clamped to the content, no bounce.
//
// Animated offset changes from code take effect at once and report the end
// of the scrolling animation on the main loop after 0.3 s.

#include <memory>
#include <vector>

#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/View.h"

namespace kit {

class ScrollView;
class ScrollPanRecognizer;
class RefreshControl;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

class ScrollView : public View {
public:
    static constexpr double kAnimationDuration = 0.3;
    // How far a finger moves before a touch becomes a drag.
    static constexpr double kDragThreshold = 10;
    // Past an end, the content moves this fraction of the finger's movement.
    static constexpr double kRubberBand = 0.5;
    explicit ScrollView(const Rect& frame = Rect());
    ~ScrollView() override;

    ScrollViewDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s) { contentSize_ = s; }
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets e) { contentInset_ = e; }
    Point contentOffset() const { return bounds().origin; }
    // From code: stops a deceleration or spring-back in progress.
    void setContentOffset(Point p);
    void setContentOffset(Point p, bool animated);
    // Scrolls the least amount that shows the rectangle (content coordinates).
    void scrollRectToVisible(const Rect& r, bool animated);
    // The offsets the content can rest at.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool p) { paging_ = p; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool e) { scrollEnabled_ = e; }
    bool bounces() const { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    // A finger may drag (and bounce) along the axis even when the content fits.
    bool alwaysBounceVertical() const { return alwaysBounceV_; }
    void setAlwaysBounceVertical(bool b) { alwaysBounceV_ = b; }
    bool alwaysBounceHorizontal() const { return alwaysBounceH_; }
    void setAlwaysBounceHorizontal(bool b) { alwaysBounceH_ = b; }
    bool showsHorizontalScrollIndicator() const { return showsH_; }
    void setShowsHorizontalScrollIndicator(bool s) { showsH_ = s; }
    bool showsVerticalScrollIndicator() const { return showsV_; }
    void setShowsVerticalScrollIndicator(bool s) { showsV_ = s; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool s) { scrollsToTop_ = s; }
    bool isDragging() const { return dragging_; }
    // True while the content moves on by itself after a drag (slowing down, springing back,
    // settling on a page).
    bool isDecelerating() const { return decelerating_; }
    void flashScrollIndicators() {}

    // Whether a finger can scroll the content along each axis.
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    // The window's wheel event: moves the content by `delta` points (positive: offset grows),
    // clamped to the content. False when the content could not move that way at all, so an
    // outer scroll view may take the wheel.
    bool scrollByWheel(Point delta);

protected:
    // Called after every change of the offset, before the delegate hears of it.
    virtual void didChangeContentOffset() {}
    // Whether a touch that started on `hit` (this view or a descendant) may become a drag.
    virtual bool touchMayScroll(const View& /*hit*/) const { return true; }

private:
    friend class ScrollPanRecognizer;
    bool beginDragging();
    void dragBy(Point translation);
    void endDragging(Point velocity);
    void moveTo(Point offset);
    Point restingOffset(Point from, Point velocity) const;
    Point rubberBand(Point raw) const;
    Point unRubberBand(Point shown) const;
    void startMotion(Point velocity);
    void stepMotion();
    void stopMotion(bool report);
    void feedRefreshControls(bool endDragging);

    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::shared_ptr<ScrollPanRecognizer> pan_;
    Size contentSize_;
    EdgeInsets contentInset_;
    bool paging_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceV_ = false, alwaysBounceH_ = false;
    bool showsH_ = true, showsV_ = true;
    bool scrollsToTop_ = true;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool stepping_ = false;
    // The drag: the unbanded offset it started from.
    Point dragOrigin_;
    // The motion after release, per axis: velocity, and a target when springing to one.
    Point velocity_;
    Point target_;
    bool springX_ = false, springY_ = false;
    double lastTick_ = 0;
    std::shared_ptr<Timer> timer_;
    // The refresh controls being fed, kept between scroll steps so that a step allocates nothing.
    std::vector<std::shared_ptr<RefreshControl>> refreshScratch_;
};

}  // namespace kit
