// The start-up as the application runs it: the tab bar's four stacks in their
// order, the chat tab dressed by the start-up, the registrations, the
// messaging library's set-up, the look applied, and the device-tree tab
// presenting the log-in form while nothing is signed in.
#include <gtest/gtest.h>

#include <typeinfo>

#include "VyrSDK/MessagingService/UI/conversations/ChatListViewController.h"
#include "app/BaseNavigationController.h"
#include "app/ClientLaunch.h"
#include "app/LoginViewController.h"
#include "app/ProfileViewController.h"
#include "monitor/MessageIndexController.h"
#include "monitor/MonitorIndexController.h"
#include "platform/kit/storage/ManagedStore.h"
#include "platform/kit/ui/Appearance.h"
#include "platform/kit/ui/TabBarController.h"
#include "platform/kit/ui/TabBarItem.h"
#include "tests/app/DemoWorld.h"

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
    kit::RunLoop::main().runFor(0.5);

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
        10));
    kit::Appearance::reset();
}

}  // namespace
