// The message tab in its tab bar, driven through the window: the placeholder
// of its empty list, the edit bar sliding over the tab bar and back, the
// do-nothing buttons and their confirmation, and the fixed detail screen.
#include <gtest/gtest.h>

#include "app/base/BaseNavigationController.h"
#include "monitor/screens/MessageIndexController.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TabBar.h"
#include "platform/kit/ui/TabBarController.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

// Drives the message screen through taps, drags and a hand-advanced main loop clock, with the
// screen standing in a navigation stack as the second of two tabs. Each test starts from a newly
// built tab bar and has to advance the clock before it looks for anything that comes after a delay
// or a slide. The edit bar hangs from the window and not from the screen, and the screen gives it
// out through editView() only while editing. So a test keeps its own pointer to follow the bar
// out, and the teardown removes the bar by itself.
class MessageIndexTest : public kit::UiTest {
protected:
    void SetUp() override {
        kit::UiTest::SetUp();
        tab = std::make_shared<MessageIndexController>();
        nav = std::make_shared<BaseNavigationController>(tab);
        tabs = std::make_shared<kit::TabBarController>();
        // With a plain screen as tab 0 and the message tab selected as tab 1, a tap that fell
        // through to the other tab would show as a changed selectedIndex.
        tabs->setViewControllers({std::make_shared<BaseNavigationController>(std::make_shared<kit::ViewController>()),
                                  nav});
        tabs->setSelectedIndex(1);
        window->setRootViewController(tabs);
    }
    void TearDown() override {
        // Alerts and the edit bar go first: the bar is a subview of the window, so clearing the
        // root view controller alone would not take it away, and tab must still exist to be asked
        // for it.
        for (auto& a : driver->alerts()) a->dismissWithClickedButtonIndex(0, false);
        if (auto bar = tab->editView()) bar->removeFromSuperview();
        window->setRootViewController(nullptr);
        tab.reset();
        nav.reset();
        tabs.reset();
        kit::UiTest::TearDown();
    }
    void Settle(double seconds = 0.5) { kit::RunLoop::main().advance(seconds); }
    // The same item toggles editing, so one call raises the bar and the next lowers it. False
    // means that there was no item or that the tap failed.
    bool TapEdit() {
        auto item = tab->navigationItem().rightBarButtonItem();
        return item && driver->tapBarButton(*item);
    }

    std::shared_ptr<MessageIndexController> tab;
    std::shared_ptr<BaseNavigationController> nav;
    std::shared_ptr<kit::TabBarController> tabs;
};

TEST_F(MessageIndexTest, TheListIsAlwaysEmptyAndShowsItsPlaceholder) {
    EXPECT_EQ(tab->tabBarItem()->title(), "消息");
    EXPECT_EQ(tab->tabBarItem()->imageInsets(), (kit::EdgeInsets{-6, 0, 6, 0}));
    // The placeholder comes only after kSubViewDelay, and the extra millisecond takes the clock
    // clearly past that moment.
    kit::RunLoop::main().advance(MessageIndexController::kSubViewDelay + 0.001);
    ASSERT_NE(tab->noContentIndicatorView(), nullptr);
    EXPECT_NE(driver->findByText("空空如也"), nullptr);
    EXPECT_TRUE(driver->findAllOf<MessageCenterTableViewCell>().empty());
    // A drag over the list brings up no row either.
    driver->drag(*tab->theTableView(), {0, 200});
    Settle();
    EXPECT_TRUE(driver->findAllOf<MessageCenterTableViewCell>().empty());
    EXPECT_NE(driver->findByText("空空如也"), nullptr);
}

TEST_F(MessageIndexTest, EditRaisesTheBarOverTheTabBarAndCancelLowersIt) {
    Settle();
    const double height = window->bounds().size.height;
    ASSERT_TRUE(TapEdit());
    EXPECT_EQ(tab->editButton()->currentTitle(), "取消");
    Settle(MessageIndexController::kEditBarDuration + 0.1);
    // Kept for the end of the test: after the cancel editView() is null at once, while this bar is
    // still sliding out of the window.
    auto bar = tab->editView();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->superview().get(), window.get());
    EXPECT_EQ(bar->frame(), kit::Rect(0, height - 50, 320, 50));
    // The bar covers the tab bar: a tap there reaches the bar's buttons, not the tabs.
    const kit::Rect tabBar = driver->visibleRectInWindow(*tabs->tabBar());
    EXPECT_TRUE(tabBar.intersects(bar->frame()));
    auto readAll = driver->findByText("全部已读");
    ASSERT_NE(readAll, nullptr);
    EXPECT_TRUE(driver->tap(*readAll));  // does nothing
    Settle();
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_TRUE(driver->alerts().empty());

    ASSERT_TRUE(TapEdit());
    EXPECT_EQ(tab->editButton()->currentTitle(), "编辑");
    EXPECT_EQ(tab->editView(), nullptr);
    Settle(MessageIndexController::kEditBarDuration + 0.1);
    EXPECT_EQ(bar->superview(), nullptr) << "the bar leaves the window once it has slid out";
    EXPECT_EQ(driver->findByText("全部已读"), nullptr);
}

TEST_F(MessageIndexTest, DeleteAllAsksAndChangesNothingEitherWay) {
    Settle();
    ASSERT_TRUE(TapEdit());
    Settle(MessageIndexController::kEditBarDuration + 0.1);
    // Button 0 cancels and button 1 confirms. Neither ends editing, so the second round finds the
    // delete button without another tap on edit.
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        auto deleteAll = driver->findByText("全部删除");
        ASSERT_NE(deleteAll, nullptr);
        ASSERT_TRUE(driver->tap(*deleteAll));
        Settle();
        auto alerts = driver->alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "");
        EXPECT_EQ(alerts[0]->message(), "消息删除后,将无法恢复,确认删除?");
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "取消");
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "确认");
        ASSERT_TRUE(driver->tap(*alerts[0], button));
        Settle();
        EXPECT_TRUE(driver->alerts().empty());
        EXPECT_NE(tab->editView(), nullptr) << "still editing";
        EXPECT_NE(driver->findByText("空空如也"), nullptr);
    }
}

TEST_F(MessageIndexTest, TheDetailShowsTheFixedNoticeWithoutTheTabBar) {
    Settle();
    auto detail = std::make_shared<MessageDetailViewController>();
    detail->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(detail, true);
    Settle(1);
    EXPECT_EQ(detail->title(), "消息详情");
    // The visible rectangle is what counts here, so the check holds whether the tab bar is hidden,
    // covered or moved off the screen.
    EXPECT_TRUE(driver->visibleRectInWindow(*tabs->tabBar()).isEmpty());
    for (const char* text : {"系统升级公告", "2014-09-30 15:30:40",
                             "10月30日12点到14点进行平台升级,届时云平台将无法提供远程服务,特此公告!给您带来的不便表示深深的歉意!"})
        EXPECT_NE(driver->findByText(text), nullptr) << text;
    EXPECT_NE(driver->findByText(std::string("服务咨询电话：") + MessageDetailViewController::kServicePhone), nullptr);
    ASSERT_TRUE(driver->tapBackButton());
    Settle(1);
    EXPECT_FALSE(driver->visibleRectInWindow(*tabs->tabBar()).isEmpty());
}

}  // namespace
