// The device-tree screen against the look-up and platform simulators: the
// log-in screen it presents, the rows it mirrors from the SDK's tree, opening
// and closing nodes, the reasons a camera does not open, and the refresh.
#include <gtest/gtest.h>

#include <cstdlib>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/base/AppDelegate.h"
#include "app/base/BaseNavigationController.h"
#include "app/core/Preference.h"
#include "monitor/screens/AutoAddDeviceViewController.h"
#include "monitor/screens/HistoryViewController.h"
#include "monitor/screens/MonitorIndexController.h"
#include "platform/kit/net/Reachability.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/Keychain.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/platform/PlatformWorld.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

sim::SimDataSet TreeData() {
    sim::SimDataSet d;
    d.users.push_back({"alice", "5EBE2294ECD0E0F08EAB7690D2A6EE69", 1001, "im_alice", "impw", {}});
    d.nodes = {{"11", "总部", 1}, {"12", "Branch", 1}, {"13", "Empty", 1}};
    auto camera = [](std::string id, std::string name, std::string node, int64_t active, int64_t expired) {
        sim::SimCamera c;
        c.id = std::move(id);
        c.name = std::move(name);
        c.nodeId = std::move(node);
        c.relayPort = 9000;
        c.active = active;
        c.expired = expired;
        return c;
    };
    d.cameras = {camera("c1", "大门", "11", 1, 1), camera("c2", "Yard", "11", 0, 0), camera("c4", "后门", "11", 1, 1),
                 camera("c3", "Gate", "12", 0, 1), camera("c5", "Lapsed", "12", 1, 0)};
    return d;
}

class MonitorIndexTest : public kit::UiTest {
protected:
    void SetUp() override {
        kit::UiTest::SetUp();
        apptest::useFreshHome(home);
        Preference::defaultPreference()->setAutoLogin(false);
        sims.start(TreeData());
        delegate = std::make_shared<AppDelegate>();
        delegate->setWindow(window);
        kit::Application::shared().setDelegate(delegate);
    }
    void TearDown() override {
        if (platform) platform->release();  // a test that failed early may still hold an answer
        PlatformClient::Instance().SetExchangeDeadlineMs(0);
        sims.stop();
        window->setRootViewController(nullptr);
        monitor.reset();
        delegate.reset();
        kit::Application::shared().reset();
        kit::UserDefaults::resetStandardUserDefaults();
        kit::AppHome::setPath("");
        kit::UiTest::TearDown();
    }
    void Settle() { kit::RunLoop::main().advance(1.0); }
    // Shows the screen in its tab's navigation controller; it presents a log-in screen.
    void Show() {
        monitor = std::make_shared<MonitorIndexController>();
        delegate->setMonitorController(monitor);
        window->setRootViewController(std::make_shared<BaseNavigationController>(monitor));
        Settle();
    }
    // Signs in to the platform as the log-in screens would and lets the screen build its rows.
    void SignInAndLoad() {
        int code = 999;
        CVyrCallBackManager record(this, CVyrCallBackManager::CodeSelector([&](int c) { code = c; }));
        SdkLogin("127.0.0.1", lookup.port(), "alice", "secret", &record);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return code != 999; }, 60));
        ASSERT_EQ(code, 0);
        monitor->dismissViewController(false);
        Settle();
        monitor->loadData();
        monitor->tableView()->layoutIfNeeded();
    }
    // The rows as drawn: the screen's own list, or the search results.
    std::vector<std::string> RowTexts(std::shared_ptr<kit::TableView> table = nullptr) {
        std::vector<std::string> out;
        if (!table) table = monitor->tableView();
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
            auto cell = monitor->cellForRow(*table, {0, row});
            if (auto camera = std::dynamic_pointer_cast<MonitorListTableViewCell>(cell))
                out.push_back("camera " + camera->monitorNameLabel()->text());
            else
                out.push_back("group " + cell->textLabel()->text());
        }
        return out;
    }

    apptest::TempFolder home;
    vyrtest::PlatformWorld sims;
    std::unique_ptr<sim::PlatformServer>& platform = sims.platform;
    sim::LookupServer& lookup = sims.lookup;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<MonitorIndexController> monitor;
};

TEST_F(MonitorIndexTest, PresentsTheFormOrTheAutomaticLogIn) {
    struct Case {
        bool autoLogin;
        const char* user;
        bool splash;
    };
    const Case cases[] = {{false, "", false}, {true, "", false}, {false, "alice", false}, {true, "alice", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.autoLogin ? "auto " : "manual ") + c.user);
        auto pref = Preference::defaultPreference();
        pref->setAutoLogin(c.autoLogin);
        pref->setRecentOrCurrentUser(c.user);
        delegate->setLoginController(nullptr);
        Show();
        // The automatic log-in finds no stored password and hands over at once to
        // the form, filled with the remembered user; the plain form starts empty.
        auto form = std::dynamic_pointer_cast<LoginViewController>(monitor->presentedViewController());
        ASSERT_TRUE(form);
        EXPECT_EQ(delegate->loginController(), form);
        EXPECT_EQ(form->delegate(), monitor.get());
        EXPECT_EQ(form->username(), c.splash ? "alice" : "");
        monitor->dismissViewController(false);
        Settle();
        kit::RunLoop::main().runUntil([] { return !CVyrPlayManager::GetInstance()->IsLoginBusy(); }, 60);
    }
}

TEST_F(MonitorIndexTest, RowsMirrorTheTreeWithTheirStates) {
    Show();
    SignInAndLoad();
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{
                              "group 总部",
                              "camera 后门",
                              "camera Yard(已到期)（离线）",
                              "camera 大门",
                              "group Branch",
                              "camera Lapsed(已到期)",
                              "camera Gate（离线）",
                              "group Empty（离线）",
                          }));
    auto table = monitor->tableView();
    auto group = monitor->cellForRow(*table, {0, 0});
    EXPECT_EQ(group->textLabel()->textColor(), kit::Color::rgb255(255, 59, 0));
    EXPECT_EQ(monitor->cellForRow(*table, {0, 7})->textLabel()->textColor(), kit::Color::gray());
    // Camera rows cycle through three background pictures by row index.
    auto picture = [&](int row) {
        auto cell = std::dynamic_pointer_cast<MonitorListTableViewCell>(monitor->cellForRow(*table, {0, row}));
        return cell ? cell->monitorBackgroundImgView()->image()->name() : std::string("-");
    };
    EXPECT_EQ(picture(1), "image_child_02");
    EXPECT_EQ(picture(2), "image_child_03");
    EXPECT_EQ(picture(3), "image_child_01");
    EXPECT_EQ(picture(6), "image_child_01");
    EXPECT_DOUBLE_EQ(monitor->heightForRow(*table, {0, 0}), 40);
    EXPECT_DOUBLE_EQ(monitor->heightForRow(*table, {0, 1}), 100);
}

TEST_F(MonitorIndexTest, ADragUpShowsTheLastRowWholeAboveTheWindowsBottom) {
    // The list is sized while the log-in form covers the screen: it must still fit the
    // space under the bar, or its last rows hang below the window out of reach.
    Show();
    SignInAndLoad();
    auto table = monitor->tableView();
    const int last = table->numberOfRowsInSection(0) - 1;
    for (int i = 0; i < 4; ++i) driver->drag(*table, {0, -300});
    auto cell = table->cellForRow({0, last});
    ASSERT_TRUE(cell);
    const kit::Rect inWindow = cell->convertRect(cell->bounds(), nullptr);
    // The list is laid 5 points taller than its view, so that much may hang below.
    EXPECT_LE(inWindow.maxY(), window->bounds().maxY() + 5);
    EXPECT_GE(inWindow.minY(), 64);
}

TEST_F(MonitorIndexTest, GroupsOpenAndCloseAndLoadTheirCamerasOnDemand) {
    Show();
    // The cameras of the first node fail to load while the tree is built (a
    // retry after a slow read as well); later asks are answered.
    platform->scriptMatching(4, R"("nodeId":"11")", sim::PlatformAction::reply({{"status", 0}}));
    SignInAndLoad();
    platform->clearScripts();
    auto table = monitor->tableView();
    auto tapGroup = [&](int row) {
        ASSERT_TRUE(std::dynamic_pointer_cast<MonitorGroupTableViewCell>(monitor->cellForRow(*table, {0, row})));
        ASSERT_TRUE(driver->tapRow(*table, {0, row}));
    };
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"group 总部", "group Branch", "camera Lapsed(已到期)",
                                                    "camera Gate（离线）", "group Empty（离线）"}));
    tapGroup(0);  // loads the cameras and opens
    EXPECT_EQ(RowTexts().size(), 8u);
    EXPECT_EQ(RowTexts()[1], "camera 后门");
    tapGroup(0);  // closes
    EXPECT_EQ(RowTexts().size(), 5u);
    EXPECT_FALSE(monitor->deviceTree()->children()->front()->expanded());

    // A node without cameras stays closed, and its arrow is drawn closed again.
    size_t asked = platform->requests(4).size();
    tapGroup(4);
    EXPECT_EQ(RowTexts().size(), 5u);
    EXPECT_EQ(platform->requests(4).size(), asked);
    auto empty = std::dynamic_pointer_cast<MonitorGroupTableViewCell>(monitor->cellForRow(*table, {0, 4}));
    EXPECT_FALSE(empty->expandBtn()->isSelected());
}

TEST_F(MonitorIndexTest, OnlyAnOnlineUnexpiredCameraOpens) {
    Show();
    SignInAndLoad();
    auto table = monitor->tableView();
    struct Case {
        int row;
        const char* alert;
    };
    const Case cases[] = {{2, "摄像头已到期"}, {5, "摄像头已到期"}, {6, "摄像头不在线"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(driver->scrollRowIntoView(*table, {0, c.row}));
        auto cell = std::dynamic_pointer_cast<MonitorListTableViewCell>(table->cellForRow({0, c.row}));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver->tap(*cell->startMonitoringBtn()));
        auto alerts = driver->alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->message(), c.alert);
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
        driver->tap(*alerts[0], 0);
        EXPECT_EQ(monitor->navigationController()->viewControllers().size(), 1u);
    }
}

// A camera row's history button opens the history screen named as the row,
// offline or expired too; the bar's add button opens device adding.
TEST_F(MonitorIndexTest, HistoryAndAddingOpenTheirScreens) {
    Show();
    SignInAndLoad();
    auto table = monitor->tableView();
    auto nav = monitor->navigationController();
    for (int row : {2, 6}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(driver->scrollRowIntoView(*table, {0, row}));
        auto cell = std::dynamic_pointer_cast<MonitorListTableViewCell>(table->cellForRow({0, row}));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver->tap(*cell->historyMonitorBtn()));
        Settle();
        auto history = std::dynamic_pointer_cast<HistoryViewController>(nav->topViewController());
        ASSERT_TRUE(history);
        EXPECT_EQ(history->nameButton->currentTitle(), cell->monitorNameLabel()->text());
        ASSERT_TRUE(driver->tapBackButton());
        Settle();
        ASSERT_EQ(nav->topViewController(), monitor);
    }
    ASSERT_TRUE(driver->tapBarButton(*monitor->navigationItem().rightBarButtonItem()));
    Settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<AutoAddDeviceViewController>(nav->topViewController()));
}

TEST_F(MonitorIndexTest, RefreshSignsInAgainAndNeverReadsTheFreedTree) {
    Preference::defaultPreference()->setRecentOrCurrentUser("alice");
    kit::Keychain::setPassword("secret", kit::kBundleIdentifier, "alice");
    Show();
    SignInAndLoad();
    monitor->makeSubview();
    ASSERT_FALSE(monitor->nodesArray().empty());
    const std::vector<std::string> rows = RowTexts();
    ASSERT_EQ(rows.size(), 8u);
    size_t before = platform->requests(2).size();
    auto detached = [&] {
        for (const auto& row : monitor->nodesArray())
            if (row->m_pNodeData()) return false;
        return true;
    };

    // The platform holds the log-in's answer until the test has seen the refresh running (a held
    // answer waits within the client's time-outs).
    PlatformClient::Instance().SetExchangeDeadlineMs(120000, 60000);
    platform->scriptMatching(2, "", sim::PlatformAction::of(sim::PlatformAction::Kind::Held));
    driver->pullToRefresh(*monitor->tableView());
    EXPECT_TRUE(monitor->isRefreshLogin());
    // The rows let go of the tree the log-in frees, and still show from their copies.
    EXPECT_TRUE(detached());
    EXPECT_EQ(RowTexts(), rows);
    driver->pullToRefresh(*monitor->tableView());  // a second pull while it runs starts nothing
    EXPECT_TRUE(monitor->isRefreshLogin());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return platform->requests(2).size() > before; }, 60));
    platform->release();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !monitor->isRefreshLogin(); }, 60));
    platform->clearScripts();
    PlatformClient::Instance().SetExchangeDeadlineMs(0);
    EXPECT_EQ(platform->requests(2).size(), before + 1);
    kit::RunLoop::main().advance(0.6);
    EXPECT_EQ(RowTexts(), rows);
    EXPECT_FALSE(detached());

    // A refresh overtaken by another log-in that rebuilds the tree stops
    // spinning (here its own log-in hangs on a platform that does not answer).
    platform->scriptMatching(2, "", sim::PlatformAction::of(sim::PlatformAction::Kind::NoReply));
    const size_t hungBefore = platform->requests(2).size();
    driver->pullToRefresh(*monitor->tableView());
    ASSERT_TRUE(monitor->isRefreshLogin());
    // Its request must meet the script: cleared before it arrives, it would be answered.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return platform->requests(2).size() > hungBefore; }, 60));
    monitor->loadData();
    EXPECT_FALSE(monitor->isRefreshLogin());
    EXPECT_FALSE(monitor->slimeView()->isRefreshing());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([] { return !CVyrPlayManager::GetInstance()->IsLoginBusy(); }, 60));
    platform->clearScripts();
    kit::RunLoop::main().advance(3);

    // A failed refresh keeps the rows, from their copies, and says it failed.
    kit::Keychain::setPassword("wrong", kit::kBundleIdentifier, "alice");
    driver->pullToRefresh(*monitor->tableView());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !monitor->isRefreshLogin(); }, 60));
    auto overlays = driver->overlays();
    ASSERT_FALSE(overlays.empty());
    EXPECT_EQ(overlays.back()->labelText(), "登录失败，请稍后重试");
    kit::RunLoop::main().advance(3);
    EXPECT_EQ(RowTexts(), rows);
    EXPECT_TRUE(detached());
    EXPECT_FALSE(monitor->slimeView()->isRefreshing());
    // The kept rows still answer: an offline camera says so, a node closes and opens again.
    auto table = monitor->tableView();
    ASSERT_TRUE(driver->scrollRowIntoView(*table, {0, 6}));
    auto offline = std::dynamic_pointer_cast<MonitorListTableViewCell>(table->cellForRow({0, 6}));
    ASSERT_TRUE(offline);
    ASSERT_TRUE(driver->tap(*offline->startMonitoringBtn()));
    ASSERT_EQ(driver->alerts().size(), 1u);
    EXPECT_EQ(driver->alerts()[0]->message(), "摄像头不在线");
    driver->tap(*driver->alerts()[0], 0);
    // Back to the top by the wheel: a drag there would pull the list into another refresh, whose
    // log-in would still run when the test ends.
    for (int i = 0; i < 20 && table->contentOffset().y > 0; ++i) ASSERT_TRUE(driver->wheel(*table, 0, -300));
    ASSERT_TRUE(driver->tapRow(*table, {0, 0}));
    EXPECT_EQ(RowTexts().size(), 5u);
    ASSERT_TRUE(driver->tapRow(*table, {0, 0}));
    EXPECT_EQ(RowTexts(), rows);
    EXPECT_FALSE(monitor->isRefreshLogin()) << "no refresh left running";
}

TEST_F(MonitorIndexTest, SearchFiltersByCameraNameUnderTheirNodes) {
    Show();
    SignInAndLoad();
    auto search = monitor->strongSearchDisplayController();
    auto bar = search->searchBar();
    // The bar sits above the first row: a drag down brings it into sight.
    EXPECT_TRUE(driver->visibleRectInWindow(*bar).isEmpty());
    ASSERT_TRUE(driver->drag(*monitor->tableView(), {0, 80}));
    auto results = search->searchResultsTableView();
    auto resultTexts = [&] { return RowTexts(results); };
    struct Case {
        const char* typed;
        std::vector<std::string> rows;
    } cases[] = {
        {"门", {"group 总部", "camera 后门", "camera 大门"}},
        {"yard", {"group 总部", "camera Yard(已到期)（离线）"}},
        {"A", {"group 总部", "camera Yard(已到期)（离线）", "group Branch", "camera Lapsed(已到期)",
               "camera Gate（离线）"}},
        {"zzz", {}},
        // The suffixes are the row's, not the camera's name.
        {"到期", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(driver->clear(*bar->textField()));
        ASSERT_TRUE(driver->type(*bar->textField(), c.typed));
        EXPECT_TRUE(search->isActive());
        EXPECT_EQ(resultTexts(), c.rows);
    }
    // A closed node's cameras are found too.
    ASSERT_TRUE(driver->clear(*bar->textField()));
    auto dimming = driver->findByAccessibilityLabel("search dimming");
    ASSERT_TRUE(dimming && driver->tap(*dimming));
    EXPECT_FALSE(search->isActive());
    EXPECT_TRUE(monitor->filteredNodes().empty());
    ASSERT_TRUE(driver->tapRow(*monitor->tableView(), {0, 0}));
    ASSERT_EQ(RowTexts().size(), 5u);
    ASSERT_TRUE(driver->drag(*monitor->tableView(), {0, 80}));
    ASSERT_TRUE(driver->type(*bar->textField(), "后"));
    EXPECT_EQ(resultTexts(), (std::vector<std::string>{"group 总部", "camera 后门"}));
}

}  // namespace
