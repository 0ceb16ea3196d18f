/*
 * Checks buttons, switches and segmented controls by what they report, by their frames and by the
 * pixels they leave in a screenshot. Touches go in through the driver or straight into the window,
 * and handlers added with addTarget collect what comes out. The drawing tests take screenshots at
 * scale 2, so a position in points is doubled to find its pixel. Those tests run many rows in one
 * window and remove their views after each row, because a view left behind would show up in the
 * next picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/SegmentedControl.h"
#include "platform/kit/ui/Switch.h"
#include "UiTest.h"

namespace kit {
namespace {

using ControlTest = UiTest;
using namespace ControlState;

// One combination of button states with the title, colour and picture that should result.
struct StateRow {
    const char* name;
    bool highlighted, selected, disabled;
    bool explicitSelectedHighlighted;  // the button also has values for selected|highlighted
    const char* title;
    Color color;
    const char* image;
};

// Joins the shared fixture with the table's rows, so each row runs as a test of its own.
class ButtonStateTable : public UiTest, public ::testing::WithParamInterface<StateRow> {};

// A button's values belong to an exact combination of states. Selected and highlighted together
// shows "N", neither "S" nor "H", unless that combination was given values itself.
TEST_P(ButtonStateTable, ShowsTheValuesOfItsStateOrElseNormal) {
    const auto& row = GetParam();
    auto b = std::make_shared<Button>(Rect(10, 10, 120, 40));
    b->setTitle("N", Normal);
    b->setTitle("H", Highlighted);
    b->setTitle("S", Selected);
    b->setTitle("D", Disabled);
    b->setTitleColor(Color::white(), Normal);
    b->setTitleColor(Color::gray(), Highlighted);
    b->setTitleColor(Color::orange(), Selected);
    b->setTitleColor(Color::lightGray(), Disabled);
    // No picture is set for Disabled, so the disabled row expects the title "D" in light grey
    // beside the normal ico_arrow: title, colour and picture each fall back on their own.
    b->setImage(Image::named("ico_arrow"), Normal);
    b->setImage(Image::named("ico_arrow_up"), Highlighted);
    b->setImage(Image::named("ico_arrow_down"), Selected);
    // This is all that separates the last row from the plain selected and highlighted one: the
    // same states give "SH" here and "N" there.
    if (row.explicitSelectedHighlighted) {
        b->setTitle("SH", Selected | Highlighted);
        b->setTitleColor(Color::red(), Selected | Highlighted);
        b->setImage(Image::named("ico_lock"), Selected | Highlighted);
    }
    b->setHighlighted(row.highlighted);
    b->setSelected(row.selected);
    b->setEnabled(!row.disabled);
    window->addSubview(b);
    window->layoutIfNeeded();

    EXPECT_EQ(b->currentTitle(), row.title);
    EXPECT_EQ(b->currentTitleColor(), row.color);
    // Stops the test before the name of a missing picture is read.
    ASSERT_TRUE(b->currentImage());
    EXPECT_EQ(b->currentImage()->name(), row.image);
    // What is on screen follows: the title label and the image view show the same.
    EXPECT_EQ(b->titleLabel()->text(), row.title);
    EXPECT_EQ(b->titleLabel()->textColor(), row.color);
    EXPECT_EQ(b->imageView()->image()->name(), row.image);
}

// The last argument names each test after its row. GoogleTest accepts only letters, digits and
// underscores there, and each name must be unique, so new rows have to keep to that.
INSTANTIATE_TEST_SUITE_P(
    Combinations, ButtonStateTable,
    ::testing::Values(
        StateRow{"normal", false, false, false, false, "N", Color::white(), "ico_arrow"},
        StateRow{"highlighted", true, false, false, false, "H", Color::gray(), "ico_arrow_up"},
        StateRow{"selected", false, true, false, false, "S", Color::orange(), "ico_arrow_down"},
        StateRow{"disabled", false, false, true, false, "D", Color::lightGray(), "ico_arrow"},
        // Combined states with nothing of their own fall back to normal, as on the phone.
        StateRow{"selected_highlighted", true, true, false, false, "N", Color::white(), "ico_arrow"},
        StateRow{"selected_disabled", false, true, true, false, "N", Color::white(), "ico_arrow"},
        StateRow{"highlighted_disabled", true, false, true, false, "N", Color::white(), "ico_arrow"},
        StateRow{"all_three", true, true, true, false, "N", Color::white(), "ico_arrow"},
        StateRow{"selected_highlighted_explicit", true, true, false, true, "SH", Color::red(), "ico_lock"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlTest, ButtonLaysOutImageAndTitleWithTheirInsets) {
    auto b = std::make_shared<Button>(Rect(0, 0, 200, 40));
    b->setTitle("名称", Normal);
    b->titleLabel()->setFont(Font::system(18));
    // 40 pixels at scale 2 make 20 points, the size expected below.
    b->setImage(Image::create(40, 40, 2), Normal);
    window->addSubview(b);
    window->layoutIfNeeded();
    const Rect img = b->imageView()->frame();
    const Rect title = b->titleLabel()->frame();
    EXPECT_EQ(img.size, (Size{20, 20}));
    // Picture and title are centred as one group: half of what the two widths leave free of the
    // 200 points lies to the left of the picture.
    EXPECT_NEAR(img.minX(), (200 - img.width() - title.width()) / 2, 1e-9) << "centred together";
    EXPECT_NEAR(img.midY(), 20, 1e-9);
    EXPECT_EQ(title.minX(), img.maxX()) << "the title follows the image";

    // Image after the title, as the live view lays its name button out: image left = title width.
    const double w = Font::system(18).measure("名称").width;
    // An inset on the left alone moves centred content by half its value. A title 36 points wide
    // would move the picture 18 to the right, and the -16 below moves the title 8 to the left.
    b->setImageEdgeInsets({0, w, 0, 0});
    b->setTitleEdgeInsets({0, -16, 0, 0});
    // The frames read next are those of the new insets only after another layout.
    b->layoutIfNeeded();
    EXPECT_NEAR(b->imageView()->frame().minX(), img.minX() + w / 2, 1e-9);
    EXPECT_NEAR(b->titleLabel()->frame().minX(), title.minX() - 8, 1e-9);
}

TEST_F(ControlTest, APictureLargerThanItsButtonShrinksToFitItKeepingItsShape) {
    // What shows of a button is what answers a tap: its picture stays inside it.
    struct Case {
        // The scale is the smaller of the two ratios and is never above 1. 80 x 40 is halved to 40
        // x 20, 30 x 90 is scaled by 40/90 to about 13.3 x 40, and 20 x 20 stays as it is.
        int w, h;      // the picture, in points
        Size shown;    // what it is drawn as in a 40 x 40 button
    } cases[] = {
        {60, 60, {40, 40}}, {80, 40, {40, 20}}, {30, 90, {40.0 / 3, 40}}, {20, 20, {20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Image::Bytes red(size_t(c.w) * size_t(c.h) * 4);
        // Four bytes a pixel: the first, red, and the fourth, alpha, are set to full, while green
        // and blue stay 0.
        for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
        auto b = std::make_shared<Button>(ButtonType::Custom, Rect(100, 100, 40, 40));
        b->setImage(Image::fromPixels(red, c.w, c.h), Normal);
        window->addSubview(b);
        const auto shot = driver->screenshot(2);
        // The red pixels' reach, in points.
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
        // The box starts inside out, with huge minimums and maximums of -1, so the first red pixel
        // sets all four sides. If none is found x1 stays -1 and the assertion below stops the row.
        for (int y = 0; y < shot->pixelHeight(); ++y)
            for (int x = 0; x < shot->pixelWidth(); ++x) {
                const Rgba8 p = shot->pixel(x, y);
                // Blended edge pixels may miss these limits, which is one reason the sizes below
                // are allowed to be a point off.
                if (p.r > 200 && p.g < 60 && p.b < 60)
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        ASSERT_GE(x1, 0) << "the picture shows";
        // x1 and y1 are the last red pixels themselves, hence the + 1. A picture filling the
        // button covers pixels 200 to 279, which gives 100 for the left edge and (279 + 1 - 200) /
        // 2 = 40 for the width.
        const Rect reach(x0 / 2.0, y0 / 2.0, (x1 + 1 - x0) / 2.0, (y1 + 1 - y0) / 2.0);
        EXPECT_TRUE(b->frame().contains(reach)) << "reaches " << reach.minX() << "," << reach.minY() << " "
                                                << reach.width() << "x" << reach.height();
        EXPECT_NEAR(reach.width(), c.shown.width, 1);
        EXPECT_NEAR(reach.height(), c.shown.height, 1);
        EXPECT_NEAR(reach.midX(), b->frame().midX(), 0.5) << "centred";
        EXPECT_NEAR(reach.midY(), b->frame().midY(), 0.5);
        // The next row looks for red in the whole window, so this button must be gone by then.
        b->removeFromSuperview();
    }
}

TEST_F(ControlTest, TargetActionFollowsTheTouch) {
    auto b = std::make_shared<Button>(Rect(100, 100, 80, 40));
    window->addSubview(b);
    std::vector<std::string> events;
    // Makes a handler that adds the given name to events. The name is captured by value because
    // the parameter is gone once log returns.
    auto log = [&](const char* name) { return [&events, name](Control&) { events.push_back(name); }; };
    b->addTarget(log("down"), ControlEvent::TouchDown);
    b->addTarget(log("up-inside"), ControlEvent::TouchUpInside);
    b->addTarget(log("up-outside"), ControlEvent::TouchUpOutside);
    b->addTarget(log("exit"), ControlEvent::TouchDragExit);
    b->addTarget(log("cancel"), ControlEvent::TouchCancel);

    ASSERT_TRUE(driver->tap(*b));
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up-inside"}));
    EXPECT_FALSE(b->isHighlighted());

    events.clear();
    // The middle of the button, which covers 100 to 180 across and 100 to 140 down. The touch is
    // driven by hand here so that the highlight can be read between its steps.
    auto touch = window->touchDown({140, 120});
    EXPECT_TRUE(b->isHighlighted());
    // The button ends at y 140, so this is 160 points below it. Leaving takes the highlight away
    // and sends the exit event, and the release then counts as outside.
    window->touchMove(touch, {140, 300});  // far beyond the 70-point slop
    EXPECT_FALSE(b->isHighlighted());
    window->touchUp(touch);
    EXPECT_EQ(events, (std::vector<std::string>{"down", "exit", "up-outside"}));

    events.clear();
    auto lp = std::make_shared<LongPressGestureRecognizer>();
    b->addGestureRecognizer(lp);
    // The control sees the touch begin before the gesture is recognized, so "down" comes first.
    // After "cancel" there is no up event of either kind.
    EXPECT_TRUE(driver->longPress(*b, 1.0));
    EXPECT_EQ(events, (std::vector<std::string>{"down", "cancel"})) << "a recognized gesture cancels the control's touch";
    // Removed so that the gesture plays no part in the taps that follow.
    b->removeGestureRecognizer(lp.get());

    events.clear();
    b->setEnabled(false);
    EXPECT_TRUE(driver->tap(*b)) << "a disabled button still takes the touch...";
    EXPECT_TRUE(events.empty()) << "...and does nothing with it";

    b->setEnabled(true);
    b->removeActions(ControlEvent::TouchDown);
    EXPECT_EQ(b->actionCount(ControlEvent::TouchDown), 0u);
    // Five handlers were added and the touch-down one was removed, so asking for the whole mask
    // counts the other four.
    EXPECT_EQ(b->actionCount(ControlEvent::AllTouchEvents), 4u);
}

TEST_F(ControlTest, SwitchFlipsOnTapOnlyAndKeepsItsSize) {
    auto s = std::make_shared<Switch>(Rect(200, 10, 100, 100));
    // The 100 x 100 asked for is ignored: only the origin is kept, and the size is always 51 x 31.
    EXPECT_EQ(s->frame(), Rect(200, 10, 51, 31));
    window->addSubview(s);
    int changes = 0;
    s->addTarget([&](Control&) { ++changes; }, ControlEvent::ValueChanged);
    EXPECT_FALSE(s->isOn());
    s->setOn(true, true);
    EXPECT_EQ(changes, 0) << "from code: no event";
    EXPECT_TRUE(AnimationLog::lastAnimated("Switch.setOn"));
    // The switch was turned on from code just before, so the tap turns it off, and this is the one
    // change that is reported.
    driver->tap(*s);
    EXPECT_FALSE(s->isOn());
    EXPECT_EQ(changes, 1);
}

TEST_F(ControlTest, SegmentedControlSelectsTheTappedSegment) {
    auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"云台", "预置", "画质"}, Rect(10, 300, 300, 30));
    window->addSubview(seg);
    std::vector<int> picked;
    // The handler receives the base type. The cast holds because it is added to seg and to nothing
    // else.
    seg->addTarget([&](Control& c) { picked.push_back(static_cast<SegmentedControl&>(c).selectedSegmentIndex()); },
                   ControlEvent::ValueChanged);
    seg->setSelectedSegmentIndex(0);
    EXPECT_TRUE(picked.empty());
    // Three segments share 300 points starting at x 10, so they begin at 10, 110 and 210. A tap at
    // 260 falls in index 2 and one at 150 in index 1; three taps give two events.
    driver->tapAt({260, 315});
    driver->tapAt({260, 315});
    driver->tapAt({150, 315});
    EXPECT_EQ(picked, (std::vector<int>{2, 1})) << "tapping the selected segment again changes nothing";
    // The driver finds the control by its titles joined with a bar.
    EXPECT_EQ(driver->findByText("云台|预置|画质"), seg);
}

TEST_F(ControlTest, DisabledButtonDrawsItsPicturesLighterUnlessItHasItsOwn) {
    // A disabled form button must not look like one that can be tapped (the nick-name form's
    // confirm button starts disabled on a white form).
    struct Case {
        const char* name;
        // Lighter is expected in one combination only: disabled, adjusting and without a picture
        // of its own for that state.
        bool enabled, adjusts, ownDisabledPicture;
        bool lighter;
    } cases[] = {
        {"enabled", true, true, false, false},
        {"disabled", false, true, false, true},
        {"disabled, not adjusting", false, false, false, false},
        {"disabled with its own picture", false, true, true, false},
    };
    // What a person sees: the background beside the picture, and the picture's darkest point
    // (the lock is grey on orange), in a screenshot at twice the points.
    struct Look {
        double background, image;
    };
    // Samples a screenshot at two places: one pixel at (60, 120), well left of the centred lock,
    // and the darkest pixel in the 20 x 20 points around the button's centre. Taking the darkest
    // spares the test from knowing the lock's exact outline.
    auto look = [&] {
        const auto shot = driver->screenshot(2);
        auto luminance = [&](int x, int y) {
            const Rgba8 p = shot->pixel(x, y);
            return Color::rgb255(p.r, p.g, p.b).luminance();
        };
        double darkest = 1;
        for (int y = 2 * 110; y < 2 * 130; ++y)
            for (int x = 2 * 150; x < 2 * 170; ++x) darkest = std::min(darkest, luminance(x, y));
        return Look{luminance(2 * 60, 2 * 120), darkest};
    };
    auto makeButton = [&] {
        auto b = std::make_shared<Button>(Rect(0, 100, 320, 40));
        b->setBackgroundImage(Image::named("btn_orange_normal"), Normal);
        b->setImage(Image::named("ico_lock"), Normal);
        window->addSubview(b);
        return b;
    };
    // An enabled button, measured in the same window, is the standard for all rows, so no fixed
    // brightness has to be written down. It is removed before the rows put theirs in the same
    // place.
    auto reference = makeButton();
    const Look enabled = look();
    reference->removeFromSuperview();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = makeButton();
        // The very same pictures are set for Disabled. Having them set explicitly is what must
        // stop the lightening, even though adjusting is on.
        if (c.ownDisabledPicture) {
            b->setBackgroundImage(Image::named("btn_orange_normal"), Disabled);
            b->setImage(Image::named("ico_lock"), Disabled);
        }
        b->setAdjustsImageWhenDisabled(c.adjusts);
        b->setEnabled(c.enabled);
        const Look now = look();
        if (c.lighter) {
            // The margins for lighter are well above the 0.01 allowed for unchanged, so a result
            // between the two fails either way.
            EXPECT_GT(now.background, enabled.background + 0.1);
            EXPECT_GT(now.image, enabled.image + 0.05);
        } else {
            EXPECT_NEAR(now.background, enabled.background, 0.01);
            EXPECT_NEAR(now.image, enabled.image, 0.01);
        }
        // Enabled again, it looks as it did.
        b->setEnabled(true);
        // Lightening must not stick to the button or its pictures once it is enabled again.
        const Look again = look();
        EXPECT_NEAR(again.background, enabled.background, 0.01);
        EXPECT_NEAR(again.image, enabled.image, 0.01);
        b->removeFromSuperview();
    }
}

TEST_F(ControlTest, SegmentedControlSelectedTitleContrastsWithItsFill) {
    // The selected segment is filled with the tint; its title must stand out from the fill for
    // light and dark tints alike (the PTZ page selector is tinted white on a dark panel).
    struct Case {
        const char* name;
        Color tint;
        Color panel;  // what is behind the control
    } cases[] = {
        {"white on dark", Color::white(), Color::hex(0x202020)},
        {"light grey", Color::hex(0xdddddd), Color::hex(0x202020)},
        {"yellow", Color::yellow(), Color::black()},
        {"system blue", Color::rgb255(0, 122, 255), Color::white()},
        {"mid grey", Color::hex(0x909090), Color::white()},
        {"dark blue", Color::hex(0x102060), Color::white()},
        {"black", Color::black(), Color::white()},
    };
    // The WCAG contrast ratio: lighter plus 0.05 over darker plus 0.05. Equal colours give 1, and
    // black with white gives 1.05 / 0.05 = 21. The order of the arguments does not matter.
    auto contrast = [](Rgba8 a, Rgba8 b) {
        const double la = Color::rgb255(a.r, a.g, a.b).luminance(), lb = Color::rgb255(b.r, b.g, b.b).luminance();
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = std::make_shared<View>(Rect(0, 280, 320, 80));
        panel->setBackgroundColor(c.panel);
        auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"角度", "缩放", "光圈"},
                                                      Rect(10, 20, 300, 30));
        seg->setTintColor(c.tint);
        panel->addSubview(seg);
        window->addSubview(panel);
        // A tap lands in the middle of the control, which selects index 1. The pixel area below is
        // that of this segment, so both checks have to hold first.
        ASSERT_TRUE(driver->tap(*seg)) << "the middle segment";
        ASSERT_EQ(seg->selectedSegmentIndex(), 1);
        auto shot = driver->screenshot(2);
        // Inside the selected segment: the fill is its most common colour, the title the pixels
        // farthest from it.
        const int x0 = 2 * 112, x1 = 2 * 208, y0 = 2 * 302, y1 = 2 * 328;
        std::map<uint32_t, int> counts;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgba8 p = shot->pixel(x, y);
                // Packs the colour into one number to serve as a map key: 16, 32, 96 becomes
                // 0x102060.
                ++counts[uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b];
            }
        auto fillKey = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                           return a.second < b.second;
                       })->first;
        // Takes the key apart again; the conversion to uint8_t keeps the lowest eight bits, so no
        // mask is needed.
        const Rgba8 fill{uint8_t(fillKey >> 16), uint8_t(fillKey >> 8), uint8_t(fillKey), 255};
        double best = 1;
        int strong = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const double k = contrast(shot->pixel(x, y), fill);
                best = std::max(best, k);
                // Adds 1 for each pixel with a contrast of 3 or more. The best value alone could
                // come from a single pixel, so the number is checked too.
                strong += k >= 3;
            }
        // Compares only which side of 0.5 the two brightnesses lie on, so small differences in the
        // drawn colour do not matter.
        EXPECT_EQ(Color::rgb255(fill.r, fill.g, fill.b).luminance() > 0.5, c.tint.luminance() > 0.5)
            << "the fill is the tint";
        // 3 is the least contrast for text of this size and weight to read.
        EXPECT_GE(best, 3) << "title against fill";
        EXPECT_GT(strong, 30) << "title strokes, not a stray pixel";
        panel->removeFromSuperview();
    }
}

}  // namespace
}  // namespace kit
