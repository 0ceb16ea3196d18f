#include <gtest/gtest.h>

#include "platform/kit/ui/ScrollView.h"
#include "UiTest.h"

namespace kit {
namespace {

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
        scroll->setContentSize({320 * 4, 150});
        scroll->setDelegate(recorder);
        window->addSubview(scroll);
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<ScrollView> scroll;
};

TEST_F(ScrollViewTest, ADragIsASequenceOfOffsets) {
    driver->drag(*scroll, {{10, 0}, {50, 0}});
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin-drag", "scroll 10,0", "scroll 50,0", "end-drag"}));
    EXPECT_FALSE(scroll->isDragging());

    recorder->calls.clear();
    driver->drag(*scroll, {{-40, 0}});
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin-drag", "scroll -40,0", "end-drag decelerate", "scroll 0,0",
                                                         "end-decelerating"}))
        << "pulled past the start: springs back";
    scroll->setScrollEnabled(false);
    recorder->calls.clear();
    driver->drag(*scroll, {{100, 0}});
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(ScrollViewTest, PagingSnapsToTheNearestPageOrTheNextOnAFlick) {
    scroll->setPagingEnabled(true);
    struct Case {
        const char* name;
        Point start;
        Point velocity;
        double page;
    } cases[] = {
        {"less than half: back", {100, 0}, {0, 0}, 0},
        {"more than half: on", {200, 0}, {0, 0}, 320},
        {"flick forward", {340, 0}, {500, 0}, 640},
        {"flick back", {700, 0}, {-500, 0}, 640},
        {"past the end", {1000, 0}, {500, 0}, 960},
    };
    for (const auto& c : cases) {
        driver->drag(*scroll, {c.start}, c.velocity);
        EXPECT_EQ(scroll->contentOffset().x, c.page) << c.name;
    }
}

TEST_F(ScrollViewTest, AnimatedOffsetsEndTheirAnimationOnTheClock) {
    scroll->setContentOffset({320, 0}, true);
    EXPECT_EQ(scroll->contentOffset(), (Point{320, 0})) << "at once";
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"scroll 320,0"}));
    driver->advance(0.29);
    EXPECT_EQ(recorder->calls.size(), 1u);
    driver->advance(0.02);
    EXPECT_EQ(recorder->calls.back(), "end-animation");
    EXPECT_TRUE(AnimationLog::lastAnimated("ScrollView.setContentOffset"));
    scroll->setContentOffset({0, 0}, false);
    EXPECT_FALSE(AnimationLog::lastAnimated("ScrollView.setContentOffset"));
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesTheLeastAndHonoursInsets) {
    auto form = std::make_shared<ScrollView>(Rect(0, 0, 320, 300));
    form->setContentSize({320, 800});
    window->addSubview(form);
    form->scrollRectToVisible(Rect(0, 500, 320, 40), false);
    EXPECT_EQ(form->contentOffset().y, 240);
    form->scrollRectToVisible(Rect(0, 260, 320, 40), false);
    EXPECT_EQ(form->contentOffset().y, 240) << "already visible";
    form->setContentInset({0, 0, 216, 0});
    form->scrollRectToVisible(Rect(0, 760, 320, 40), false);
    EXPECT_EQ(form->contentOffset().y, 500);
    EXPECT_EQ(form->maximumContentOffset().y, 716);
    // Subviews move with the offset: content at y 520 is at 20 in the scroll view's frame.
    auto row = std::make_shared<View>(Rect(0, 520, 320, 40));
    form->addSubview(row);
    EXPECT_EQ(row->convertPoint({0, 0}, nullptr), (Point{0, 20}));
}

}  // namespace
}  // namespace kit
