// The system's views (status bar, keyboard and input views, alerts, hints)
// follow the status bar's orientation: laid out in the turned frame and shown
// rotated into it, and the status bar follows the screen's style and hiding.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/StatusBar.h"
#include "platform/kit/ui/ViewController.h"
#include "UiTest.h"

namespace kit {
namespace {

// A button that, tapped, becomes the first responder and brings up its panel as its input view
// (the way the live view's command buttons do).
class PanelButton : public Button {
public:
    explicit PanelButton(const Rect& frame) : Button(frame) {
        addTarget([this](Control&) { becomeFirstResponder(); }, ControlEvent::TouchUpInside);
        panel = std::make_shared<View>(Rect(0, 0, 320, 160));
        panel->setBackgroundColor(Color::hex(0x303030));
        key = std::make_shared<Button>(Rect(10, 20, 60, 40));
        key->setTitle("上", ControlState::Normal);
        key->addTarget([this](Control&) { ++keyTaps; }, ControlEvent::TouchUpInside);
        panel->addSubview(key);
    }
    bool canBecomeFirstResponder() const override { return true; }
    std::shared_ptr<View> inputView() override { return panel; }
    std::shared_ptr<View> panel;
    std::shared_ptr<Button> key;
    int keyTaps = 0;
};

class Screen : public ViewController {
public:
    StatusBarStyle preferredStatusBarStyle() const override { return style; }
    bool prefersStatusBarHidden() const override { return hidden; }
    StatusBarStyle style = StatusBarStyle::Default;
    bool hidden = false;
};

class OrientationTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        screen = std::make_shared<Screen>();
        window->setRootViewController(screen);
        button = std::make_shared<PanelButton>(Rect(100, 250, 120, 40));
        screen->view()->addSubview(button);
        driver->pump();
        window->layoutIfNeeded();
    }
    void turn(InterfaceOrientation o) {
        Application::shared().setStatusBarOrientation(o);
        window->layoutIfNeeded();
    }
    void shoot(const std::string& name) {
        if (const char* dir = std::getenv("VYR_SCREENSHOT_DIR"))
            Renderer::renderAsShown(*window, 2)->writePNG(std::string(dir) + "/" + name);
    }
    std::shared_ptr<Screen> screen;
    std::shared_ptr<PanelButton> button;
};

TEST_F(OrientationTest, AnInputPanelLiesAlongTheBottomOfTheTurnedFrame) {
    struct Case {
        const char* name;
        InterfaceOrientation orientation;
        Rect inWindow;  // the panel's frame as the window shows it
    } cases[] = {
        {"portrait", InterfaceOrientation::Portrait, Rect(0, 568 - 160, 320, 160)},
        // The landscape frame's bottom edge runs along the window's left side (right: its top
        // is turned to the window's right edge) or right side (left).
        {"landscape right", InterfaceOrientation::LandscapeRight, Rect(0, 0, 160, 568)},
        {"landscape left", InterfaceOrientation::LandscapeLeft, Rect(320 - 160, 0, 160, 568)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        turn(c.orientation);
        // The screen is outside the system's views: its button stays where it was put.
        ASSERT_TRUE(driver->tap(*button));
        ASSERT_EQ(window->currentInputView(), button->panel);
        const Rect ob = window->orientedBounds();
        EXPECT_EQ(button->panel->bounds().size, (Size{ob.width(), 160})) << "laid out across the turned frame";
        const Rect shown = window->keyboardFrame();
        EXPECT_NEAR(shown.minX(), c.inWindow.minX(), 0.01);
        EXPECT_NEAR(shown.minY(), c.inWindow.minY(), 0.01);
        EXPECT_NEAR(shown.width(), c.inWindow.width(), 0.01);
        EXPECT_NEAR(shown.height(), c.inWindow.height(), 0.01);
        // A touch where the panel's key shows reaches it.
        const int before = button->keyTaps;
        EXPECT_TRUE(driver->tap(*button->key));
        EXPECT_EQ(button->keyTaps, before + 1);
        if (c.orientation == InterfaceOrientation::LandscapeRight) shoot("landscape-panel.png");
        button->resignFirstResponder();
        EXPECT_FALSE(window->isKeyboardVisible());
    }
}

TEST_F(OrientationTest, HintsAndAlertsAreCentredInTheTurnedFrame) {
    turn(InterfaceOrientation::LandscapeRight);
    auto hint = ProgressOverlay::showHint(nullptr, "已经是第一个摄像头了", 2);
    ASSERT_TRUE(hint);
    window->layoutIfNeeded();
    EXPECT_EQ(hint->bounds().size, (Size{568, 320}));
    // A one-line hint is wider than tall in its frame, so taller than wide on the window.
    const Rect box = hint->boxFrame();
    EXPECT_GT(box.width(), box.height());
    EXPECT_NEAR(box.midX(), 284, 1);
    const Rect onWindow = hint->convertRect(box, nullptr);
    EXPECT_GT(onWindow.height(), onWindow.width());
    EXPECT_NEAR(onWindow.midY(), 284, 1);
    shoot("landscape-hint.png");

    auto alert = std::make_shared<AlertView>("提示", "录像已保存", std::weak_ptr<AlertViewDelegate>{}, "确定", std::vector<std::string>{});
    ASSERT_TRUE(alert->show());
    window->layoutIfNeeded();
    EXPECT_EQ(alert->bounds().size, (Size{568, 320}));
    auto ok = driver->findByText("确定");
    ASSERT_TRUE(ok);
    const Rect okOnWindow = ok->convertRect(ok->bounds(), nullptr);
    EXPECT_GT(okOnWindow.height(), okOnWindow.width()) << "its button is turned with it";
    EXPECT_TRUE(driver->tap(*alert, 0));
}

TEST_F(OrientationTest, TheStatusBarFollowsTheScreen) {
    auto bar = window->statusBar();
    ASSERT_TRUE(bar);
    bar->setClockText([] { return "09:41"; });
    EXPECT_TRUE(driver->isVisible(*bar));
    EXPECT_EQ(bar->frame(), Rect(0, 0, 320, 20));
    EXPECT_FALSE(bar->isUserInteractionEnabled());

    struct Case {
        const char* name;
        StatusBarStyle style;
        Rgba8 band, text;
    } styles[] = {
        {"default: dark text on a light band", StatusBarStyle::Default, {247, 247, 247, 255}, {0, 0, 0, 255}},
        {"light content: light text on a dark band", StatusBarStyle::LightContent, {0, 0, 0, 255}, {255, 255, 255, 255}},
    };
    for (const auto& c : styles) {
        SCOPED_TRACE(c.name);
        screen->style = c.style;
        screen->setNeedsStatusBarAppearanceUpdate();
        auto shot = driver->screenshot(2);
        EXPECT_EQ(shot->pixel(4, 20), c.band);
        int textPixels = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 280; x < 360; ++x) {
                const Rgba8 p = shot->pixel(x, y);
                textPixels += std::abs(int(p.r) - int(c.text.r)) < 60 && std::abs(int(p.g) - int(c.text.g)) < 60;
            }
        EXPECT_GT(textPixels, 20) << "the time is written in the middle";
    }
    shoot("status-bar.png");

    screen->hidden = true;
    screen->setNeedsStatusBarAppearanceUpdate();
    window->layoutIfNeeded();
    EXPECT_FALSE(driver->isVisible(*bar));
    screen->hidden = false;
    screen->setNeedsStatusBarAppearanceUpdate();
    // A screen may also hide it through the application directly.
    Application::shared().setStatusBarHidden(true);
    window->layoutIfNeeded();
    EXPECT_FALSE(driver->isVisible(*bar));
    Application::shared().setStatusBarHidden(false);

    // Turned: along the window's right edge for landscape right, upright in the picture as shown.
    turn(InterfaceOrientation::LandscapeRight);
    const Rect turned = bar->frame();
    EXPECT_NEAR(turned.minX(), 300, 0.01);
    EXPECT_NEAR(turned.width(), 20, 0.01);
    EXPECT_NEAR(turned.height(), 568, 0.01);
    auto shown = Renderer::renderAsShown(*window, 1);
    ASSERT_EQ(shown->pixelWidth(), 568);
    ASSERT_EQ(shown->pixelHeight(), 320);
    EXPECT_EQ(shown->pixel(2, 10), (Rgba8{0, 0, 0, 255})) << "the band at the top of the landscape picture";
    EXPECT_NE(shown->pixel(2, 30), (Rgba8{0, 0, 0, 255}));
    shoot("landscape-status-bar.png");
}

TEST_F(OrientationTest, AWindowWithoutScreensPaintsNoStatusBar) {
    auto bare = std::make_shared<Window>();
    bare->layoutIfNeeded();
    EXPECT_FALSE(bare->statusBar());
}

}  // namespace
}  // namespace kit
