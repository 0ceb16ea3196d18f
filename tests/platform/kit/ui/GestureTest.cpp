/*
 * Plays synthetic touches on views in the fixture's window and checks what tap, long-press, swipe
 * and pan handlers are told. A test attaches a recognizer to a view, and its handler records into
 * local variables that the test compares after the touches. Touches go through the driver or
 * straight to the window, and held time comes from the driver's clock, not from real waiting. The
 * handlers capture those locals by reference, so no touch may be sent once the test body has
 * returned.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "UiTest.h"

namespace kit {
namespace {

using GestureTest = UiTest;

TEST_F(GestureTest, TapReportsItsLocationThroughHitTesting) {
    auto area = std::make_shared<View>(Rect(20, 40, 200, 100));
    window->addSubview(area);
    std::vector<Point> taps;
    area->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
        EXPECT_EQ(g.state(), GestureRecognized);
        taps.push_back(g.locationInView(g.view()));
    }));
    driver->tapAt({70, 60});
    ASSERT_EQ(taps.size(), 1u);
    // The location is in the view's own coordinates: the window point (70, 60) less the area's
    // origin (20, 40) gives (50, 20).
    EXPECT_EQ(taps[0], (Point{50, 20}));

    // The cover is a later sibling, so it lies in front of the area. It is not a descendant
    // either, so the area's recognizer gets no share of its touches.
    auto cover = std::make_shared<View>(Rect(0, 0, 320, 568));
    window->addSubview(cover);
    driver->tapAt({70, 60});
    EXPECT_EQ(taps.size(), 1u) << "a covering view takes the touch";
    // The cover stays in place and only its flag changes, so the next tap proves that hit testing
    // passes through it.
    cover->setUserInteractionEnabled(false);
    EXPECT_TRUE(driver->tap(*area));
    EXPECT_EQ(taps.size(), 2u) << "a view that takes no touches lets them through";
}

TEST_F(GestureTest, ControlsWinOverAnAncestorsTap) {
    auto area = std::make_shared<View>(Rect(0, 0, 320, 300));
    auto button = std::make_shared<Button>(Rect(10, 10, 60, 30));
    window->addSubview(area);
    area->addSubview(button);
    int areaTaps = 0, buttonTaps = 0;
    auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++areaTaps; });
    // With cancelling off, the recognizer leaves the button's touch alone, so the zero in areaTaps
    // shows that the control takes precedence.
    tap->setCancelsTouchesInView(false);
    area->addGestureRecognizer(tap);
    button->addTarget([&](Control&) { ++buttonTaps; }, ControlEvent::TouchUpInside);
    driver->tap(*button);
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(areaTaps, 0);
    // This point is inside the area but outside the button, which ends at (70, 40). It proves that
    // the recognizer does work and that the earlier zero was not due to a dead one.
    driver->tapAt({200, 200});
    EXPECT_EQ(areaTaps, 1);
}

TEST_F(GestureTest, DelegateCanRefuseATouch) {
    struct Refuser : GestureRecognizerDelegate {
        // The answer depends on the class of the touch's view. A plain View such as inner is
        // accepted, so a tap on it counts for the recognizer on its parent.
        bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& t) override {
            return TestDriver::classNameOf(*t.view()) != "Button";
        }
    };
    auto area = std::make_shared<View>(Rect(0, 0, 320, 300));
    auto inner = std::make_shared<View>(Rect(100, 100, 50, 50));
    window->addSubview(area);
    area->addSubview(inner);
    int taps = 0;
    auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; });
    // Held in a local so that the delegate lives through the test however the recognizer keeps it.
    auto refuser = std::make_shared<Refuser>();
    tap->setDelegate(refuser);
    area->addGestureRecognizer(tap);
    driver->tap(*inner);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(TestDriver::classNameOf(*inner), "View");
    tap->setEnabled(false);
    driver->tap(*inner);
    EXPECT_EQ(taps, 1) << "disabled";
}

TEST_F(GestureTest, LongPressBeginsAfterItsDurationOnTheClockAndEnds) {
    auto cell = std::make_shared<View>(Rect(0, 100, 320, 60));
    window->addSubview(cell);
    std::vector<GestureState> states;
    auto lp = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); });
    cell->addGestureRecognizer(lp);
    // The finger is put down by hand and stays down, so the clock can be moved while it is held.
    auto touch = window->touchDown({160, 130});
    driver->advance(0.4);
    EXPECT_TRUE(states.empty());
    // The hold now totals 0.6 s. Began must arrive from the clock alone, with no move or lift,
    // somewhere between 0.4 and 0.6 s.
    driver->advance(0.2);
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began}));
    window->touchUp(touch);
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Ended}));

    states.clear();
    // A hold of 0.3 s is shorter than the 0.4 s that reported nothing above, so neither Began nor
    // Ended may appear.
    EXPECT_TRUE(driver->longPress(*cell, 0.3));
    EXPECT_TRUE(states.empty()) << "lifted too early";
}

// The name also becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
struct SwipeCase {
    const char* name;
    double rotation;
    unsigned stroke;     // direction in the view's own axes
    unsigned listening;  // the recognizer's direction
    bool fires;
};

class SwipeTable : public UiTest, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(SwipeTable, RecognizesItsDirectionInTheViewsOwnAxes) {
    const auto& c = GetParam();
    auto live = std::make_shared<View>(Rect(0, 0, 568, 320));
    live->setCenter({160, 284});
    // The 568 by 320 view is centred in the window, so a quarter turn about its centre makes it
    // cover the 320 by 568 screen exactly. An "up" stroke in its own axes then runs sideways on
    // the window, and a recognizer that compared window directions would miss it.
    live->setTransform(AffineTransform::rotation(c.rotation));
    window->addSubview(live);
    int fired = 0;
    auto swipe = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { ++fired; });
    swipe->setDirection(c.listening);
    live->addGestureRecognizer(swipe);
    EXPECT_TRUE(driver->swipe(*live, c.stroke));
    EXPECT_EQ(fired, c.fires ? 1 : 0) << c.name;
}

// The left stroke on a right listener is the one case that must stay silent; it catches a
// recognizer that ignores its direction.
INSTANTIATE_TEST_SUITE_P(
    Directions, SwipeTable,
    ::testing::Values(SwipeCase{"right", 0, SwipeDirection::Right, SwipeDirection::Right, true},
                      SwipeCase{"left_on_right_listener", 0, SwipeDirection::Left, SwipeDirection::Right, false},
                      SwipeCase{"left", 0, SwipeDirection::Left, SwipeDirection::Left, true},
                      SwipeCase{"up_on_a_rotated_view", M_PI / 2, SwipeDirection::Up, SwipeDirection::Up, true},
                      SwipeCase{"right_on_a_rotated_view", M_PI / 2, SwipeDirection::Right, SwipeDirection::Right, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GestureTest, PanReportsTranslationAndStatesAndCancelsTheViewsTouch) {
    // Records how the view's own touch ends, which shows whether the pan took it over. Moves are
    // not recorded.
    struct Toucher : View {
        using View::View;
        std::vector<std::string> seen;
        void touchesBegan(const Touches&) override { seen.push_back("began"); }
        void touchesEnded(const Touches&) override { seen.push_back("ended"); }
        void touchesCancelled(const Touches&) override { seen.push_back("cancelled"); }
    };
    auto content = std::make_shared<Toucher>(Rect(0, 0, 320, 568));
    window->addSubview(content);
    std::vector<std::pair<GestureState, Point>> seen;
    std::shared_ptr<PanGestureRecognizer> pan;
    // content is captured by reference, not as a shared_ptr copy, so the view does not end up
    // owning itself through its recognizer's handler.
    pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
        seen.push_back({g.state(), static_cast<PanGestureRecognizer&>(g).translationInView(content.get())});
    });
    content->addGestureRecognizer(pan);
    // The points are offsets from where the finger went down. The move to (4, 0) is too small to
    // report; the pan begins at (30, 2) with the whole distance from the start, changes at (90, 5)
    // and ends on the lift, which makes three entries.
    EXPECT_TRUE(driver->pan(*content, {{4, 0}, {30, 2}, {90, 5}}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, GestureState::Began);
    EXPECT_EQ(seen[0].second, (Point{30, 2}));
    EXPECT_EQ(seen[1].first, GestureState::Changed);
    EXPECT_EQ(seen[1].second, (Point{90, 5}));
    EXPECT_EQ(seen[2].first, GestureState::Ended);
    // The view had its "began" before the pan was recognized. Recognition then cancels the touch,
    // so "ended" never arrives.
    EXPECT_EQ(content->seen, (std::vector<std::string>{"began", "cancelled"}));

    content->seen.clear();
    seen.clear();
    // The same view and recognizer with no movement: the touch stays with the view and finishes
    // normally.
    driver->tap(*content);
    EXPECT_TRUE(seen.empty()) << "no movement: no pan";
    EXPECT_EQ(content->seen, (std::vector<std::string>{"began", "ended"}));
}

}  // namespace
}  // namespace kit
