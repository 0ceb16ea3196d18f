// The auto-scrolling banner on a headless window: its three slots for 0 to 3
// pages, the wrap both ways, the timer on the main loop's clock (paused while
// dragged or held, stopped with the banner), taps, and the page dots.
#include <gtest/gtest.h>

#include "app/base/CycleScrollView.h"
#include "app/base/NSTimerAddition.h"
#include "platform/kit/ui/Label.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

// Seconds between advances. The waits below are written in terms of it; the one that waits
// kInterval - 1.0 after a drag needs it to stay above 1.
constexpr double kInterval = 3;

// Each banner takes its pages from `pages` by index, through a callback that holds `this`. Make()
// only appends, so a test that builds a second banner must clear `pages` first, or index 0 would
// still be the earlier banner's page.
class BannerTest : public kit::UiTest {
protected:
    // A banner of `count` pages of 320 x 150, page i labelled "P<i>".
    std::shared_ptr<CycleScrollView> Make(long count, double interval = kInterval) {
        auto b = CycleScrollView::create(kit::Rect(0, 100, 320, 150), interval);
        for (long i = 0; i < count; ++i) {
            auto page = std::make_shared<kit::Label>(kit::Rect(0, 0, 320, 150));
            page->setText("P" + std::to_string(i));
            pages.push_back(page);
        }
        b->setFetchContentViewAtIndex([this](long i) {
            asked.push_back(i);
            return pages.at(size_t(i));
        });
        // From here `asked` holds only the requests that follow the new count, in the order they
        // come: 2, 0, 1 for three pages.
        asked.clear();
        b->setTotalPagesCount([count] { return count; });
        window->addSubview(b);
        return b;
    }
    // Reads the slots in order, which is previous, current, next: P2, P0, P1 while page 0 of three
    // shows.
    static std::vector<std::string> Slots(const CycleScrollView& b) {
        std::vector<std::string> out;
        for (auto& v : b.contentViews()) out.push_back(kit::TestDriver::textOf(*v));
        return out;
    }
    // Lets a braced list stand inside an EXPECT macro, which would otherwise split it at its
    // commas.
    static std::vector<std::string> Texts(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }
    std::vector<std::shared_ptr<kit::View>> pages;
    std::vector<long> asked;
};

TEST_F(BannerTest, SlotsForZeroToThreePages) {
    struct Case {
        long count;
        std::vector<long> asked;
        std::vector<std::string> slots;
        bool scrolls;
        bool dots;
    };
    // With two pages the other page is both the previous and the next one, so page 1 is asked for
    // twice and fills both outer slots. A single page gets one slot, with neither scrolling nor
    // dots.
    const Case cases[] = {
        {0, {}, {}, true, false},
        {1, {0}, {"P0"}, false, false},
        {2, {1, 0, 1}, {"P1", "P0", "P1"}, true, true},
        {3, {2, 0, 1}, {"P2", "P0", "P1"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // The fetch callback looks pages up from index 0, so the labels of the case before must
        // go.
        pages.clear();
        auto b = Make(c.count);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(Slots(*b), c.slots);
        EXPECT_EQ(b->scrollView()->isScrollEnabled(), c.scrolls);
        EXPECT_EQ(b->pageControl() != nullptr, c.dots);
        // The slots are 320 wide and the current page is the second of them, so its resting offset
        // is one width.
        if (c.count >= 2) {
            EXPECT_DOUBLE_EQ(b->scrollView()->contentOffset().x, 320) << "rests on the middle slot";
        }
        if (c.count == 1) {
            EXPECT_DOUBLE_EQ(b->contentViews()[0]->frame().origin.x, 0);
        }
        b->removeFromSuperview();
    }
}

TEST_F(BannerTest, AdvancesOnTheClockAndWrapsBothWays) {
    auto b = Make(3);
    EXPECT_EQ(b->currentPageIndex(), 0);
    // The timer is due at 3, 6 and 9 s. The checks fall at 2.9, 3.1, 6.1 and 9.1 s, so a late or
    // doubled advance shows up as a wrong index.
    driver->advance(kInterval - 0.1);
    EXPECT_EQ(b->currentPageIndex(), 0) << "one interval after the pages came";
    driver->advance(0.2);
    EXPECT_EQ(b->currentPageIndex(), 1);
    // After the advance the slots are filled anew around page 1 and the offset is back at 320,
    // which leaves a neighbour on both sides for the next move.
    EXPECT_EQ(Slots(*b), Texts({"P0", "P1", "P2"}));
    EXPECT_DOUBLE_EQ(b->scrollView()->contentOffset().x, 320);
    driver->advance(kInterval);
    EXPECT_EQ(b->currentPageIndex(), 2);
    driver->advance(kInterval);
    EXPECT_EQ(b->currentPageIndex(), 0) << "wraps to the first page";
    EXPECT_EQ(Slots(*b), Texts({"P2", "P0", "P1"}));
    // A swipe back from the first page shows the last.
    ASSERT_TRUE(driver->drag(*b->scrollView(), {200, 0}));
    // A drag to the right uncovers the previous slot: one back from page 0 of three is page 2.
    EXPECT_EQ(b->currentPageIndex(), 2);
    EXPECT_EQ(Slots(*b), Texts({"P1", "P2", "P0"}));
    // And forward again.
    ASSERT_TRUE(driver->drag(*b->scrollView(), {-200, 0}));
    EXPECT_EQ(b->currentPageIndex(), 0);
}

TEST_F(BannerTest, TwoPagesSwipeEitherWayToTheOther) {
    // An interval of 0 gives the banner no timer, so the index can change only through the swipes.
    auto b = Make(2, 0);
    ASSERT_TRUE(driver->drag(*b->scrollView(), {-200, 0}));
    EXPECT_EQ(b->currentPageIndex(), 1);
    EXPECT_EQ(kit::TestDriver::textOf(*b->contentViews()[1]), "P1");
    ASSERT_TRUE(driver->drag(*b->scrollView(), {-200, 0}));
    EXPECT_EQ(b->currentPageIndex(), 0);
    ASSERT_TRUE(driver->drag(*b->scrollView(), {200, 0}));
    EXPECT_EQ(b->currentPageIndex(), 1);
    EXPECT_FALSE(b->animationTimer()) << "no interval, no timer";
}

TEST_F(BannerTest, DraggingAndHoldingPauseTheTimer) {
    auto b = Make(3);
    // A finger held on the page: no advance however long; lifted, it advances at once.
    ASSERT_TRUE(driver->longPress(*b, kInterval * 3));
    // The hold lasts 9 s, three whole intervals, yet the index moves by one: missed advances are
    // not made up for.
    EXPECT_EQ(b->currentPageIndex(), 1) << "once, right after the finger lifts";
    // After a drag it waits one whole interval from the lift (the page settles within a second).
    ASSERT_TRUE(driver->drag(*b->scrollView(), {-200, 0}));
    EXPECT_EQ(b->currentPageIndex(), 2);
    // If the drag took s seconds to settle, with s below 1, the clock now stands at s + 2 after
    // the lift, short of the interval of 3. The further second below brings it to s + 3, which is
    // past it.
    driver->advance(kInterval - 1.0);
    EXPECT_EQ(b->currentPageIndex(), 2);
    driver->advance(1.0);
    EXPECT_EQ(b->currentPageIndex(), 0);
}

TEST_F(BannerTest, OnePageWaitsUntilALongPressEnds) {
    auto b = Make(1);
    driver->advance(kInterval * 4);
    EXPECT_EQ(b->currentPageIndex(), 0);
    // A single page still has a timer, but one parked at the distant future, so the 12 s above
    // bring no advance.
    ASSERT_TRUE(b->animationTimer());
    EXPECT_EQ(b->animationTimer()->fireDate(), kit::Timer::kDistantFuture) << "paused";
    // The press goes to the page in the slot, and its end gives the timer a real fire date again
    // even though there is only one page.
    ASSERT_TRUE(driver->longPress(*b->contentViews()[0], 1.0));
    EXPECT_LT(b->animationTimer()->fireDate(), kit::Timer::kDistantFuture) << "the lift resumed it";
}

TEST_F(BannerTest, TapsReportTheCurrentPage) {
    auto b = Make(3);
    std::vector<long> tapped;
    ASSERT_TRUE(driver->tap(*b));
    EXPECT_TRUE(tapped.empty()) << "no callback, nothing";
    b->setTapActionBlock([&](long i) { tapped.push_back(i); });
    ASSERT_TRUE(driver->tap(*b));
    // Moves on to page 1, so the second recorded tap shows that the index is taken at the time of
    // the tap and not when the callback was set.
    driver->advance(kInterval + 0.1);
    ASSERT_TRUE(driver->tap(*b));
    EXPECT_EQ(tapped, (std::vector<long>{0, 1}));
}

TEST_F(BannerTest, TheTimerStopsWithTheBanner) {
    // Weak, so that the test can watch the timer and the banner without keeping either alive.
    std::weak_ptr<kit::Timer> timer;
    std::weak_ptr<CycleScrollView> gone;
    {
        auto b = Make(3);
        timer = b->animationTimer();
        gone = b;
        b->removeFromSuperview();
        ASSERT_TRUE(timer.lock());
        // Leaving the window invalidates the timer, though the banner still holds the object.
        EXPECT_FALSE(timer.lock()->isValid()) << "off screen";
        // Back on screen it advances again.
        window->addSubview(b);
        ASSERT_TRUE(b->animationTimer()->isValid());
        driver->advance(kInterval + 0.1);
        EXPECT_EQ(b->currentPageIndex(), 1);
        // Read again, because the timer that runs now need not be the one that was invalidated
        // when the banner left the window.
        timer = b->animationTimer();
        b->removeFromSuperview();
        pages.clear();
    }
    // The last reference held by the test went with the block, so a timer callback that owned the
    // banner would show up here.
    EXPECT_FALSE(gone.lock()) << "the timer does not keep the banner";
    // Either outcome will do: the timer is gone, or something still holds it but it can no longer
    // fire.
    EXPECT_FALSE(timer.lock() && timer.lock()->isValid());
    driver->advance(1.0);  // the last scrolling animation reports its end
    EXPECT_EQ(kit::RunLoop::main().activeTimers(), 0u);
}

TEST_F(BannerTest, ASmallerCountBringsTheIndexBackInside) {
    auto b = Make(3);
    driver->advance(kInterval * 2 + 0.1);
    ASSERT_EQ(b->currentPageIndex(), 2);
    b->setTotalPagesCount([] { return 2L; });
    // Index 2 does not exist among two pages, so the new count has to move it at once, before the
    // next advance or tap uses it.
    EXPECT_EQ(b->currentPageIndex(), 0);
    std::vector<long> tapped;
    b->setTapActionBlock([&](long i) { tapped.push_back(i); });
    ASSERT_TRUE(driver->tap(*b));
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_LT(tapped[0], 2);
}

TEST_F(BannerTest, PageDotsAndTheirMarker) {
    auto b = Make(3);
    auto dots = b->pageControl();
    ASSERT_TRUE(dots);
    EXPECT_EQ(dots->superview(), b);
    EXPECT_EQ(dots->pageNumbers(), 3);
    for (int i = 0; i < 3; ++i) {
        auto dot = dots->viewWithTag(ColorPageControl::kDotTagBase + i);
        ASSERT_TRUE(dot);
        // Dots are 8 wide and 16 apart from left edge to left edge, so the three start at x = 0,
        // 16 and 32.
        EXPECT_EQ(dot->frame(), kit::Rect(i * 16, 0, 8, 8));
    }
    EXPECT_EQ(dots->subviews().back(), dots->highlightedDotImageView()) << "the marker lies above the dots";
    EXPECT_DOUBLE_EQ(dots->frame().origin.y, 0.9 * 150);
    driver->advance(kInterval + 0.1);
    EXPECT_DOUBLE_EQ(dots->highlightedDotImageView()->frame().origin.x, 16) << "follows the page";
    // With three dots the last index is 2. Index 3 is not clamped, and the marker goes to 3 * 16 =
    // 48.
    dots->setCurrentPage(3);
    EXPECT_DOUBLE_EQ(dots->highlightedDotImageView()->frame().origin.x, 48);
    // Reads the newest animation record, so nothing else may animate between the page change and
    // this line.
    EXPECT_NEAR(kit::AnimationLog::records().back().duration, 0.3, 1e-6);

    struct Recorder : ColorPageControlDelegate {
        std::vector<long> stops;
        void pageControlDidStopAtIndex(long i) override { stops.push_back(i); }
    } recorder;
    auto control = std::make_shared<ColorPageControl>(kit::Rect(20, 300, 100, 20), kit::Image::create(8, 8),
                                                      kit::Image::create(8, 8), 4, 8, 8);
    window->addSubview(control);
    // The first tap comes before a delegate is set and must simply do nothing. Only the second is
    // recorded, and tag 102 is reported as index 2.
    ASSERT_TRUE(driver->tap(*control->viewWithTag(102)));
    control->setDelegate(&recorder);
    ASSERT_TRUE(driver->tap(*control->viewWithTag(102)));
    EXPECT_EQ(recorder.stops, (std::vector<long>{2}));
}

TEST_F(BannerTest, PausingAnInvalidatedTimerLeavesIt) {
    auto timer = kit::RunLoop::main().scheduleTimer(5, [] {});
    // Pausing or resuming a live timer moves its fire date. Once it is invalidated, all three
    // calls must leave the date and the invalid state as they are.
    const double due = timer->fireDate();
    timer->invalidate();
    NSTimerAddition::pauseTimer(*timer);
    NSTimerAddition::resumeTimer(*timer);
    NSTimerAddition::resumeTimerAfterTimeInterval(*timer, 1);
    EXPECT_EQ(timer->fireDate(), due);
    EXPECT_FALSE(timer->isValid());
}

}  // namespace
