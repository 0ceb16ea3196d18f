#pragma once
// An endless, paged, self-advancing banner. Its owner supplies the page count
// and each page's view on demand; the banner keeps three slots (previous,
// current, next) in a scroll view three pages wide that rests on the middle
// one, so the user can swipe either way without reaching an end. It advances
// one page every interval on the main loop's clock, pauses while the user
// drags or holds a finger on it, and reports taps with the current index.
//
// The timer holds the banner weakly and stops for good when the banner leaves
// its window or goes; it is made again when the banner comes back on screen.
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "app/base/ColorPageControl.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/ScrollView.h"

class CycleScrollView : public kit::View, public kit::ScrollViewDelegate {
public:
    using PageCount = std::function<long()>;
    using FetchContentView = std::function<std::shared_ptr<kit::View>(long index)>;
    using TapAction = std::function<void(long index)>;

    // initWithFrame: no timer.
    static std::shared_ptr<CycleScrollView> create(const kit::Rect& frame);
    // initWithFrame:animationDuration: a paused timer when the interval is above 0.
    static std::shared_ptr<CycleScrollView> create(const kit::Rect& frame, double animationDuration);
    ~CycleScrollView() override;

    void setTotalPagesCount(const PageCount& count);
    void setFetchContentViewAtIndex(FetchContentView fetch);
    void setTapActionBlock(TapAction tap) { tapActionBlock_ = std::move(tap); }
    void setCurrentPageIndex(long index);

    long currentPageIndex() const { return currentPageIndex_; }
    long totalPageCount() const { return totalPageCount_; }
    const std::shared_ptr<kit::ScrollView>& scrollView() const { return scrollView_; }
    const std::vector<std::shared_ptr<kit::View>>& contentViews() const { return contentViews_; }
    const std::shared_ptr<kit::Timer>& animationTimer() const { return animationTimer_; }
    double animationDuration() const { return animationDuration_; }
    // Made when first asked for with two pages or more.
    std::shared_ptr<ColorPageControl> pageControl();

    void configContentViews();
    void setScrollViewContentDataSource();
    long getValidNextPageIndexWithPageIndex(long index) const;
    bool isValidArrayIndex(long index) const { return index >= 0 && index < totalPageCount_; }

    void scrollViewWillBeginDragging(kit::ScrollView&) override;
    void scrollViewDidEndDragging(kit::ScrollView&, bool willDecelerate) override;
    void scrollViewDidScroll(kit::ScrollView&) override;
    void scrollViewDidEndDecelerating(kit::ScrollView&) override;

    void animationTimerDidFired();
    void longTapGestureAction(kit::GestureRecognizer& press);
    void contentViewTapAction();

    void didMoveToWindow() override;

private:
    explicit CycleScrollView(const kit::Rect& frame);
    void startTimer();

    double scrollViewStartContentOffsetX_ = 0;
    std::shared_ptr<kit::ScrollView> scrollView_;
    FetchContentView fetchContentViewAtIndex_;
    TapAction tapActionBlock_;
    long currentPageIndex_ = 0;
    long totalPageCount_ = 0;
    std::vector<std::shared_ptr<kit::View>> contentViews_;
    std::shared_ptr<kit::Timer> animationTimer_;
    double animationDuration_ = 0;
    std::shared_ptr<ColorPageControl> pageControl_;
    std::vector<std::weak_ptr<kit::GestureRecognizer>> recognizers_;  // added to the pages by the last layout
};
