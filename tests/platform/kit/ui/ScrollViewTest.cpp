/*
 * Drives scroll views with simulated fingers and wheel turns on a clock the tests move by hand,
 * then checks content offsets and the order of delegate calls. The fixture's 320x150 view holds
 * content 1280 wide and 150 high, so its offset runs from 0 to 960 sideways and has no range up or
 * down. A recorder turns the delegate callbacks into strings, and tests clear it before a step
 * they want to see alone. Momentum, spring back and animation ends need clock time to pass, so a
 * test advances the driver before it looks at where content came to rest.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ScrollView.h"
#include "UiTest.h"

namespace kit {
namespace {

// Logs callbacks in call order, so that one vector comparison checks both which calls came and
// their sequence. Offsets are cut to whole numbers by int(), so -0.4 is logged as 0; tests that
// need fractions read contentOffset() instead.
struct Recorder : ScrollViewDelegate {
    std::vector<std::string> calls;
    void scrollViewDidScroll(ScrollView& s) override {
        calls.push_back("scroll " + std::to_string(int(s.contentOffset().x)) + "," + std::to_string(int(s.contentOffset().y)));
    }
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("begin-drag"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        calls.push_back(decelerate ? "end-drag decelerate" : "end-drag");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("end-decelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("end-animation"); }
};

class ScrollViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 150));
        // Four pages of 320: the largest offset is 1280 - 320 = 960. The height equals the view's,
        // which leaves nothing to scroll vertically.
        scroll->setContentSize({320 * 4, 150});
        scroll->setDelegate(recorder);
        window->addSubview(scroll);
    }
    // Initialised with the fixture, so it exists before SetUp hands it to the scroll view, and the
    // fixture keeps it alive for the whole test.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<ScrollView> scroll;
};

TEST_F(ScrollViewTest, AFingerDragsTheContentAlongAndSpringsBackFromPastAnEnd) {
    ASSERT_TRUE(driver->drag(*scroll, {-50, 0}));
    // A finger going left raises the offset. The driver delivers the 50 points in two moves, hence
    // 25 and then 50.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin-drag", "scroll 25,0", "scroll 50,0", "end-drag"}))
        << "the content follows the finger from where it came down; held still, it stays";
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_FALSE(scroll->isDecelerating());

    recorder->calls.clear();
    ASSERT_TRUE(driver->drag(*scroll, {40, 0}));
    EXPECT_EQ(scroll->contentOffset(), (Point{10, 0}));

    // Past the start the content follows at half the pace, then springs back on the clock.
    recorder->calls.clear();
    driver->dragAt({160, 75}, {50, 0});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    // Guards the indexing below: begin-drag, two scrolls and end-drag are four calls, and the
    // spring back has to add at least one more.
    ASSERT_GE(recorder->calls.size(), 5u);
    // Entry 0 is begin-drag and entry 1 the first half of the move. At the second, the finger has
    // gone 50 from offset 10, which would be -40 and is halved to -20.
    EXPECT_EQ(recorder->calls[2], "scroll -20,0") << "10 to the start, then 40 at half pace";
    EXPECT_EQ(recorder->calls[3], "end-drag decelerate");
    EXPECT_EQ(recorder->calls.back(), "end-decelerating");

    scroll->setScrollEnabled(false);
    recorder->calls.clear();
    driver->drag(*scroll, {-100, 0});
    // Not even begin-drag may be reported while scrolling is disabled.
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(ScrollViewTest, ATouchCancelledMidDragLetsGoWithoutMomentum) {
    // The desktop window losing focus cancels the touch: the content springs back from past the
    // start and stays put inside.
    auto touch = window->touchDown({160, 75});
    // Lets one frame pass between touch down and move, so that the finger has a time span to have
    // a speed over.
    driver->advance(1.0 / 60);
    window->touchMove(touch, {220, 75});
    ASSERT_TRUE(scroll->isDragging());
    // 60 to the right from offset 0 would be -60; past the start it counts half.
    EXPECT_EQ(scroll->contentOffset().x, -30);
    window->touchCancel(touch);
    EXPECT_FALSE(scroll->isDragging());
    driver->advance(1);
    EXPECT_EQ(scroll->contentOffset().x, 0);

    touch = window->touchDown({160, 75});
    driver->advance(1.0 / 60);
    // 100 points in one frame is 6000 points per second, far from a finger held still, so staying
    // put afterwards is due to the cancel.
    window->touchMove(touch, {60, 75});
    window->touchCancel(touch);
    EXPECT_FALSE(scroll->isDecelerating()) << "a fast finger, but the touch was cancelled";
    EXPECT_EQ(scroll->contentOffset().x, 100);
}

TEST_F(ScrollViewTest, AMoveWithinTheThresholdOrAcrossTheAxisThatCannotScrollIsNoDrag) {
    const Point c{160, 75};
    // Nine points is still too little to turn the touch into a drag.
    driver->dragAt(c, {-9, 0});
    driver->dragAt(c, {0, -60});  // the content is as high as the view: nothing to scroll up or down
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    scroll->setAlwaysBounceVertical(true);
    driver->dragAt(c, {0, 40});
    // The content ends at (0, 0) again, as it did when nothing moved, so the recorded calls are
    // what shows that it was pulled.
    EXPECT_FALSE(recorder->calls.empty()) << "always bouncing: a finger pulls it and it springs back";
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
}

TEST_F(ScrollViewTest, AFlickKeepsTheContentGoingOnTheClockAndItComesToRestInside) {
    // 6400 wide gives offsets up to 6080, so the momentum has room to run.
    scroll->setContentSize({320 * 20, 150});
    ASSERT_TRUE(driver->flick(*scroll, {-120, 0}, 0.06));
    const double atRelease = scroll->contentOffset().x;
    // During the touch the content follows the finger exactly; the 120 points in 0.06 seconds make
    // 2000 points per second at release.
    EXPECT_EQ(atRelease, 120);
    EXPECT_TRUE(scroll->isDecelerating());
    driver->advance(0.2);
    const double later = scroll->contentOffset().x;
    EXPECT_GT(later, atRelease) << "goes on after the finger lifted";
    driver->advance(5);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_GT(scroll->contentOffset().x, later);
    EXPECT_LE(scroll->contentOffset().x, scroll->maximumContentOffset().x);
    EXPECT_EQ(recorder->calls.back(), "end-decelerating");
}

TEST_F(ScrollViewTest, AFlickIntoAnEndOvershootsAndSpringsBackAtBothEnds) {
    struct Case {
        const char* name;
        Point start;
        Point by;
        // The edge offset where the content has to settle: 960 at the end, 0 at the start.
        double rest;
        bool pastIt;  // true: overshoots beyond `rest` toward larger offsets
    } cases[] = {
        {"toward the end", {900, 0}, {-90, 0}, 960, true},
        {"toward the start", {60, 0}, {90, 0}, 0, false},
    };
    for (const auto& c : cases) {
        // Also puts the content back in range for the next case, 60 short of the end it will be
        // flicked into.
        scroll->setContentOffset(c.start);
        ASSERT_TRUE(driver->flick(*scroll, c.by, 0.05)) << c.name;
        // The release point can already be past the end. From 900 a flick of 90 would reach 990,
        // which is 30 beyond 960, or 975 at half pace.
        double furthest = scroll->contentOffset().x;
        // 120 steps of a sixtieth make two seconds. Going frame by frame catches the peak of the
        // overshoot, which one long advance would pass over.
        for (int i = 0; i < 120; ++i) {
            driver->advance(1.0 / 60);
            const double x = scroll->contentOffset().x;
            furthest = c.pastIt ? std::max(furthest, x) : std::min(furthest, x);
        }
        if (c.pastIt) EXPECT_GT(furthest, c.rest + 5) << c.name;
        else EXPECT_LT(furthest, c.rest - 5) << c.name;
        // Compared exactly: the spring has to finish on the edge, not merely near it.
        EXPECT_EQ(scroll->contentOffset().x, c.rest) << c.name;
        EXPECT_FALSE(scroll->isDecelerating()) << c.name;
    }
}

TEST_F(ScrollViewTest, WithoutBounceTheContentStopsAtItsEnds) {
    scroll->setBounces(false);
    driver->dragAt({160, 75}, {60, 0});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    // -30 is where a bouncing view would be, 60 at half pace. The final offset is 0 in either
    // case, so the log has to show that the content never went there.
    EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "scroll -30,0"), 0);
    scroll->setContentOffset({900, 0});
    driver->flick(*scroll, {-90, 0}, 0.05);
    driver->advance(3);
    // 900 + 90 would be 990, so the content is held at 960.
    EXPECT_EQ(scroll->contentOffset(), (Point{960, 0}));
}

TEST_F(ScrollViewTest, PagingSettlesOnTheNearestPageOrTheNextOnAFlick) {
    scroll->setPagingEnabled(true);
    // Offsets, not page numbers; a page is 320 wide, so a slow drag turns at 160. Dragging 100
    // from 0 goes back to 0 and dragging 200 goes on to 320. A flick ignores the halfway mark:
    // from 320 a flick of 40 reaches 360, nearest to 320, yet settles on 640. At 960 there is no
    // further page, so the content returns there.
    struct Case {
        const char* name;
        double start;
        double by;
        bool flick;
        double page;
    } cases[] = {
        {"less than half: back", 0, -100, false, 0},
        {"more than half: on", 0, -200, false, 320},
        {"flick forward", 320, -40, true, 640},
        {"flick back", 640, 40, true, 320},
        {"past the end", 960, -100, true, 960},
        {"past the start", 0, 100, false, 0},
    };
    for (const auto& c : cases) {
        scroll->setContentOffset({c.start, 0});
        if (c.flick) ASSERT_TRUE(driver->flick(*scroll, {c.by, 0}, 0.05)) << c.name;
        else ASSERT_TRUE(driver->drag(*scroll, {c.by, 0})) << c.name;
        driver->advance(2);
        EXPECT_EQ(scroll->contentOffset().x, c.page) << c.name;
    }
}

TEST_F(ScrollViewTest, ATouchOnMovingContentStopsItAndTapsNothing) {
    scroll->setContentSize({320 * 20, 150});
    int taps = 0;
    // As large as the content, so a touch on the scroll view lands on the button at any offset.
    auto button = std::make_shared<Button>(Rect(0, 0, 320 * 20, 150));
    button->addTarget([&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    scroll->addSubview(button);
    driver->flick(*scroll, {-150, 0}, 0.05);
    driver->advance(0.1);
    ASSERT_TRUE(scroll->isDecelerating());
    EXPECT_EQ(taps, 0);
    // The same tap is sent twice, here while the content moves and below while it rests; the state
    // of the content is what makes the difference.
    driver->tapAt({160, 75});
    EXPECT_FALSE(scroll->isDecelerating());
    const double stopped = scroll->contentOffset().x;
    // A second of clock time shows that the momentum is gone and not just paused.
    driver->advance(1);
    EXPECT_EQ(scroll->contentOffset().x, stopped);
    EXPECT_EQ(taps, 0) << "the touch caught the content";
    EXPECT_FALSE(button->isHighlighted());
    driver->tapAt({160, 75});
    EXPECT_EQ(taps, 1) << "at rest, a tap is a tap";
}

TEST_F(ScrollViewTest, TheWheelMovesTheInnermostScrollViewThatCanGoThatWayClampedToItsContent) {
    // A column scrolling up and down around the horizontal strip.
    auto outer = std::make_shared<ScrollView>(Rect(0, 200, 320, 300));
    outer->setContentSize({320, 900});
    window->addSubview(outer);
    auto strip = std::make_shared<ScrollView>(Rect(0, 100, 320, 100));
    strip->setContentSize({1000, 100});
    outer->addSubview(strip);
    // The strip sits at y 100 inside a column at y 200, so in the window it covers 300 to 400 and
    // this point is in its middle.
    const Point overStrip{160, 350};
    EXPECT_TRUE(driver->wheel(overStrip, 30, 0));
    EXPECT_EQ(strip->contentOffset(), (Point{30, 0}));
    EXPECT_TRUE(driver->wheel(overStrip, 0, 45.5)) << "the strip cannot go down: the column takes it";
    EXPECT_EQ(outer->contentOffset(), (Point{0, 45.5}));
    EXPECT_EQ(strip->contentOffset(), (Point{30, 0}));
    EXPECT_TRUE(driver->wheel(overStrip, 5000, 0));
    // 1000 wide content in a 320 wide view leaves 680.
    EXPECT_EQ(strip->contentOffset().x, 680) << "clamped, no bounce";
    // y 650 is below the column, which ends at 500. wheel() reports whether a scroll view took the
    // movement.
    EXPECT_FALSE(driver->wheel({160, 650}, 0, 10)) << "nothing under the pointer scrolls";
    // Over the column but above the strip. From 45.5 a turn of -100 stops at 0 and still counts as
    // taken; the next one changes nothing and is not.
    EXPECT_TRUE(driver->wheel({160, 250}, 0, -100));
    EXPECT_EQ(outer->contentOffset().y, 0);
    EXPECT_FALSE(driver->wheel({160, 250}, 0, -10)) << "already at the top";
    EXPECT_FALSE(outer->isDecelerating());
}

TEST_F(ScrollViewTest, TheInnermostScrollViewThatCanGoTheFingersWayTakesTheDrag) {
    auto outer = std::make_shared<ScrollView>(Rect(0, 200, 320, 300));
    outer->setContentSize({320, 900});
    window->addSubview(outer);
    // The column view covers content y 0 to 100 and the strip 100 to 200, so in the window they
    // start at 200 and 300 while the outer offset is 0.
    auto strip = std::make_shared<ScrollView>(Rect(0, 100, 320, 100));
    strip->setContentSize({1000, 100});
    outer->addSubview(strip);
    auto column = std::make_shared<ScrollView>(Rect(0, 0, 320, 100));
    column->setContentSize({320, 400});
    outer->addSubview(column);

    driver->dragAt({160, 350}, {0, -60});
    EXPECT_EQ(outer->contentOffset(), (Point{0, 60})) << "up and down on the strip: the outer column";
    EXPECT_EQ(strip->contentOffset(), (Point{0, 0}));
    // The outer offset of 60 has moved the strip up to 240 to 340 in the window, so y 290 is its
    // middle now.
    driver->dragAt({160, 290}, {-70, 0});
    EXPECT_EQ(strip->contentOffset(), (Point{70, 0}));
    EXPECT_EQ(outer->contentOffset(), (Point{0, 60}));
    // Back to 0, so that the inner column covers 200 to 300 again and y 250 hits its middle.
    outer->setContentOffset({0, 0});
    driver->dragAt({160, 250}, {0, -50});
    EXPECT_EQ(column->contentOffset(), (Point{0, 50})) << "same axis: the inner one";
    EXPECT_EQ(outer->contentOffset(), (Point{0, 0}));
}

TEST_F(ScrollViewTest, AnimatedOffsetsEndTheirAnimationOnTheClock) {
    scroll->setContentOffset({320, 0}, true);
    EXPECT_EQ(scroll->contentOffset(), (Point{320, 0})) << "at once";
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"scroll 320,0"}));
    // With animation on, the offset and its scroll call come at once; only the end of the
    // animation waits for the clock, somewhere between 0.29 and 0.31 seconds.
    driver->advance(0.29);
    EXPECT_EQ(recorder->calls.size(), 1u);
    driver->advance(0.02);
    EXPECT_EQ(recorder->calls.back(), "end-animation");
    EXPECT_TRUE(AnimationLog::lastAnimated("ScrollView.setContentOffset"));
    scroll->setContentOffset({0, 0}, false);
    // The log keeps the latest call's flag under this name, so an unanimated call replaces the
    // earlier one.
    EXPECT_FALSE(AnimationLog::lastAnimated("ScrollView.setContentOffset"));
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesTheLeastAndHonoursInsets) {
    auto form = std::make_shared<ScrollView>(Rect(0, 0, 320, 300));
    form->setContentSize({320, 800});
    window->addSubview(form);
    form->scrollRectToVisible(Rect(0, 500, 320, 40), false);
    // The rectangle ends at 540, and 540 - 300 is the smallest offset that shows all of it.
    EXPECT_EQ(form->contentOffset().y, 240);
    form->scrollRectToVisible(Rect(0, 260, 320, 40), false);
    // At offset 240 the view shows 240 to 540, which contains 260 to 300.
    EXPECT_EQ(form->contentOffset().y, 240) << "already visible";
    form->setContentInset({0, 0, 216, 0});
    form->scrollRectToVisible(Rect(0, 760, 320, 40), false);
    // The rectangle ends at 800, so 800 - 300 = 500 brings it to the view's lower edge. The bottom
    // inset adds to the range instead: 800 + 216 - 300 = 716.
    EXPECT_EQ(form->contentOffset().y, 500);
    EXPECT_EQ(form->maximumContentOffset().y, 716);
    // Subviews move with the offset: content at y 520 is at 20 in the scroll view's frame.
    auto row = std::make_shared<View>(Rect(0, 520, 320, 40));
    form->addSubview(row);
    // 520 - 500 = 20. A null target converts to window coordinates, which equal the form's own
    // frame coordinates here because the form sits at the window's origin.
    EXPECT_EQ(row->convertPoint({0, 0}, nullptr), (Point{0, 20}));
}

}  // namespace
}  // namespace kit
