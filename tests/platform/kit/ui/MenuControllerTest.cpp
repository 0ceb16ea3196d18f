// The edit menu, touched through the window: it points at its target, an item's
// tap hides it and runs the item, a touch beside it only hides it.
#include <string>
#include <vector>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/MenuController.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace kit {
namespace {

class MenuControllerTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        target = std::make_shared<View>(Rect(60, 300, 200, 40));
        window->addSubview(target);
        auto under = std::make_shared<Button>(ButtonType::Custom, Rect(0, 500, 320, 60));
        under->addTarget([this](Control&) { ++underTaps; }, ControlEvent::TouchUpInside);
        window->addSubview(under);
        this->under = under;
    }
    void TearDown() override {
        MenuController::shared().setMenuVisible(false, false);
        UiTest::TearDown();
    }
    void show() {
        auto& menu = MenuController::shared();
        menu.setMenuItems({{"复制", [this] { chosen.push_back("copy"); }}, {"删除", [this] { chosen.push_back("delete"); }}});
        menu.setTargetRect(target->bounds(), *target);
        menu.setMenuVisible(true, true);
    }
    std::shared_ptr<View> target;
    std::shared_ptr<Button> under;
    std::vector<std::string> chosen;
    int underTaps = 0;
};

TEST_F(MenuControllerTest, AnItemRunsOnceAndTheMenuGoes) {
    show();
    auto& menu = MenuController::shared();
    ASSERT_TRUE(menu.isMenuVisible());
    // Above the target, centred on it.
    auto copy = driver->findByText("复制");
    ASSERT_TRUE(copy);
    const Rect bar = copy->superview()->convertRect(copy->superview()->bounds(), nullptr);
    EXPECT_LE(bar.maxY(), 300);
    EXPECT_NEAR(bar.midX(), 160, 1);
    ASSERT_TRUE(driver->tapText("删除"));
    EXPECT_EQ(chosen, std::vector<std::string>{"delete"});
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_FALSE(driver->findByText("复制"));
}

TEST_F(MenuControllerTest, ATouchBesideItOnlyHidesIt) {
    show();
    // The finger lands on the menu's cover, not on the button under it.
    EXPECT_NE(driver->tapAt(Point{160, 530}), under);
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(underTaps, 0);
    // With the menu gone the same tap reaches the button.
    ASSERT_TRUE(driver->tap(*under));
    EXPECT_EQ(underTaps, 1);
}

TEST_F(MenuControllerTest, NoRoomAboveGoesBelowAndThePasteboardKeepsOneText) {
    target->setFrame(Rect(60, 10, 200, 40));
    show();
    auto copy = driver->findByText("复制");
    ASSERT_TRUE(copy);
    EXPECT_GE(copy->superview()->convertRect(copy->superview()->bounds(), nullptr).minY(), 50);
    ASSERT_TRUE(driver->tapText("复制"));
    EXPECT_EQ(chosen, std::vector<std::string>{"copy"});
    Pasteboard::general().setString("一");
    Pasteboard::general().setString("二");
    EXPECT_EQ(Pasteboard::general().string(), "二");
}

}  // namespace
}  // namespace kit
