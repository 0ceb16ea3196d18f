// The tab bar controller: items, badges and the selection.
#include "tests/platform/kit/ui/ControllerTest.h"

namespace kit {
namespace {

using namespace controllertest;

// Changes the item of `c`, the root of the second tab's stack, and reads the effect from the bar
// at index 1. The badge is checked both by its reported frame and by a rendered pixel.
TEST_F(ControllerTest, TabBarItemsAndBadges) {
    buildShell();
    auto item = c->tabBarItem();
    item->setTitle("聊天");
    auto image = Image::create(30, 30);
    item->setImage(image);
    item->setSelectedImage(Image::create(30, 30)->withRenderingMode(ImageRenderingMode::AlwaysOriginal));
    item->setImageInsets(EdgeInsets{-6, 0, 6, 0});
    auto bar = tabs->tabBar();
    ASSERT_EQ(bar->items().size(), 2u);
    EXPECT_EQ(bar->items()[1], item) << "a stack shows its root's item";
    EXPECT_EQ(bar->items()[0]->title(), "设备") << "made from the title";
    a->setTitle("直播");
    EXPECT_EQ(bar->items()[0]->title(), "直播") << "follows the title";
    // The top inset of -6 lifts the image from 5 to -1. The bottom inset of 6 evens it out, so the
    // height stays 30.
    EXPECT_EQ(bar->imageFrame(1).minY(), 5 - 6);
    EXPECT_EQ(bar->imageFrame(1).height(), 30);

    struct Case {
        const char* name;
        // No value means no badge, while an empty string is a value and still shows one.
        std::optional<std::string> badge;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"a count", "3", true}, {"none removes it", std::nullopt, false}, {"a long text", "99+", true},
        {"empty text is still a badge", "", true}, {"removed again", std::nullopt, false},
    };
    // The cases share one item and build on each other: each one without a badge follows one that
    // set it, so it tests the removal.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        item->setBadgeValue(tc.badge);
        auto badge = bar->badgeFrame(1);
        EXPECT_EQ(badge.has_value(), tc.shown);
        auto picture = Renderer::render(*window, 1);
        // Near the badge's left end (clear of its text), in window pixels: red when shown, the bar's grey when not.
        const Rect where = bar->convertRect(Rect(bar->imageFrame(1).midX() + 5 + 3, 2 + 9, 1, 1), nullptr);
        const Rgba8 px = picture->pixel(int(where.minX()), int(where.minY()));
        // Ranges instead of an exact colour, so that a slightly different red still passes while
        // grey, with equal channels, does not.
        const bool red = px.r > 200 && px.g < 120 && px.b < 120;
        EXPECT_EQ(red, tc.shown) << int(px.r) << "," << int(px.g) << "," << int(px.b);
        if (badge && tc.badge && tc.badge->size() > 1) {
            EXPECT_GT(badge->width(), 18);
        }
    }
}

TEST_F(ControllerTest, TabSelection) {
    buildShell();
    std::vector<std::string> told;
    tabs->setOnDidSelect([&](ViewController& vc) { told.push_back(vc.className()); });
    // There are two tabs, so 1 is the last valid index; a refused call leaves the selection alone.
    EXPECT_FALSE(tabs->setSelectedIndex(2)) << "out of range";
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    log->clear();
    EXPECT_TRUE(driver->tapTab(1));
    EXPECT_EQ(tabs->selectedViewController(), nav2);
    EXPECT_EQ(tabs->tabBar()->selectedIndex(), 1);
    EXPECT_EQ(driver->topViewController(), c);
    EXPECT_EQ(told.size(), 1u);
    // The view of the tab that was left is no longer in the window.
    EXPECT_EQ(nav1->view()->window(), nullptr);
    tabs->setShouldSelect([](ViewController&) { return false; });
    // tapTab tells whether there was a tab to tap, not whether the selection changed: it is true
    // for a refused tab and false for index 5.
    EXPECT_TRUE(driver->tapTab(0));
    EXPECT_EQ(tabs->selectedIndex(), 1u) << "the delegate refused";
    tabs->tabBar()->items()[0]->setEnabled(false);
    // With the veto gone, the disabled item is the one thing left that can stop the next tap.
    tabs->setShouldSelect(nullptr);
    EXPECT_TRUE(driver->tapTab(0));
    EXPECT_EQ(tabs->selectedIndex(), 1u) << "a disabled item";
    EXPECT_FALSE(driver->tapTab(5));
}

}  // namespace
}  // namespace kit
