/*
 * Follows a progress overlay through showing, delayed hiding, fading and removal on the driver's
 * clock, and measures what it draws. Its fixture puts a button beneath the overlay, and counting
 * the button's taps tells whether touches are blocked. Hiding has two separate ends: the overlay
 * stops showing when its delay is over, and leaves its parent, if told to, when the fade is over.
 * The later tests check the box's geometry for different contents and the pixels of a dimmed
 * background. Loops remove their overlay after each case, so that the next one starts with none on
 * screen.
 */
#include <gtest/gtest.h>

#include "platform/kit/ui/ActivityIndicatorView.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "UiTest.h"

namespace kit {
namespace {

// The button lies inside screen, and overlays are added to screen after it, so they come above the
// button and meet a tap first.
class ProgressOverlayTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        screen = std::make_shared<View>(Rect(0, 64, 320, 455));
        window->addSubview(screen);
        under = std::make_shared<Button>(Rect(20, 20, 280, 400));
        under->addTarget([this](Control&) { ++taps; }, ControlEvent::TouchUpInside);
        screen->addSubview(under);
    }
    // Whether a tap on the button under the overlay gets through to it.
    bool reachesUnder() {
        // The count runs on through the whole test, so a tap is judged by the change in it and not
        // by its value.
        const int before = taps;
        driver->tap(*under);
        return taps > before;
    }
    std::shared_ptr<View> screen;
    std::shared_ptr<Button> under;
    int taps = 0;
};

// The cases mix the flags, so that blocking, removal and animation are not tied to one another.
struct LifeCase {
    const char* name;
    bool blocking;      // takes user interaction
    bool removeOnHide;
    bool animated;
    double delay;
};

TEST_F(ProgressOverlayTest, HidesAfterItsDelayOnTheClockAndBlocksOnlyWhileUp) {
    const std::vector<LifeCase> cases = {
        {"blocking, stays in its view", true, false, true, 1.5},
        {"blocking, removed on hide", true, true, true, 1.5},
        {"passing, removed, not animated", false, true, false, 0.7},
        {"passing, stays", false, false, false, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto overlay = std::make_shared<ProgressOverlay>(*screen);
        EXPECT_EQ(overlay->frame(), screen->bounds());
        overlay->setUserInteractionEnabled(c.blocking);
        overlay->setRemoveFromSuperViewOnHide(c.removeOnHide);
        overlay->setLabelText("正在提交...");
        // Being in the view tree is not the same as showing: until show is called the overlay is
        // not listed and lets taps through, even if it is set to take interaction.
        screen->addSubview(overlay);
        EXPECT_TRUE(driver->overlays().empty()) << "not shown yet";
        EXPECT_TRUE(reachesUnder());

        overlay->show(true);
        // The hide is queued at once but takes effect only after its delay, so the overlay still
        // counts as up in the lines that follow.
        overlay->hide(c.animated, c.delay);
        ASSERT_EQ(driver->overlays().size(), 1u);
        EXPECT_TRUE(driver->findByText("正在提交..."));
        EXPECT_EQ(reachesUnder(), !c.blocking);

        // Stops just short of the delay and then steps onto it. With 1.5, the overlay is up at 1.4
        // and gone at 1.5.
        driver->advance(c.delay - 0.1);
        EXPECT_TRUE(overlay->isShowing());
        EXPECT_EQ(driver->overlays().size(), 1u);
        driver->advance(0.1);
        EXPECT_FALSE(overlay->isShowing());
        EXPECT_TRUE(driver->overlays().empty());
        EXPECT_TRUE(reachesUnder()) << "a hidden overlay blocks nothing";
        // An animated hide stops showing and blocking when the fade starts, but removal waits for
        // its end. Without animation there is no such wait, so the parent is checked straight
        // away.
        if (c.animated) {
            EXPECT_EQ(overlay->superview(), screen) << "leaves only when the fade is over";
            driver->advance(ProgressOverlay::kFadeDuration);
        }
        EXPECT_EQ(overlay->superview() == screen, !c.removeOnHide);
        // Takes away the overlays that were to stay, or the next case would not start from an
        // empty list.
        overlay->removeFromSuperview();
    }
}

TEST_F(ProgressOverlayTest, ShowingAgainDropsAPendingHide) {
    auto overlay = ProgressOverlay::showAddedTo(*screen, true);
    overlay->setRemoveFromSuperViewOnHide(true);
    overlay->hide(true, 1.0);
    driver->advance(0.5);
    overlay->show(true);
    // Runs far past the moment, 1.0 after the hide, at which the dropped hide would have struck.
    driver->advance(5);
    EXPECT_TRUE(overlay->isShowing());

    // Shown again while fading out: the fade's end must not take it away.
    overlay->hide(true);
    overlay->show(false);
    driver->advance(ProgressOverlay::kFadeDuration * 2);
    // Removal on hide is still switched on, so finding the overlay in its parent proves that the
    // end of the first fade was called off.
    EXPECT_EQ(overlay->superview(), screen);
    ASSERT_EQ(driver->overlays().size(), 1u);
    EXPECT_FALSE(reachesUnder());

    // Hidden, shown and hidden again: it leaves at the end of the second fade, not the first.
    const double fade = ProgressOverlay::kFadeDuration;
    overlay->hide(true);
    driver->advance(fade / 2);
    overlay->show(false);
    overlay->hide(true);
    // Now 1.25 fades have passed since the first hide but 0.75 since the second. A leftover timer
    // of the first would have removed the overlay by now.
    driver->advance(fade * 0.75);
    EXPECT_EQ(overlay->superview(), screen);
    // Brings the second fade to 1.25 of its length, so its own end has passed and the overlay is
    // gone.
    driver->advance(fade * 0.5);
    EXPECT_EQ(overlay->superview(), nullptr);
    screen->addSubview(overlay);
    overlay->show(false);

    // Gone with its view: the delayed hide finds nothing.
    overlay->hide(true, 1.0);
    overlay->removeFromSuperview();
    std::weak_ptr<ProgressOverlay> weak = overlay;
    overlay.reset();
    // Expiry shows that the pending hide holds no owning reference. Running the clock on then
    // checks that the hide copes with an overlay that no longer exists.
    EXPECT_TRUE(weak.expired());
    driver->advance(2);
}

TEST_F(ProgressOverlayTest, HintLetsTouchesThroughAndLeavesAfterItsTime) {
    auto hint = ProgressOverlay::showHint(nullptr, "重连成功！");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->superview(), window) << "no view: the key window";
    EXPECT_EQ(hint->mode(), ProgressOverlayMode::Text);
    ASSERT_EQ(driver->overlays().size(), 1u);
    EXPECT_EQ(driver->overlays().front()->labelText(), "重连成功！");
    EXPECT_TRUE(reachesUnder());
    // Tapped a second time to show that the first tap neither dismissed the hint nor changed how
    // it treats touches.
    EXPECT_TRUE(reachesUnder());

    driver->advance(1.9);
    EXPECT_EQ(driver->overlays().size(), 1u);
    // Reaches 2.0, the time a hint stays up if the caller gives none. The fade comes on top of
    // that, and after it the hint removes itself without being told to.
    driver->advance(0.1);
    EXPECT_TRUE(driver->overlays().empty());
    driver->advance(ProgressOverlay::kFadeDuration);
    EXPECT_EQ(hint->superview(), nullptr);

    // On a view, for its own time.
    auto onScreen = ProgressOverlay::showHint(screen.get(), "添加成功", 0.5);
    EXPECT_EQ(onScreen->superview(), screen);
    // The given 0.5 replaces the default time, and the fade is still added to it.
    driver->advance(0.5 + ProgressOverlay::kFadeDuration);
    EXPECT_EQ(onScreen->superview(), nullptr);

    Application::shared().setKeyWindow(nullptr);
    // With no view and no key window there is nowhere to put the hint, so the result is null and
    // callers must expect that.
    EXPECT_EQ(ProgressOverlay::showHint(nullptr, "x"), nullptr);
}

// The last two fields are expectations: whether a spinner is found and whether the custom view is
// visible.
struct LayoutCase {
    const char* name;
    ProgressOverlayMode mode;
    const char* label;
    double margin, yOffset;
    bool spinner, custom;
};

TEST_F(ProgressOverlayTest, BoxHoldsItsContentWithinTheMarginAtTheOffset) {
    const std::vector<LayoutCase> cases = {
        {"waiting", ProgressOverlayMode::Indeterminate, "正在登录...", 20, 0, true, false},
        {"waiting, no text", ProgressOverlayMode::Indeterminate, "", 20, 0, true, false},
        {"hint on a 568 screen", ProgressOverlayMode::Text, "请输入用户名", 10, 200, false, false},
        {"hint raised", ProgressOverlayMode::Text, "录音时间太短", 10, -40, false, false},
        {"icon", ProgressOverlayMode::CustomView, "修改成功", 20, 0, false, true},
        {"long text wraps inside the view",
         ProgressOverlayMode::Text, "发送申请失败，请重新操作 发送申请失败，请重新操作 发送申请失败，请重新操作", 10, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto overlay = ProgressOverlay::showAddedTo(*window, false);
        auto icon = std::make_shared<ImageView>(Rect(0, 0, 37, 37));
        // The icon is set in every case, so its visibility depends on the mode alone and not on
        // whether there is one.
        overlay->setCustomView(icon);
        overlay->setMode(c.mode);
        overlay->setLabelText(c.label);
        overlay->setMargin(c.margin);
        overlay->setYOffset(c.yOffset);
        // The box is measured from its content, so layout has to run after the setters and before
        // boxFrame is read.
        window->layoutIfNeeded();

        const Rect box = overlay->boxFrame();
        const Rect b = overlay->bounds();
        EXPECT_NEAR(box.midX(), b.midX(), 0.5);
        // The offset counts downwards from the middle: 200 lowers the box and -40 raises it by 40.
        EXPECT_NEAR(box.midY(), b.midY() + c.yOffset, 0.5);
        // Even the long text must leave the margin free on both sides; with a margin of 10 the box
        // is at least 20 narrower than the view.
        EXPECT_LE(box.width(), b.width() - 2 * c.margin);

        std::vector<std::shared_ptr<View>> content;
        auto spinners = driver->findAll([&](View& v) { return dynamic_cast<ActivityIndicatorView*>(&v) && v.isDescendantOf(overlay.get()); }, true);
        EXPECT_EQ(!spinners.empty(), c.spinner);
        content.insert(content.end(), spinners.begin(), spinners.end());
        EXPECT_EQ(driver->isVisible(*icon), c.custom);
        if (c.custom) content.push_back(icon);
        // With an empty label there is no text to look for, so the spinner is the one thing
        // checked against the margin.
        if (*c.label) {
            auto label = driver->findByText(c.label);
            ASSERT_TRUE(label);
            EXPECT_TRUE(label->isDescendantOf(overlay.get()));
            content.push_back(label);
        }
        // Shrinks the box by its margin less half a point, which allows for rounding: a margin of
        // 20 becomes 19.5.
        const Rect inner = box.insetBy(c.margin - 0.5, c.margin - 0.5);
        for (auto& v : content) {
            const Rect f = v->convertRect(v->bounds(), overlay.get());
            // Checking the top left and bottom right corners is enough, as the two corners of a
            // rectangle inside another fix the rest.
            EXPECT_TRUE(inner.contains(f.origin) && inner.contains(Point{f.maxX(), f.maxY()}))
                << TestDriver::classNameOf(*v) << " lies outside the box's margin";
        }
        overlay->removeFromSuperview();
    }
}

TEST_F(ProgressOverlayTest, DimmedBackgroundDarkensWhatItCovers) {
    screen->setBackgroundColor(Color::white());
    for (bool dim : {false, true}) {
        SCOPED_TRACE(dim ? "dimmed" : "clear");
        auto overlay = ProgressOverlay::showAddedTo(*screen, false);
        overlay->setDimBackground(dim);
        overlay->setLabelText("刷新数据...");
        auto img = driver->screenshot();
        // A corner of the screen, away from the box, and the middle of the box.
        const Rgba8 corner = img->pixel(5, 70);
        // boxFrame is in the overlay's coordinates and the picture in the window's. As screen
        // starts at y 64, leaving out the conversion would sample too high.
        const Rect box = overlay->convertRect(overlay->boxFrame(), nullptr);
        const Rgba8 middle = img->pixel(int(box.midX()), int(box.minY() + 5));
        // The corner is white at 255 unless dimmed, so falling below 180 must match the flag in
        // both runs. The box itself has to be dark either way.
        EXPECT_EQ(corner.r < 180, dim);
        EXPECT_LT(middle.r, 80) << "the box is dark";
        overlay->removeFromSuperview();
    }
}

}  // namespace
}  // namespace kit
