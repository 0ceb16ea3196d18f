/*
 * Makes a short list of pages feel endless by laying out the views around the current index again
 * after each page turn. The page count and the fetch function both lead to configContentViews,
 * which has setScrollViewContentDataSource collect the views and then places them in their slots.
 * A swipe and the timer both move only the scroll offset; scrollViewDidScroll notices when a
 * neighbouring slot has been reached, changes the index and asks for the new layout. The timer is
 * paused and resumed around touches, and pages turn only while it or the user scrolls.
 */
#include "app/base/CycleScrollView.h"

#include <algorithm>

#include "app/base/NSTimerAddition.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/GestureRecognizer.h"

CycleScrollView::CycleScrollView(const kit::Rect& frame) : kit::View(frame) {
    scrollView_ = std::make_shared<kit::ScrollView>(bounds());
    scrollView_->setAutoresizingMask(255);
    scrollView_->setContentMode(kit::ContentMode::Center);
    const kit::Size s = scrollView_->bounds().size;
    scrollView_->setContentSize(kit::Size{3 * s.width, s.height});
    scrollView_->setPagingEnabled(true);
    addSubview(scrollView_);
    currentPageIndex_ = 0;
}

std::shared_ptr<CycleScrollView> CycleScrollView::create(const kit::Rect& frame) {
    std::shared_ptr<CycleScrollView> banner(new CycleScrollView(frame));
    // The delegate pointer comes from the shared pointer, which does not exist until the
    // constructor has returned; hence this is done in the factory.
    banner->scrollView_->setDelegate(std::static_pointer_cast<kit::ScrollViewDelegate>(banner));
    banner->setCurrentPageIndex(0);
    return banner;
}

std::shared_ptr<CycleScrollView> CycleScrollView::create(const kit::Rect& frame, double animationDuration) {
    auto banner = create(frame);
    // With 0 or less the stored interval stays 0, which also keeps didMoveToWindow from making a
    // timer later.
    if (animationDuration > 0) {
        banner->animationDuration_ = animationDuration;
        banner->startTimer();
    }
    return banner;
}

CycleScrollView::~CycleScrollView() {
    if (animationTimer_) animationTimer_->invalidate();
}

void CycleScrollView::startTimer() {
    animationTimer_ = kit::RunLoop::main().scheduleTimer(
        animationDuration_, kit::weakCallback(*this, &CycleScrollView::animationTimerDidFired), true);
    // Starts paused because the page count may not be known yet; setTotalPagesCount or
    // didMoveToWindow resumes it when there are two pages or more.
    NSTimerAddition::pauseTimer(*animationTimer_);
}

void CycleScrollView::didMoveToWindow() {
    kit::View::didMoveToWindow();
    if (!window()) {
        // Off screen the banner has nothing to advance: its timer stops for good.
        if (animationTimer_) animationTimer_->invalidate();
        return;
    }
    if (animationDuration_ > 0 && (!animationTimer_ || !animationTimer_->isValid())) {
        startTimer();
        if (totalPageCount_ > 1) NSTimerAddition::resumeTimerAfterTimeInterval(*animationTimer_, animationDuration_);
    }
}

void CycleScrollView::setTotalPagesCount(const PageCount& count) {
    if (!count) return;
    totalPageCount_ = count();
    if (totalPageCount_ <= 0) return;
    // A smaller list than before: the index starts again inside it.
    if (!isValidArrayIndex(currentPageIndex_)) setCurrentPageIndex(0);
    const double w = scrollView_->bounds().size.width;
    if (totalPageCount_ == 1) {
        scrollView_->setScrollEnabled(false);
    } else {
        scrollView_->setScrollEnabled(true);
        scrollView_->setContentOffset(kit::Point{w, 0});
        if (animationTimer_) NSTimerAddition::resumeTimerAfterTimeInterval(*animationTimer_, animationDuration_);
    }
    configContentViews();
    // The dots are a child of the banner and not of the scroll view, so they stay put while pages
    // move and are not removed by configContentViews.
    if (auto control = pageControl()) addSubview(control);
}

void CycleScrollView::setFetchContentViewAtIndex(FetchContentView fetch) {
    fetchContentViewAtIndex_ = std::move(fetch);
    // Count and fetch function can be set in either order: while the count is 0 no index is valid,
    // so this lays out no page until setTotalPagesCount runs.
    configContentViews();
}

void CycleScrollView::setCurrentPageIndex(long index) {
    currentPageIndex_ = index;
    if (pageControl_) pageControl_->setCurrentPage(index);
}

std::shared_ptr<ColorPageControl> CycleScrollView::pageControl() {
    if (totalPageCount_ >= 2 && !pageControl_) {
        auto normal = kit::Image::named("page_state_normal");
        auto highlighted = kit::Image::named("page_state_highlight");
        const double imageW = normal ? normal->size().width : 8;
        const double imageH = normal ? normal->size().height : 8;
        // Three images 8 wide give 3 x 8 + 2 x 8 = 40; in a scroll view whose middle is at 160 the
        // row starts at 160 - 20 = 140.
        const double W = double(totalPageCount_) * imageW + double(totalPageCount_ - 1) * 8;
        const kit::Rect sf = scrollView_->frame();
        const kit::Rect frame(sf.midX() - W / 2, 0.9 * sf.size.height, W, imageH);
        pageControl_ = std::make_shared<ColorPageControl>(frame, normal, highlighted, totalPageCount_, 8, 8);
        pageControl_->setHidden(false);
    }
    return pageControl_;
}

long CycleScrollView::getValidNextPageIndexWithPageIndex(long index) const {
    // Handles one step past either end: of 5 pages, -1 becomes 4 and 5 becomes 0.
    if (index == -1) return totalPageCount_ - 1;
    if (index == totalPageCount_) return 0;
    return index;
}

void CycleScrollView::setScrollViewContentDataSource() {
    const long previous = getValidNextPageIndexWithPageIndex(currentPageIndex_ - 1);
    const long next = getValidNextPageIndexWithPageIndex(currentPageIndex_ + 1);
    contentViews_.clear();
    if (!fetchContentViewAtIndex_) return;
    std::vector<long> indexes;
    if (totalPageCount_ == 1) {
        // The set {previous, current, next}: all three are page 0.
        indexes = {currentPageIndex_};
    } else {
        // With 4 pages and page 0 current this is {3, 0, 1}; with 2 pages it is {1, 0, 1}, so the
        // other page is asked for twice.
        indexes = {previous, currentPageIndex_, next};
    }
    for (long index : indexes)
        if (isValidArrayIndex(index))
            if (auto v = fetchContentViewAtIndex_(index)) contentViews_.push_back(v);
}

void CycleScrollView::configContentViews() {
    // Works on a copy, since removing a view changes the list being walked.
    for (auto v : std::vector<std::shared_ptr<kit::View>>(scrollView_->subviews())) v->removeFromSuperview();
    // The recognizers of the last layout go; those of the owner stay.
    for (auto& weak : recognizers_)
        if (auto r = weak.lock(); r && r->view()) r->view()->removeGestureRecognizer(r.get());
    // The old pairs have to come off before new ones go on: a view handed out again by the owner
    // would otherwise report one tap several times.
    recognizers_.clear();
    setScrollViewContentDataSource();
    const double w = scrollView_->bounds().size.width;
    for (size_t i = 0; i < contentViews_.size(); ++i) {
        auto& v = contentViews_[i];
        v->setUserInteractionEnabled(true);
        auto press = std::make_shared<kit::LongPressGestureRecognizer>(
            kit::weakCallback(*this, &CycleScrollView::longTapGestureAction));
        auto tap = std::make_shared<kit::TapGestureRecognizer>(kit::weakCallback(
            *this, [](CycleScrollView& self, kit::GestureRecognizer&) { self.contentViewTapAction(); }));
        // With two pages one view fills two slots: it keeps one pair.
        if (std::find(contentViews_.begin(), contentViews_.begin() + long(i), v) == contentViews_.begin() + long(i)) {
            v->addGestureRecognizer(press);
            v->addGestureRecognizer(tap);
            recognizers_.push_back(press);
            recognizers_.push_back(tap);
        }
        const kit::Size size = v->frame().size;
        v->setFrame(kit::Rect(double(i) * w, 0, size.width, size.height));
        scrollView_->addSubview(v);
    }
    // The page that has just become current now lies in the middle slot, so this jump shows the
    // same page as before it.
    if (totalPageCount_ >= 2) scrollView_->setContentOffset(kit::Point{w, 0});
}

void CycleScrollView::scrollViewWillBeginDragging(kit::ScrollView& scroll) {
    scrollViewStartContentOffsetX_ = scroll.contentOffset().x;
    if (animationTimer_) NSTimerAddition::pauseTimer(*animationTimer_);
}

void CycleScrollView::scrollViewDidEndDragging(kit::ScrollView&, bool) {
    if (animationTimer_) NSTimerAddition::resumeTimerAfterTimeInterval(*animationTimer_, animationDuration_);
}

void CycleScrollView::scrollViewDidScroll(kit::ScrollView& scroll) {
    const double x = scroll.contentOffset().x;
    const double w = scroll.bounds().size.width;
    if (totalPageCount_ == 2 && !contentViews_.empty()) {
        // The one other page sits in the last slot it was put in: it moves to the side being uncovered.
        if (x > scrollViewStartContentOffsetX_) {
            auto& last = contentViews_.back();
            last->setFrame(kit::Rect(2 * w, 0, last->frame().size.width, last->frame().size.height));
        } else if (x < scrollViewStartContentOffsetX_) {
            auto& first = contentViews_.front();
            first->setFrame(kit::Rect(0, 0, first->frame().size.width, first->frame().size.height));
        }
    }
    // At width 320 the view rests at 320. Reaching 640 means the next slot fills the view, so the
    // index goes up and the new layout puts the offset back to 320; reaching 0 does the same
    // backwards.
    if (x >= 2 * w) {
        setCurrentPageIndex(getValidNextPageIndexWithPageIndex(currentPageIndex_ + 1));
        configContentViews();
    }
    if (x <= 0) {
        setCurrentPageIndex(getValidNextPageIndexWithPageIndex(currentPageIndex_ - 1));
        configContentViews();
    }
}

void CycleScrollView::scrollViewDidEndDecelerating(kit::ScrollView& scroll) {
    scroll.setContentOffset(kit::Point{scroll.bounds().size.width, 0}, true);
}

void CycleScrollView::animationTimerDidFired() {
    const kit::Point at = scrollView_->contentOffset();
    // Moves the offset only. Going from 320 to 640 makes scrollViewDidScroll turn the page, just
    // as a swipe does, so the index is not touched here.
    scrollView_->setContentOffset(kit::Point{at.x + scrollView_->bounds().size.width, at.y}, true);
}

void CycleScrollView::longTapGestureAction(kit::GestureRecognizer& press) {
    if (!animationTimer_) return;
    if (press.state() == kit::GestureState::Began) NSTimerAddition::pauseTimer(*animationTimer_);
    if (press.state() == kit::GestureState::Ended) NSTimerAddition::resumeTimer(*animationTimer_);
}

void CycleScrollView::contentViewTapAction() {
    // The index comes from the banner and not from the tapped view, which fits because the view at
    // rest is the current page.
    if (tapActionBlock_) tapActionBlock_(currentPageIndex_);
}
