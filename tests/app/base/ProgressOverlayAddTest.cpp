/*
 * Shows progress overlays through ProgressOverlayAdd and follows them on a simulated clock.
 * Messages with an icon have to leave by themselves, while the waiting message stays and takes
 * touches until its caller hides it. With no view given, the key window is the host, and with
 * neither there is nothing to show.
 */
#include "app/base/ProgressOverlayAdd.h"

#include <gtest/gtest.h>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

class ProgressOverlayAddTest : public kit::UiTest {
protected:
    std::vector<std::shared_ptr<kit::ProgressOverlay>> overlaysIn(const kit::View& view) {
        // Looks at direct subviews only, which is enough because an overlay is added straight to
        // its host.
        std::vector<std::shared_ptr<kit::ProgressOverlay>> out;
        for (const auto& sub : view.subviews())
            if (auto overlay = std::dynamic_pointer_cast<kit::ProgressOverlay>(sub)) out.push_back(overlay);
        return out;
    }
};

TEST_F(ProgressOverlayAddTest, IconMessagesShowOnTheirViewAndGoAwayAfterTheirTime) {
    struct Case {
        const char* name;
        std::function<void(kit::View*)> show;
        bool onWindow;
        const char* text;
        const char* icon;
    } cases[] = {
        {"success on the key window", [](kit::View* v) { ProgressOverlayAdd::showSuccess("修改成功", v); }, true, "修改成功",
         "OverlayIcons.bundle/success.png"},
        {"error on a view", [](kit::View* v) { ProgressOverlayAdd::showError("提交失败", v); }, false, "提交失败",
         "OverlayIcons.bundle/error.png"},
        {"any icon", [](kit::View* v) { ProgressOverlayAdd::show("完成", "success.png", v); }, false, "完成",
         "OverlayIcons.bundle/success.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_shared<kit::View>(kit::Rect(0, 64, 320, 504));
        window->addSubview(screen);
        // A null view makes the helper fall back to the key window, so the overlay is looked for
        // there.
        c.show(c.onWindow ? nullptr : screen.get());
        kit::View& host = c.onWindow ? static_cast<kit::View&>(*window) : *screen;
        auto overlays = overlaysIn(host);
        ASSERT_EQ(overlays.size(), 1u);
        auto overlay = overlays[0];
        EXPECT_TRUE(overlay->isShowing());
        EXPECT_EQ(overlay->mode(), kit::ProgressOverlayMode::CustomView);
        EXPECT_EQ(overlay->labelText(), c.text);
        auto icon = std::dynamic_pointer_cast<kit::ImageView>(overlay->customView());
        ASSERT_TRUE(icon);
        ASSERT_TRUE(icon->image());
        EXPECT_FALSE(icon->image()->isPlaceholder()) << "the icon ships with the resources";
        EXPECT_TRUE(driver->findByText(c.text));

        driver->advance(0.6);
        EXPECT_TRUE(overlay->isShowing()) << "still up before 0.7 s";
        driver->advance(0.2);
        // 0.6 + 0.2 = 0.8 s is past the limit of 0.7. The overlay stops counting as showing when
        // its hiding begins, but stays a subview until the fade is over, hence the further advance
        // below.
        EXPECT_FALSE(overlay->isShowing());
        driver->advance(kit::ProgressOverlay::kFadeDuration);
        EXPECT_TRUE(overlaysIn(host).empty()) << "removed from its view once hidden";
        screen->removeFromSuperview();
    }
}

TEST_F(ProgressOverlayAddTest, WaitingMessageDimsBlocksAndStaysUntilHidden) {
    int taps = 0;
    auto button = std::make_shared<kit::Button>(kit::Rect(100, 200, 120, 40));
    button->addTarget([&](kit::Control&) { ++taps; }, kit::ControlEvent::TouchUpInside);
    window->addSubview(button);

    auto overlay = ProgressOverlayAdd::showMessag("登录中...", window.get());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superview(), window);
    EXPECT_EQ(overlay->mode(), kit::ProgressOverlayMode::Indeterminate);
    EXPECT_TRUE(overlay->dimBackground());
    EXPECT_EQ(overlay->labelText(), "登录中...");

    // Far beyond the 0.7 s after which an icon message would have gone.
    driver->advance(5);
    EXPECT_TRUE(overlay->isShowing()) << "the caller hides it";
    driver->tap(*button);
    EXPECT_EQ(taps, 0) << "the waiting overlay takes the touches";

    // Hiding without animation takes the overlay off its view at once, so the button can be tapped
    // with no further advance of the clock.
    overlay->hide(false);
    EXPECT_EQ(overlay->superview(), nullptr);
    driver->tap(*button);
    EXPECT_EQ(taps, 1);
}

TEST_F(ProgressOverlayAddTest, NothingToShowOnWithoutAViewOrAKeyWindow) {
    kit::Application::shared().setKeyWindow(nullptr);
    ProgressOverlayAdd::showSuccess("修改成功", nullptr);
    // The waiting message returns null when it has no host, so a caller has to check the pointer
    // before hiding through it.
    EXPECT_EQ(ProgressOverlayAdd::showMessag("登录中...", nullptr), nullptr);
    EXPECT_TRUE(overlaysIn(*window).empty());
}

}  // namespace
