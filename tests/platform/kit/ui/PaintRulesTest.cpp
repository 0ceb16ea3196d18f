// What the renderer paints for the view properties that combine down the
// tree (clipping, rounded corners, hiding, alpha, rotation, borders), the
// background image a button shows in each state, and a scroll view that may
// not scroll.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/ScrollView.h"
#include "UiTest.h"

namespace kit {
namespace {

// Expected colours are opaque, since the window under them is opaque white. A half-transparent
// view therefore shows up as a lighter colour at alpha 255, not as a lower alpha.
const Rgba8 kWhite{255, 255, 255, 255};
const Rgba8 kRed{255, 0, 0, 255};

// A point in window coordinates. The scene is rendered at scale 1, so {15, 15} is also the pixel
// in column 15, row 15.
struct Probe {
    Point at;
    Rgba8 expected;
};

// The scene is kept as a function because the table is filled before a fixture, and so a window,
// exists. The probes are read after build has run and the window has been rendered.
struct PaintRow {
    const char* name;
    std::function<void(View& root)> build;  // adds views to a white 40x40 window
    std::vector<Probe> probes;
};

// The frame is in the coordinates of the parent the box is later added to. A box at 0,0 inside a
// parent at 5,5 starts at 5,5 in the window, where the probes look.
std::shared_ptr<View> box(const Rect& frame, Color colour) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(colour);
    return v;
}

class PaintRules : public UiTest, public ::testing::WithParamInterface<PaintRow> {};

TEST_P(PaintRules, PaintsWhatThePropertiesSay) {
    const auto& row = GetParam();
    window->setFrame(Rect(0, 0, 40, 40));
    // White has to be set before the probes mean anything: a probe that expects kWhite says that
    // nothing was painted over the window there.
    window->setBackgroundColor(Color::white());
    row.build(*window);
    auto img = Renderer::render(*window, 1);
    ASSERT_TRUE(img);
    for (const auto& p : row.probes) {
        const Rgba8 got = img->pixel(int(p.at.x), int(p.at.y));
        // Takes the worst of the four channel differences, so one wrong channel fails the probe.
        // The tolerance of 3 leaves room for rounding: black at alpha 0.5 over white is 127.5, and
        // at 0.25 it is 191.25, neither of which a byte can hold.
        const int d = std::max({std::abs(got.r - p.expected.r), std::abs(got.g - p.expected.g),
                                std::abs(got.b - p.expected.b), std::abs(got.a - p.expected.a)});
        EXPECT_LE(d, 3) << "at " << p.at.x << "," << p.at.y << " got " << int(got.r) << "," << int(got.g) << ","
                        << int(got.b) << "," << int(got.a);
    }
}

// The last argument turns a row's name into the test's name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaintRules,
    ::testing::Values(
        PaintRow{"clipping_parent_cuts_a_child_that_sticks_out",
                 [](View& root) {
                     auto parent = box(Rect(0, 0, 20, 20), Color::clear());
                     parent->setClipsToBounds(true);
                     // The child covers 10 to 30 on both axes and the parent ends at 20. Probe
                     // 15,15 lies in both, while 25,25 lies in the child alone and must stay
                     // white.
                     parent->addSubview(box(Rect(10, 10, 20, 20), Color::red()));
                     root.addSubview(parent);
                 },
                 {{{15, 15}, kRed}, {{25, 25}, kWhite}}},
        PaintRow{"a_parent_that_does_not_clip_shows_it",
                 [](View& root) {
                     auto parent = box(Rect(0, 0, 20, 20), Color::clear());
                     // Same geometry as the clipped case but without setClipsToBounds, so 25,25
                     // now shows the child. The pair proves that clipping comes from the flag and
                     // is off by default.
                     parent->addSubview(box(Rect(10, 10, 20, 20), Color::red()));
                     root.addSubview(parent);
                 },
                 {{{15, 15}, kRed}, {{25, 25}, kRed}}},
        PaintRow{"rounded_clipping_cuts_the_childs_corner",
                 [](View& root) {
                     auto parent = box(Rect(5, 5, 30, 30), Color::clear());
                     parent->setClipsToBounds(true);
                     // The parent covers 5 to 35, so its top left arc is centred on 15,15. The
                     // middle of pixel 6,6 is about 12 away from there, outside the radius of 10,
                     // and so is cut. Pixel 20,6 is just as near the top edge but on its straight
                     // part, so it stays red.
                     parent->layer().setCornerRadius(10);
                     parent->addSubview(box(Rect(0, 0, 30, 30), Color::red()));
                     root.addSubview(parent);
                 },
                 {{{6, 6}, kWhite}, {{33, 33}, kWhite}, {{20, 20}, kRed}, {{20, 6}, kRed}}},
        PaintRow{"a_hidden_parent_hides_its_children",
                 [](View& root) {
                     auto parent = box(Rect(0, 0, 40, 40), Color::clear());
                     parent->addSubview(box(Rect(0, 0, 40, 40), Color::red()));
                     // The child itself is not hidden and the parent is clear, so a white pixel
                     // can only come from hiding being applied to the whole subtree.
                     parent->setHidden(true);
                     root.addSubview(parent);
                 },
                 {{{20, 20}, kWhite}}},
        PaintRow{"alpha_multiplies_down_the_tree",
                 [](View& root) {
                     auto parent = box(Rect(0, 0, 40, 40), Color::clear());
                     parent->setAlpha(0.5);
                     auto child = box(Rect(0, 0, 40, 40), Color::black());
                     // 0.5 times 0.5 leaves the black at 0.25, so white keeps three quarters of
                     // its value: 255 * 0.75 is about 191. Were one of the alphas dropped, the
                     // pixel would be near 128.
                     child->setAlpha(0.5);
                     parent->addSubview(child);
                     root.addSubview(parent);
                 },
                 {{{20, 20}, Rgba8{191, 191, 191, 255}}}},
        PaintRow{"a_parents_alpha_applies_to_the_group_not_to_each_overlap",
                 [](View& root) {
                     // Two opaque children on top of each other under a half-transparent parent
                     // show as one half-transparent layer, not darker where they overlap.
                     auto parent = box(Rect(0, 0, 40, 40), Color::clear());
                     parent->setAlpha(0.5);
                     parent->addSubview(box(Rect(0, 0, 30, 40), Color::black()));
                     // The children overlap from x 10 to 30. At 20,20 an alpha applied to them one
                     // by one would darken twice, to about 64; the expected 128 equals that at
                     // 5,20, where there is one child.
                     parent->addSubview(box(Rect(10, 0, 30, 40), Color::black()));
                     root.addSubview(parent);
                 },
                 {{{5, 20}, Rgba8{128, 128, 128, 255}}, {{20, 20}, Rgba8{128, 128, 128, 255}}}},
        PaintRow{"rotated_by_pi_2_paints_across",
                 [](View& root) {
                     auto bar = box(Rect(0, 0, 30, 6), Color::red());
                     bar->setCenter({20, 20});
                     // The turn is about the centre. Unrotated, the bar would cover x 5 to 35 and
                     // y 17 to 23; after a quarter turn these ranges swap, so 20,8 is red and 8,20
                     // is white.
                     bar->setTransform(AffineTransform::rotation(M_PI / 2));
                     root.addSubview(bar);
                 },
                 {{{20, 8}, kRed}, {{20, 32}, kRed}, {{8, 20}, kWhite}, {{32, 20}, kWhite}}},
        PaintRow{"a_border_is_drawn_over_the_background_and_the_children",
                 [](View& root) {
                     auto v = box(Rect(5, 5, 30, 30), Color::blue());
                     v->layer().setBorderWidth(3);
                     v->layer().setBorderColor(Color::red());
                     // The child fills its parent's bounds, so it also lies under the 3 point
                     // border. Red at 6,20 and 20,33 shows that the border is painted after the
                     // children, and green at 20,20 that it stays at the edge.
                     v->addSubview(box(Rect(0, 0, 30, 30), Color::green()));
                     root.addSubview(v);
                 },
                 {{{6, 20}, kRed}, {{20, 33}, kRed}, {{20, 20}, Rgba8{0, 255, 0, 255}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The three flags may be combined; shown is the name of the image the button should pick for the
// combination.
struct BackgroundRow {
    const char* name;
    bool highlighted, selected, disabled;
    const char* shown;
};

class ButtonBackgroundTable : public UiTest, public ::testing::WithParamInterface<BackgroundRow> {};

TEST_P(ButtonBackgroundTable, ShowsTheBackgroundOfItsStateOrElseNormal) {
    const auto& row = GetParam();
    auto b = std::make_shared<Button>(Rect(10, 10, 120, 40));
    b->setBackgroundImage(Image::named("btn_orange_normal"), ControlState::Normal);
    b->setBackgroundImage(Image::named("btn_orange_pressed"), ControlState::Highlighted);
    // Images are given for three single states. Disabled has none, and neither has selected
    // together with highlighted, so both fall back to Normal; the pair does not borrow the image
    // of either of its parts.
    b->setBackgroundImage(Image::named("btn_register_normal"), ControlState::Selected);
    b->setHighlighted(row.highlighted);
    b->setSelected(row.selected);
    b->setEnabled(!row.disabled);
    window->addSubview(b);
    window->layoutIfNeeded();
    // Stops here if no image was found, because the next line dereferences it.
    ASSERT_TRUE(b->currentBackgroundImage());
    EXPECT_EQ(b->currentBackgroundImage()->name(), row.shown);
}

INSTANTIATE_TEST_SUITE_P(
    States, ButtonBackgroundTable,
    ::testing::Values(BackgroundRow{"normal", false, false, false, "btn_orange_normal"},
                      BackgroundRow{"highlighted", true, false, false, "btn_orange_pressed"},
                      BackgroundRow{"selected", false, true, false, "btn_register_normal"},
                      BackgroundRow{"disabled_has_none_of_its_own", false, false, true, "btn_orange_normal"},
                      BackgroundRow{"selected_and_highlighted_has_none_of_its_own", true, true, false,
                                    "btn_orange_normal"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both callbacks share one counter, so a count of 0 means that neither a drag start nor a scroll
// was reported.
struct ScrollRecorder : ScrollViewDelegate {
    int calls = 0;
    void scrollViewDidScroll(ScrollView&) override { ++calls; }
    void scrollViewWillBeginDragging(ScrollView&) override { ++calls; }
};

using ScrollEnabledTest = UiTest;

TEST_F(ScrollEnabledTest, AScrollViewThatMayNotScrollIgnoresADrag) {
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 100, 100));
    // Content of 400 in a view of 100 leaves 300 to scroll, so an offset that stays at 0 is due to
    // the disabled flag and not to a lack of content.
    scroll->setContentSize({100, 400});
    auto recorder = std::make_shared<ScrollRecorder>();
    scroll->setDelegate(recorder);
    window->addSubview(scroll);
    scroll->setScrollEnabled(false);
    driver->flick(*scroll, {0, -120}, 0.05);
    // Runs the clock on after the flick, so that movement continuing after the finger lifts would
    // show up too.
    driver->advance(2);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(recorder->calls, 0);
    // Code may still move it.
    scroll->setContentOffset({0, 80});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 80}));
    scroll->setScrollEnabled(true);
    // Dragging up by 40 adds 40 to the offset: 80 becomes 120, well below the limit of 300. This
    // shows that the same view scrolls once it is enabled.
    driver->drag(*scroll, {0, -40});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 120}));
    EXPECT_GT(recorder->calls, 0);
}

}  // namespace
}  // namespace kit
