// The chat settings screen and the pages it opens, driven through the window
// against the messaging server: push options read, edited by taps, saved and
// read back by a new session; the diagnostics upload; the automatic sign-in
// switch; the sign-out.
#include <gtest/gtest.h>

#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/BlackListViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/DebugViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/PushNotificationViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/SettingsViewController.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/storage/ManagedStore.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "tests/VyrSDK/MessagingService/ImScreenTest.h"

namespace imscreens {
namespace {

// The hours are passed as they are stored: -1 and -1 stand beside quiet being false, 22 and 7 for
// night hours, 0 and 24 for the whole day. The results are compared as whole structs, so a field
// left out here would weaken those comparisons.
im::PushOptions Options(int style, bool quiet, int start, int end, std::string nick = "") {
    im::PushOptions o;
    o.nickName = std::move(nick);
    o.displayStyle = style;
    o.noDisturbing = quiet;
    o.noDisturbingStartH = start;
    o.noDisturbingEndH = end;
    return o;
}

// Signs the shared client in as a new user and keeps a navigation stack over a plain root, so each
// test can push a screen and leave it again. Requests go out through the client, taps through the
// driver, and the results are read from the server.
class ChatSettingsTest : public ImScreenTest {
protected:
    void SetUp() override {
        ImScreenTest::SetUp();
        me = account("me");
        ASSERT_TRUE(signInShared(me));
        nav = showInNavigation(std::make_shared<kit::ViewController>());
    }
    template <class T>
    std::shared_ptr<T> Push(std::shared_ptr<T> screen) {
        nav->pushViewController(screen, true);
        // Gives the animated push time to finish before a test looks for views or taps them.
        driver->advance(0.5);
        return screen;
    }
    // Stores options on the server through the library and waits for its answer.
    void StoreOptions(const im::PushOptions& o) {
        bool saved = false;
        client->updatePushOptions(o, [&](im::OptError e) {
            EXPECT_FALSE(e);
            saved = true;
        });
        ASSERT_TRUE(waitUntil([&] { return saved; }));
    }
    // One more request over the shared client's link, answered: every request
    // the client sent before it has been handled by the server.
    void Sentinel() {
        bool answered = false;
        // The contacts themselves do not matter and an error counts as an answer too. The request
        // costs one frame on the server, which the test that counts frames has to include.
        client->fetchContacts([&](auto, auto) { answered = true; });
        ASSERT_TRUE(waitUntil([&] { return answered; }));
    }
    // Which of the three no-disturbing rows show a checkmark.
    std::vector<bool> Checked(PushNotificationViewController& screen) {
        // The result follows the rows of section 1 from top to bottom, so {false, true, false}
        // means the night row alone. A row without a cell counts as unchecked.
        std::vector<bool> out;
        auto table = screen.tableView();
        for (int r = 0; r < 3; ++r) {
            auto cell = table->cellForRow({1, r});
            out.push_back(cell && cell->accessoryType() == kit::TableViewCellAccessoryType::Checkmark);
        }
        return out;
    }
    // The texts of the hints showing (not the screen's progress overlay).
    std::vector<std::string> Hints(const kit::ViewController& screen) {
        // The progress overlay is left out by identity, otherwise its waiting text would pass for
        // a hint. Overlays that are hidden or faded to alpha 0 are skipped as well.
        auto hud = UIViewControllerHUD::HUD(screen);
        std::vector<std::string> out;
        for (const auto& o : driver->overlays())
            if (o != hud && !o->isHidden() && o->alpha() > 0) out.push_back(o->labelText());
        return out;
    }

    std::string me;
    std::shared_ptr<kit::NavigationController> nav;
};

TEST_F(ChatSettingsTest, PushOptionsAreShownAsTheLibraryHoldsThem) {
    // One state stored on the server and what a newly pushed screen must make of it.
    struct Row {
        const char* name;
        im::PushOptions stored;
        bool switchOn;
        std::vector<bool> checked;  // 开启, 只在夜间开启, 关闭
    };
    // The switch follows the display style, 1 on and 0 off, independently of the hours. The
    // checkmark looks at the quiet flag first: false with 22 to 7 still checks 关闭. With the flag
    // set, the hours must match a row exactly, so 23 to 6 checks none.
    const Row rows[] = {
        {"no-disturbing off: only 关闭 is checked", Options(0, false, -1, -1), false, {false, false, true}},
        {"off with hours left over: the hours are not read", Options(0, false, 22, 7), false, {false, false, true}},
        {"night hours", Options(1, true, 22, 7), true, {false, true, false}},
        {"all day", Options(0, true, 0, 24), false, {true, false, false}},
        {"other hours: no row", Options(1, true, 23, 6), true, {false, false, false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StoreOptions(row.stored);
        auto screen = Push(std::make_shared<PushNotificationViewController>());
        EXPECT_EQ(screen->title(), "消息推送设置");
        auto table = screen->tableView();
        EXPECT_EQ(table->numberOfSections(), 2);
        EXPECT_EQ(table->cellForRow({0, 0})->textLabel()->text(), "通知显示消息详情");
        EXPECT_EQ(screen->pushDisplaySwitch()->isOn(), row.switchOn);
        EXPECT_TRUE(driver->isVisible(*screen->pushDisplaySwitch()));
        EXPECT_EQ(table->rectForHeaderInSection(0).height(), 0);
        EXPECT_EQ(table->rectForHeaderInSection(1).height(), 30);
        EXPECT_TRUE(driver->findByText("功能消息免打扰"));
        EXPECT_EQ(Checked(*screen), row.checked);
        // With no-disturbing off the screen reports -1 as its start even if the server holds other
        // hours, as in the row that stores 22 to 7.
        if (!row.stored.noDisturbing) {
            EXPECT_EQ(screen->noDisturbingStart(), -1);
        }
        // Leaves without saving, so the next round stores its own options and reads them with a
        // new screen.
        driver->tapBackButton();
        driver->advance(0.5);
    }
}

TEST_F(ChatSettingsTest, EditedPushOptionsAreSavedAndReadBackByANewSession) {
    // Switch taps the details switch, Night and Off tap their rows. The two all-day steps tap the
    // same row and differ in how they answer the alert that follows.
    enum Step { Switch, AllDayYes, AllDayNo, Night, Off };
    // The steps are applied to the stored options. checkedBeforeSave is what the screen shows
    // while the edit is still local, and sends tells whether saving must produce a request.
    struct Row {
        const char* name;
        im::PushOptions stored;
        std::vector<Step> steps;
        std::vector<bool> checkedBeforeSave;
        bool sends;
        im::PushOptions expected;  // on the server afterwards
    };
    // What counts for sending is the final state against the stored one, not whether anything was
    // tapped: switching twice takes the style from 1 to 0 and back to 1, so nothing goes out. The
    // first row carries a nick name to show that an update of the style keeps it.
    const Row rows[] = {
        {"details switched off: display style 0", Options(1, false, -1, -1, "小明"), {Switch}, {false, false, true},
         true, Options(0, false, -1, -1, "小明")},
        {"night hours chosen", Options(0, false, -1, -1), {Night}, {false, true, false}, true, Options(0, true, 22, 7)},
        {"all day, confirmed with 是", Options(1, false, -1, -1), {AllDayYes}, {true, false, false}, true,
         Options(1, true, 0, 24)},
        {"off after night hours", Options(0, true, 22, 7), {Off}, {false, false, true}, true,
         Options(0, false, -1, -1)},
        {"all day answered 否: nothing changes", Options(0, true, 22, 7), {AllDayNo}, {false, true, false}, false,
         Options(0, true, 22, 7)},
        {"saved without a change: nothing is sent", Options(1, true, 0, 24), {}, {true, false, false}, false,
         Options(1, true, 0, 24)},
        {"switched twice: back as it was", Options(1, false, -1, -1), {Switch, Switch}, {false, false, true}, false,
         Options(1, false, -1, -1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string user = account("push");
        ASSERT_TRUE(signInShared(user));
        StoreOptions(row.stored);
        auto screen = Push(std::make_shared<PushNotificationViewController>());
        auto table = screen->tableView();
        for (Step step : row.steps) {
            switch (step) {
            case Switch: ASSERT_TRUE(driver->tap(*screen->pushDisplaySwitch())); break;
            case Night: ASSERT_TRUE(driver->tapRow(*table, {1, 1})); break;
            case Off: ASSERT_TRUE(driver->tapRow(*table, {1, 2})); break;
            case AllDayYes:
            case AllDayNo: {
                // Tapping the all-day row has no effect until the alert is answered. The other
                // button, 是, applies 0 to 24; the cancel button, 否, leaves the earlier choice
                // checked.
                ASSERT_TRUE(driver->tapRow(*table, {1, 0}));
                driver->advance(0.5);
                auto alerts = driver->alerts();
                ASSERT_EQ(alerts.size(), 1u);
                EXPECT_EQ(alerts[0]->title(), "设置提醒");
                EXPECT_EQ(alerts[0]->message(), "此设置会导致全天都处于免打扰模式, 不会再收到推送消息. 是否继续?");
                EXPECT_EQ(alerts[0]->buttonTitleAtIndex(alerts[0]->cancelButtonIndex()), "否");
                ASSERT_TRUE(driver->tap(*alerts[0], step == AllDayYes ? alerts[0]->firstOtherButtonIndex()
                                                                      : alerts[0]->cancelButtonIndex()));
                break;
            }
            }
            // Lets the alert close and the row settle before the next step or the checks below.
            driver->advance(0.5);
        }
        EXPECT_EQ(Checked(*screen), row.checkedBeforeSave);
        EXPECT_FALSE(table->indexPathForSelectedRow()) << "a chosen row is deselected";

        // Storing the options and opening the screen may have sent requests of their own. They
        // must be handled before the count is read, or they would show up in the difference as if
        // saving had sent them.
        Sentinel();
        const size_t framesBefore = server().framesHandled();
        auto save = screen->navigationItem().rightBarButtonItem();
        ASSERT_TRUE(save);
        ASSERT_TRUE(driver->tapBarButton(*save));
        driver->advance(0.5);
        EXPECT_NE(nav->topViewController(), screen) << "saving leaves the screen";
        Sentinel();
        // The second sentinel is itself one frame, so an update plus the sentinel makes 2 and the
        // sentinel alone makes 1.
        EXPECT_EQ(server().framesHandled() - framesBefore, row.sends ? 2u : 1u)
            << "an update only when something changed (besides the sentinel)";

        // A new session of the user, on another device, reads what the server keeps.
        bool done = false;
        client->signOut([&](auto, auto) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        auto fresh = peer(user);
        // The options may arrive some time after the sign-in, hence the wait. The comparison
        // covers the nick name too, so the first row fails if saving drops 小明.
        EXPECT_TRUE(waitUntil([&] { return fresh->pushOptions() == row.expected; }))
            << "style " << fresh->pushOptions().displayStyle << " quiet " << fresh->pushOptions().noDisturbing
            << " " << fresh->pushOptions().noDisturbingStartH << "-" << fresh->pushOptions().noDisturbingEndH;
        bool out = false;
        fresh->signOut([&](auto, auto) { out = true; });
        ASSERT_TRUE(waitUntil([&] { return out; }));
        // The session is signed out and answered before its client is let go, so the next round
        // starts without one left over from this user.
        peers.clear();
    }
}

TEST_F(ChatSettingsTest, TheDiagnosticsPageShowsTheVersionAndUploadsTheLog) {
    auto screen = Push(std::make_shared<DebugViewController>());
    EXPECT_EQ(screen->title(), "诊断");
    auto cell = screen->tableView()->cellForRow({0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "SDK 版本");
    EXPECT_EQ(cell->detailTextLabel()->text(), client->version());
    EXPECT_FALSE(client->version().empty());

    // Both rows run on the same screen and their order matters: the second signs the client out,
    // and nothing signs it in again.
    struct Row {
        const char* name;
        bool signedIn;
        bool uploads;
    };
    for (Row row : {Row{"signed in: the log reaches the service", true, true},
                    Row{"signed out: the library's refusal is said", false, false}}) {
        SCOPED_TRACE(row.name);
        if (!row.signedIn) {
            bool done = false;
            client->signOut([&](auto, auto) { done = true; });
            ASSERT_TRUE(waitUntil([&] { return done; }));
        }
        const size_t logsBefore = server().uploadedLogs(me).size();
        ASSERT_TRUE(driver->tapText("上传运行日志"));
        // Fetched right after the tap, before any time is advanced, to catch the overlay while the
        // upload is still under way.
        auto hud = UIViewControllerHUD::HUD(*screen);
        ASSERT_TRUE(hud);
        EXPECT_EQ(hud->labelText(), "正在上传...");
        // A hint appears whether the upload succeeds or is refused, so it marks the end in both
        // rows. The half second after it lets the progress overlay fade.
        ASSERT_TRUE(waitUntil([&] { return !Hints(*screen).empty(); }));
        driver->advance(0.5);
        EXPECT_TRUE(hud->isHidden() || hud->alpha() == 0) << "the wait is over";
        auto hints = Hints(*screen);
        ASSERT_EQ(hints.size(), 1u);
        auto logs = server().uploadedLogs(me);
        if (row.uploads) {
            EXPECT_EQ(hints[0], "上传成功");
            ASSERT_EQ(logs.size(), logsBefore + 1);
            EXPECT_NE(logs.back().find(client->version()), std::string::npos) << "the library's log";
        } else {
            // The wording of the refusal is left open: it must say something, and not claim
            // success.
            EXPECT_NE(hints[0], "上传成功");
            EXPECT_FALSE(hints[0].empty());
            EXPECT_EQ(logs.size(), logsBefore);
        }
        // A hint still showing would end the next round's wait at once and be read as its result.
        driver->advance(3);  // the hint goes
    }
    ASSERT_TRUE(driver->tapBarButton(*screen->navigationItem().leftBarButtonItem()));
    driver->advance(0.5);
    EXPECT_NE(nav->topViewController(), screen);
}

TEST_F(ChatSettingsTest, TheAutomaticSignInSwitchShowsAndSetsTheLibrarysSetting) {
    // Each start value is tapped twice, so both directions are checked: from on, the library must
    // read off and then on again.
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "library on" : "library off");
        client->setAutoLogin(stored);
        auto screen = Push(std::make_shared<SettingsViewController>());
        EXPECT_EQ(screen->autoLoginSwitch()->isOn(), stored) << "shown from the start";
        ASSERT_TRUE(driver->tap(*screen->autoLoginSwitch()));
        EXPECT_EQ(client->isAutoLogin(), !stored);
        ASSERT_TRUE(driver->tap(*screen->autoLoginSwitch()));
        EXPECT_EQ(client->isAutoLogin(), stored);
        driver->tapBackButton();
        driver->advance(0.5);
    }
}

TEST_F(ChatSettingsTest, TheRowsOpenTheirPages) {
    auto screen = Push(std::make_shared<SettingsViewController>());
    EXPECT_EQ(screen->title(), "设置");
    auto table = screen->tableView();
    // A row of the settings table, its text and the page a tap on it must push.
    struct Row {
        int row;
        const char* text;
        const char* opens;  // class of the screen pushed, empty: none
    };
    const Row rows[] = {
        {0, "自动登录", ""},
        {1, "消息推送设置", "PushNotificationViewController"},
        {2, "黑名单", "BlackListViewController"},
        {3, "诊断", "DebugViewController"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto cell = table->cellForRow({0, row.row});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text(), row.text);
        EXPECT_EQ(cell->accessoryType(), row.row == 0 ? kit::TableViewCellAccessoryType::None
                                                       : kit::TableViewCellAccessoryType::DisclosureIndicator);
        EXPECT_EQ(table->rectForRow({0, row.row}).height(), 50);
        ASSERT_TRUE(driver->tapRow(*table, {0, row.row}));
        driver->advance(0.5);
        // Holds for the switch row as well, which opens nothing and must leave the settings screen
        // on top.
        EXPECT_FALSE(table->indexPathForSelectedRow());
        if (*row.opens) {
            ASSERT_NE(nav->topViewController(), screen);
            EXPECT_EQ(nav->topViewController()->className(), row.opens);
            // The page's own left button is tried only if no back button could be tapped; the
            // diagnostics page, for one, is left that way in its own test.
            ASSERT_TRUE(driver->tapBackButton() ||
                        driver->tapBarButton(*nav->topViewController()->navigationItem().leftBarButtonItem()));
            driver->advance(0.5);
        }
        EXPECT_EQ(nav->topViewController(), screen);
    }
}

TEST_F(ChatSettingsTest, SigningOutEmptiesTheRequestsBeforeAnnouncingIt) {
    // The request list is a shared controller backed by the default store, so the test sets up a
    // store of its own and clears the list before adding to it.
    kit::ManagedContext::resetDefaultStore();
    ASSERT_TRUE(kit::ManagedContext::setupDefaultStore("UIDemo"));
    auto requests = ApplyViewController::shareController();
    requests->clear();
    // One request is put in so that a count of 0 later proves the list was emptied.
    requests->addNewApply({{"applyStyle", kit::Value(1)},
                           {"username", kit::Value("li_wei")},
                           {"groupId", kit::Value("1001")},
                           {"applyMessage", kit::Value("li_wei 邀请你加入群组'仓库'")}});
    ASSERT_EQ(requests->dataSource().size(), 1u);

    auto screen = Push(std::make_shared<SettingsViewController>());
    const std::string title = "退出登录(" + me + ")";
    ASSERT_TRUE(driver->findByText(title)) << "the footer names the user signed in";

    std::vector<std::pair<bool, size_t>> announced;  // (value, requests then)
    // The rows the list holds in memory (its data source would fill itself from the store again).
    auto requestTable = requests->tableView();
    // Counting inside the callback captures the list at the moment of the announcement; a count
    // taken after the wait could not tell which came first. The callback refers to locals of this
    // test, so the observer has to be removed before they go.
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(
        "loginStateChange", [&](const kit::Notification& n) {
            announced.emplace_back(n.object.asBool(), requests->numberOfRows(*requestTable, 0));
        });
    ASSERT_TRUE(driver->tapText(title));
    auto hud = UIViewControllerHUD::HUD(*screen);
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText(), "正在退出...");
    ASSERT_TRUE(waitUntil([&] { return !announced.empty(); }));
    kit::NotificationCenter::defaultCenter().removeObserver(observer);
    // Exactly one announcement, with the value false for signed out and no requests left.
    // Announcing before emptying would give {false, 1}.
    EXPECT_EQ(announced, (std::vector<std::pair<bool, size_t>>{{false, 0}}));
    EXPECT_FALSE(client->isSignedIn());
    EXPECT_TRUE(server().isSignedIn(me) == false);
    // The footer keeps the name it was made with.
    EXPECT_TRUE(driver->findByText(title));
    // Leaves the shared list and the default store empty for whichever test runs next.
    requests->clear();
    kit::ManagedContext::resetDefaultStore();
}

}  // namespace
}  // namespace imscreens
