// The start-up as the application runs it: the tab bar's four stacks in their
// order, the chat tab dressed by the start-up, the registrations, the
// messaging library's set-up, the look applied, and the device-tree tab
// presenting the log-in form while nothing is signed in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <typeinfo>

#include "platform/kit/ui/TabBar.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/TextField.h"

#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListViewController.h"
#include "app/base/BaseNavigationController.h"
#include "app/launch/ClientLaunch.h"
#include "app/signin/LoginViewController.h"
#include "app/core/Preference.h"
#include "app/profile/ProfileViewController.h"
#include "monitor/screens/MessageIndexController.h"
#include "monitor/screens/MonitorIndexController.h"
#include "platform/kit/storage/ManagedStore.h"
#include "platform/kit/ui/Appearance.h"
#include "platform/kit/ui/TabBarController.h"
#include "platform/kit/ui/TabBarItem.h"
#include "tests/app/launch/DemoWorld.h"
#include "tests/support/Wait.h"

namespace {

using ClientLaunchTest = apptest::DemoWorldTest;

template <class T>
bool rootIs(const std::shared_ptr<kit::ViewController>& tab) {
    auto nav = std::dynamic_pointer_cast<BaseNavigationController>(tab);
    return nav && !nav->viewControllers().empty() && std::dynamic_pointer_cast<T>(nav->viewControllers().front());
}

TEST_F(ClientLaunchTest, TheTabBarTheRegistrationsAndTheLookComeUpInOrder) {
    std::vector<long> badges;
    kit::Application::shared().setBadgeObserver([&](long b) { badges.push_back(b); });
    kit::Appearance::reset();
    app = ClientLaunch::launch();
    // The launch itself is synchronous; what it posted to the main queue has run after the sentinel.
    ASSERT_TRUE(vyrtest::drainMain());

    // The four stacks, in order, each a BaseNavigationController with its root.
    auto tabs = std::dynamic_pointer_cast<kit::TabBarController>(app->window()->rootViewController());
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(app->tabBarController(), tabs);
    const auto& stacks = tabs->viewControllers();
    ASSERT_EQ(stacks.size(), 4u);
    EXPECT_TRUE(rootIs<MonitorIndexController>(stacks[0]));
    EXPECT_TRUE(rootIs<ChatListViewController>(stacks[1]));
    EXPECT_TRUE(rootIs<MessageIndexController>(stacks[2]));
    EXPECT_TRUE(rootIs<ProfileViewController>(stacks[3]));
    EXPECT_EQ(tabs->selectedIndex(), 0u);

    // The chat tab is dressed here, in the images' own colours.
    auto item = app->chatController()->tabBarItem();
    EXPECT_EQ(item->title(), "聊天");
    ASSERT_NE(item->image(), nullptr);
    EXPECT_EQ(item->image()->renderingMode(), kit::ImageRenderingMode::AlwaysOriginal);
    EXPECT_EQ(item->selectedImage()->renderingMode(), kit::ImageRenderingMode::AlwaysOriginal);
    EXPECT_EQ(item->imageInsets(), (kit::EdgeInsets{-6, 0, 6, 0}));

    // Registrations and the messaging library's set-up.
    auto& application = kit::Application::shared();
    EXPECT_EQ(application.statusBarStyle(), kit::StatusBarStyle::LightContent);
    EXPECT_EQ(application.registeredNotificationTypes(), 7u);
    EXPECT_TRUE(application.userNotificationSettingsRegistered());
    EXPECT_EQ(application.remoteRegistrationCount(), 1);
    EXPECT_EQ(application.applicationState(), kit::ApplicationState::Active);
    auto client = app->messagingClient();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->appKey(), "wexhalmor#pivrastelukobe482");
    EXPECT_EQ(client->pushCertName(), "TarnixPush_Orvella_Production");
    EXPECT_TRUE(client->isAutoFetchContacts());
    EXPECT_NE(kit::ManagedContext::defaultContext(), nullptr);
    EXPECT_NE(app->messagingEvents(), nullptr);
    // The unread badge: once before the window shows, once after the look is applied.
    EXPECT_EQ(badges, (std::vector<long>{0, 0}));

    // The look, applied after the window shows.
    using kit::Appearance;
    namespace key = kit::AppearanceKey;
    EXPECT_EQ(Appearance::value<kit::Color>("NavigationBar", key::TintColor), kit::Color::rgb255(253, 150, 61));
    auto title = Appearance::value<kit::TextAttributes>("NavigationBar", key::TitleTextAttributes);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->color, kit::Color::rgb255(91, 73, 60));
    EXPECT_EQ(Appearance::value<double>("NavigationBar", key::TitleVerticalPositionAdjustment), 2.0);
    EXPECT_EQ(Appearance::value<kit::Point>("BarButtonItem", key::BackButtonTitlePositionAdjustment),
              (kit::Point{-100, -100}));
    EXPECT_EQ(Appearance::value<kit::Color>("TabBar", key::TintColor), kit::Color::orange());
    auto selected = Appearance::value<kit::TextAttributes>("TabBarItem", key::SelectedTitleTextAttributes);
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->color, kit::Color::rgb255(0, 74, 7));

    // Signed in to nothing: the device-tree tab presents the log-in form.
    EXPECT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return std::dynamic_pointer_cast<LoginViewController>(app->monitorController()->presentedViewController()) != nullptr; },
        60));
    kit::Appearance::reset();
}

// The log-in form the launched client puts up, or null.
LoginViewController* FormOf(AppDelegate& app) {
    LoginViewController* form = nullptr;
    kit::RunLoop::main().runUntil([&] {
        form = dynamic_cast<LoginViewController*>(app.monitorController()->presentedViewController().get());
        return form != nullptr;
    }, 60);
    return form;
}

TEST_F(ClientLaunchTest, EachSelectedTabShowsItsPictureOnTheIndicator) {
    app = ClientLaunch::launch();
    kit::TestDriver driver(app->window());
    LoginViewController* form = FormOf(*app);
    ASSERT_TRUE(form);
    // Signed in through the form, as a person does.
    ASSERT_TRUE(driver.type(*form->accountText(), "demo"));
    ASSERT_TRUE(driver.type(*form->PSDText(), "demo123"));
    auto button = driver.findByTag(LoginViewController::kLoginTag);
    ASSERT_TRUE(button && driver.scrollIntoView(*button) && driver.tap(*button));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !app->monitorController()->presentedViewController(); }, 60));
    // Signed in all the way: the tree shows, the chat is signed in, no overlay holds the touches.
    ASSERT_TRUE(driver.waitUntil([&] {
        return !app->monitorController()->nodesArray().empty() && app->messagingClient()->isSignedIn() &&
               driver.overlays().empty();
    }));

    auto bar = app->tabBarController()->tabBar();
    for (size_t tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE("tab " + std::to_string(tab));
        ASSERT_TRUE(driver.tapTab(tab));
        ASSERT_TRUE(vyrtest::drainMain());
        // In the selected slot, the picture's pixels stand out from the indicator's fill.
        // The picture's frame, within the bar (it is raised a little over the bar's top edge).
        const kit::Rect r = bar->convertRect(bar->imageFrame(tab), nullptr).intersection(bar->convertRect(bar->bounds(), nullptr));
        const auto shot = driver.screenshot(2);
        const kit::Rgba8 fill = shot->pixel(int(2 * (r.minX() - 4)), int(2 * r.midY()));
        int standingOut = 0;
        for (int y = int(2 * r.minY()); y < int(2 * r.maxY()); ++y)
            for (int x = int(2 * r.minX()); x < int(2 * r.maxX()); ++x) {
                const kit::Rgba8 p = shot->pixel(x, y);
                standingOut += std::abs(p.r - fill.r) + std::abs(p.g - fill.g) + std::abs(p.b - fill.b) > 150;
            }
        EXPECT_GT(standingOut, 60) << "the selected tab's picture does not show on the indicator";

    }
}

TEST_F(ClientLaunchTest, TheTrialButtonSignsInToTheTrialTree) {
    app = ClientLaunch::launch();
    kit::TestDriver driver(app->window());
    ASSERT_TRUE(FormOf(*app));
    auto trial = driver.findByTag(LoginViewController::kTrialTag);
    ASSERT_TRUE(trial);
    EXPECT_EQ(kit::TestDriver::textOf(*trial), "免费体验");
    ASSERT_TRUE(driver.scrollIntoView(*trial) && driver.tap(*trial));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !app->monitorController()->presentedViewController(); }, 60));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !app->monitorController()->nodesArray().empty(); }, 60));
    std::vector<std::string> titles;
    for (const auto& row : app->monitorController()->nodesArray()) titles.push_back(row->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"体验中心", "仓库", "体验大厅"}));
    EXPECT_EQ(Preference::defaultPreference()->recentOrCurrentUser(), "351");
    EXPECT_TRUE(app->messagingClient()->isSignedIn());
}

}  // namespace
