#pragma once
// A view whose bounds' origin is the content offset over a content of some
// size, with insets around it.
//
// No momentum physics: a drag is driven as a sequence of offsets
// (beginDragging, dragTo..., endDragging). Ending a drag with a velocity, or
// on a paging scroll view, decelerates at once to the resting offset (the
// nearest page when paging, the offset clamped into the content) and reports
// the end of deceleration; without velocity an offset outside the content
// springs back the same way. Animated offset changes take effect at once and
// report the end of the scrolling animation on the main loop after 0.3 s.

#include "platform/kit/ui/View.h"

namespace kit {

class ScrollView;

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
    explicit ScrollView(const Rect& frame = Rect());

    ScrollViewDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s) { contentSize_ = s; }
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets e) { contentInset_ = e; }
    Point contentOffset() const { return bounds().origin; }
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
    bool showsHorizontalScrollIndicator() const { return showsH_; }
    void setShowsHorizontalScrollIndicator(bool s) { showsH_ = s; }
    bool showsVerticalScrollIndicator() const { return showsV_; }
    void setShowsVerticalScrollIndicator(bool s) { showsV_ = s; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool s) { scrollsToTop_ = s; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    void flashScrollIndicators() {}

    // A drag by a finger. Refused (false) while scrolling is disabled.
    bool beginDragging();
    void dragTo(Point offset);
    // velocity in points per second along each axis (positive: offset growing).
    void endDragging(Point velocity = {0, 0});

protected:
    // Called after every change of the offset, before the delegate hears of it.
    virtual void didChangeContentOffset() {}

private:
    Point restingOffset(Point from, Point velocity) const;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    Size contentSize_;
    EdgeInsets contentInset_;
    bool paging_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool showsH_ = true, showsV_ = true;
    bool scrollsToTop_ = true;
    bool dragging_ = false;
    bool decelerating_ = false;
};

}  // namespace kit
