// The application's messaging events against the messaging server with real
// clients: request rows and badges, sound at most every 3 s, notices and the
// do-not-disturb hours, the alerts, and the three ways out that end in the
// log-in form (a second client signing in with the same account among them).
#include <gtest/gtest.h>

#include "VyrSDK/MessagingService/MessagingService.h"
#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"
#include "VyrSDK/MessagingService/UI/media/CallViewController.h"
#include "VyrSDK/MessagingService/UI/media/MessageReadManager.h"
#include "app/base/AppDelegate.h"
#include "app/signin/LoginViewController.h"
#include "app/signin/MessagingEvents.h"
#include "monitor/screens/MessageIndexController.h"
#include "platform/im/Group.h"
#include "platform/im/Message.h"
#include "platform/im/MessageBody.h"
#include "platform/kit/text/TimeZone.h"
#include "platform/kit/ui/ActionSheet.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/BlockAlertView.h"
#include "platform/kit/ui/DesktopServices.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/movie/MoviePlayerViewController.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/TabBarController.h"
#include "platform/kit/ui/TabBarItem.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/im/ImWorld.h"
#include "tests/support/media/MovieFixture.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

// Stands in for the conversation list: it counts its refreshes.
class FakeChatList : public kit::ViewController {
public:
    // Only the contact-removal test reads the count, and it compares two readings, so the number
    // of refreshes per event may change freely.
    void refreshDataSource() { ++refreshes; }
    int refreshes = 0;
};

// Stands in for the device-tree tab: it presents the log-in form and is its delegate.
class FakeMonitor : public kit::ViewController, public LoginViewControllerDelegate {
public:
    // Nothing has to happen here. The tests take the form down by posting "loginStateChange" with
    // true, not through this callback.
    void loginViewControllerDidLoginSucceed() override {}
};

// 12 December 2026 at hh:mm UTC.
double at(int hh, int mm) { return 1797033600 + hh * 3600 + mm * 60; }

// Counts up through the whole process, so each test signs in with names of its own ("me1" and
// "peer1", then "me2" and "peer2") on the server all tests share.
int counter = 0;

class MessagingEventsTest : public kit::UiTest {
protected:
    // The order matters: the home folder is fresh before any client signs in, and the application
    // has its window, presenter, chat and tabs before the events object is created from it. The
    // events become a delegate only after the sign-in, so the tests start with that callback
    // already past.
    void SetUp() override {
        kit::UiTest::SetUp();
        apptest::useFreshHome(home);
        // The do-not-disturb hours are compared with local time. With UTC as the default they
        // match the times built by at() on any machine.
        kit::TimeZone::setDefault("UTC");
        const std::string n = std::to_string(++counter);
        me = "me" + n;
        peerName = "peer" + n;
        vyrtest::ImWorld::server().createAccount(me, "pw");
        vyrtest::ImWorld::server().createAccount(peerName, "pw");
        // The request list belongs to the process-wide client's user.
        client = signIn(im::Client::shared(), me);
        // The peer is a second, separate client with its own folder, so the two users share
        // nothing but the server.
        peer = signIn(vyrtest::ImWorld::makeClient(home / ("peer-" + n)), peerName);

        app = std::make_shared<AppDelegate>();
        app->setWindow(window);
        app->setMessagingClient(client);
        kit::Application::shared().setDelegate(app);
        monitor = std::make_shared<FakeMonitor>();
        // The same object serves as presenter and as delegate. The delegate goes in as a raw
        // pointer, so monitor must live as long as the application may use it.
        app->setLoginPresenter(monitor, monitor.get());
        chat = std::make_shared<FakeChatList>();
        app->setChatController(chat);
        tabs = std::make_shared<kit::TabBarController>();
        // The tests choose tabs by these positions: 0 is the device tree, 1 is the chat.
        tabs->setViewControllers({std::make_shared<kit::NavigationController>(monitor),
                                  std::make_shared<kit::NavigationController>(chat)});
        app->setTabBarController(tabs);
        window->setRootViewController(tabs);
        kit::Application::shared().becomeActive();
        events = MessagingEvents::create(*app);
        app->setMessagingEvents(events);
        client->addDelegate(events);
        // The service and the request list are process-wide, so rows of an earlier test would
        // otherwise count in this one.
        MessagingService::sharedInstance()->clearApply();
        ApplyViewController::shareController()->clear();
        Settle();
    }
    // Works from the outside in: alerts are closed, the events are unhooked, the clients sign out,
    // and only then do the window, the events and the application go. Later tests use the same
    // shared client and application.
    void TearDown() override {
        for (auto& a : driver->alerts()) a->dismissWithClickedButtonIndex(a->cancelButtonIndex(), false);
        // Unhooked before the sign-outs below, so these don't reach the events and start a log-in
        // form during the clean-up.
        client->removeDelegate(events.get());
        // second is null in tests that don't need it, and client may already be signed out by the
        // test itself, so both conditions are checked.
        for (auto& c : {client, peer, second})
            if (c && c->isSignedIn()) {
                bool out = false;
                c->signOut([&](auto, auto) { out = true; });
                // The callback writes to the local flag, so the loop runs until it has been
                // called, for at most 60 s.
                kit::RunLoop::main().runUntil([&] { return out; }, 60);
            }
        MessagingService::sharedInstance()->clearApply();
        window->setRootViewController(nullptr);
        events.reset();
        // Dropped here and not left to the destructor: members are destroyed in reverse order, so
        // monitor, which the application knows by a raw pointer, would otherwise go first.
        app.reset();
        kit::Application::shared().reset();
        kit::TimeZone::setDefault("");
        kit::UiTest::TearDown();
    }
    // Turns the asynchronous sign-in into a blocking one by running the main loop for up to 60 s.
    // A failure is recorded but doesn't stop the test, and the client comes back either way so
    // that the call can be used in an assignment. All accounts here have the password "pw".
    std::shared_ptr<im::Client> signIn(std::shared_ptr<im::Client> c, const std::string& user) {
        bool done = false;
        im::OptError error;
        c->signIn(user, "pw", [&](auto, auto e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return done; }, 60));
        // The description is read only when there is an error, since the optional is empty after a
        // success.
        EXPECT_FALSE(error) << (error ? error->description : "");
        return c;
    }
    // Runs the main loop for a stretch so that animations and posted work can finish. Where the
    // end depends on the server, the tests use waitUntil instead.
    void Settle(double seconds = 0.5) { kit::RunLoop::main().advance(seconds); }
    // The form is up once: another way out presents nothing new; signed in again, it goes.
    void ExpectTheFormOnceThenSignedInAgain(const std::shared_ptr<LoginViewController>& form) {
        // Plays a further way out while the form is already up.
        kit::NotificationCenter::defaultCenter().post("loginStateChange", kit::Value(false));
        Settle(1);
        EXPECT_EQ(monitor->presentedViewController(), form);
        // A second form could also be stacked on the first one, so both the presenter and the form
        // itself are checked.
        EXPECT_EQ(form->presentedViewController(), nullptr);
        // Only the notification is posted and no client signs in. A caller that goes on needing a
        // session must sign in by itself.
        kit::NotificationCenter::defaultCenter().post("loginStateChange", kit::Value(true));
        Settle(1);
        EXPECT_EQ(monitor->presentedViewController(), nullptr);
    }
    // Empty when the tab has no badge, which is different from a badge showing "0".
    std::optional<std::string> badge() const { return chat->tabBarItem()->badgeValue(); }
    // Notices add up over a test, so callers compare with an earlier count or with the running
    // total.
    size_t notices() const { return kit::Application::shared().scheduledLocalNotifications().size(); }
    // Needs at least one notice, because back() on an empty list is undefined. Callers wait for
    // the count first.
    std::string lastNotice() const { return kit::Application::shared().scheduledLocalNotifications().back().alertBody; }
    // Gives the last alert in the driver's list, or null when there is none. With several alerts
    // open the others are ignored, so a test that expects a certain one must check its tag or
    // text.
    std::shared_ptr<kit::AlertView> alert() const {
        auto all = driver->alerts();
        return all.empty() ? nullptr : all.back();
    }
    // A text from the peer, waited for through the library (the events see it first).
    void textFromPeer(const std::string& text) {
        // The wait is for a rise over this number, so texts left unread from earlier calls don't
        // matter. A failed assertion here leaves only this helper, not the test that called it.
        const int before = client->unreadMessagesCount();
        peer->sendMessage(im::Message::create(me, {std::make_shared<im::TextBody>(text)}));
        ASSERT_TRUE(waitUntil([&] { return client->unreadMessagesCount() > before; }));
    }

    // Declared first and therefore destroyed last among the members, after the clients whose
    // folders lie inside it.
    apptest::TempFolder home;
    std::string me, peerName;
    // second stays empty until a test signs in another client. TearDown signs it out, so tests
    // store their extra client here and not in a local variable.
    std::shared_ptr<im::Client> client, peer, second;
    std::shared_ptr<AppDelegate> app;
    std::shared_ptr<FakeMonitor> monitor;
    std::shared_ptr<FakeChatList> chat;
    std::shared_ptr<kit::TabBarController> tabs;
    std::shared_ptr<MessagingEvents> events;
};

TEST_F(MessagingEventsTest, RequestsBecomeRowsAndTheBadgesFollowTheLastCount) {
    apptest::PinnedNow now(at(12, 0));
    auto list = ApplyViewController::shareController();
    // The client is shared by all tests, so sounds are counted as a difference from this starting
    // value.
    const int sounds = client->newMessageSoundCount();
    // The call returns an error value that is empty on success, hence the assertion for false.
    ASSERT_FALSE(peer->sendFriendRequest(me, ""));
    ASSERT_TRUE(waitUntil([&] { return list->dataSource().size() == 1; }));
    const auto& row = *list->dataSource()[0];
    EXPECT_EQ(row.style(), 0);
    EXPECT_EQ(row.applicantUsername(), peerName);
    EXPECT_EQ(row.reason(), "") << "an empty message stays empty";
    EXPECT_EQ(badge(), "1");
    EXPECT_EQ(client->newMessageSoundCount() - sounds, 1);
    EXPECT_EQ(notices(), 0u) << "no notice in the foreground";

    // Three unread texts: the tab shows the unread count, the icon too.
    for (int i = 0; i < 3; ++i) textFromPeer("你好 " + std::to_string(i));
    // One request is still untreated and three texts are unread, yet the badge is "3" and not "4":
    // the two counts replace each other and are never added up.
    ASSERT_TRUE(waitUntil([&] { return badge() == std::optional<std::string>("3"); }));
    EXPECT_EQ(kit::Application::shared().applicationIconBadgeNumber(), 3);
    // A group invitation: the tab shows the untreated count again; the icon keeps the unread one.
    bool made = false;
    // Inviting the user while creating the group produces the second request. The local flag is
    // written by the callback, so the next line waits for it as well as for the row.
    peer->createGroup("夜班", "", {me}, "", {im::GroupStyle::PrivateMembersInvite, 0}, [&](auto, auto) { made = true; });
    ASSERT_TRUE(waitUntil([&] { return made && list->dataSource().size() == 2; }));
    // Two untreated requests, the friend request and the invitation, replace the "3" of the unread
    // texts.
    EXPECT_EQ(badge(), "2");
    EXPECT_EQ(kit::Application::shared().applicationIconBadgeNumber(), 3);
    // New rows go in at the front, so index 0 is the invitation (style 1) and the friend request
    // (style 0) has moved to index 1.
    EXPECT_EQ(list->dataSource()[0]->style(), 1);
    // Everything read: the unread count 0 removes the tab's badge and zeroes the icon.
    for (auto& c : client->conversations()) c->markAllMessagesAsRead();
    // Called directly, so the counts are worked out again at this point without waiting for an
    // event from the library.
    events->setupUnreadMessageCount();
    // The badge goes although both requests are still in the list, because the unread count was
    // the last one to be applied.
    EXPECT_EQ(badge(), std::nullopt);
    EXPECT_EQ(kit::Application::shared().applicationIconBadgeNumber(), 0);
}

TEST_F(MessagingEventsTest, SoundAtMostEveryThreeSecondsAndNoticesOnlyInTheBackground) {
    apptest::PinnedNow now(at(12, 0));
    const int sounds = client->newMessageSoundCount(), vibrations = client->vibrationCount();
    // No message at all gets the default text, as the check of row 1 below shows. An empty
    // message, by contrast, stays empty.
    events->friendRequestReceived("a", std::nullopt);
    now.set(at(12, 0) + 1);
    events->friendRequestReceived("b", std::string("hi"));
    EXPECT_EQ(client->newMessageSoundCount() - sounds, 1) << "two requests a second apart: one sound";
    EXPECT_EQ(client->vibrationCount() - vibrations, 1);
    // The 3 s limit holds back only sound and vibration. Both requests still become rows.
    EXPECT_EQ(ApplyViewController::shareController()->dataSource().size(), 2u);
    EXPECT_EQ(ApplyViewController::shareController()->dataSource()[1]->reason(), "a 添加你为好友");
    // Exactly 3 s after the first sound is enough. It also shows that the silent request at 1 s
    // didn't restart the interval, since only 2 s have passed since then.
    now.set(at(12, 0) + 3);
    events->playSoundAndVibration();
    EXPECT_EQ(client->newMessageSoundCount() - sounds, 2);

    kit::Application::shared().enterBackground();
    events->friendRequestReceived("c", std::nullopt);
    // The requests of "a" and "b" came in the foreground and left no notice, so this is the first.
    ASSERT_EQ(notices(), 1u);
    const auto& n = kit::Application::shared().scheduledLocalNotifications().back();
    EXPECT_EQ(n.alertBody, "c 添加你为好友");
    EXPECT_EQ(n.alertAction, "打开");
    // A message in the background: the notice, simple text by default.
    now.set(at(12, 1));
    textFromPeer("在吗");
    ASSERT_TRUE(waitUntil([&] { return notices() == 2; }));
    EXPECT_EQ(lastNotice(), "您有一条新消息");
    // With details shown: sender and summary.
    bool saved = false;
    // The options are read, changed in one field and sent back whole, so the other settings keep
    // their values.
    im::PushOptions o = client->pushOptions();
    o.displayStyle = 1;
    client->updatePushOptions(o, [&](auto) { saved = true; });
    // The next text must not come before the new display style is saved, or its notice could still
    // carry the simple wording.
    ASSERT_TRUE(waitUntil([&] { return saved; }));
    now.set(at(12, 2));
    textFromPeer("门口有人");
    ASSERT_TRUE(waitUntil([&] { return notices() == 3; }));
    EXPECT_EQ(lastNotice(), peerName + ":门口有人");
}

TEST_F(MessagingEventsTest, DoNotDisturbSilencesGroupMessagesInItsHours) {
    // Notices appear only in the background, so without this the expected notices below would be
    // missing.
    kit::Application::shared().enterBackground();
    std::string night;
    // A failed creation stores "?", so the wait ends in both cases and the check after it tells
    // failure from success.
    client->createGroup("夜班", "", {}, "", {im::GroupStyle::PrivateOwnerInvites, 0},
                        [&](im::GroupPtr g, im::OptError) { night = g ? g->groupId() : "?"; });
    ASSERT_TRUE(waitUntil([&] { return !night.empty(); }));
    ASSERT_NE(night, "?");
    // Builds the message by hand for messageReceived, without the server. The sender is the peer
    // and the conversation is the group, as they would be for a text from another member.
    auto groupMessage = [&](const std::string& group) {
        auto m = im::Message::create(group, {std::make_shared<im::TextBody>("有人")});
        m->setIsGroup(true);
        m->setConversationChatter(group);
        m->setFrom(peerName);
        m->setGroupSenderName(peerName);
        return m;
    };
    // The counterpart outside a group: the conversation carries the peer's name and the group flag
    // stays unset.
    auto oneToOne = [&] {
        auto m = im::Message::create(me, {std::make_shared<im::TextBody>("hi")});
        m->setFrom(peerName);
        m->setConversationChatter(peerName);
        return m;
    };
    // One row of settings, time and kind of message. noticed is the expected result for the sound
    // and the notice together.
    struct Case {
        const char* name;
        bool quiet;
        int start, end;
        double when;
        bool group;
        bool noticed;
    };
    // The span may run over midnight, and the end hour belongs to it: with 22 to 7, 07:59 is still
    // quiet and 08:00 no longer is. Hours of -1 count as not set and silence nothing, and
    // one-to-one messages get through even in the quiet hours.
    const Case cases[] = {
        {"22-7 at 23:30", true, 22, 7, at(23, 30), true, false},
        {"22-7 at 03:00", true, 22, 7, at(3, 0), true, false},
        {"22-7 at 07:59", true, 22, 7, at(7, 59), true, false},
        {"22-7 at 08:00", true, 22, 7, at(8, 0), true, true},
        {"22-7 at 12:00", true, 22, 7, at(12, 0), true, true},
        {"0-24 at 12:00", true, 0, 24, at(12, 0), true, false},
        {"unset hours", true, -1, -1, at(3, 0), true, true},
        {"quiet off", false, 22, 7, at(3, 0), true, true},
        {"one-to-one at 03:00", true, 22, 7, at(3, 0), false, true},
    };
    apptest::PinnedNow now(at(0, 0));
    double clock = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool saved = false;
        im::PushOptions o = client->pushOptions();
        o.noDisturbing = c.quiet;
        o.noDisturbingStartH = c.start;
        o.noDisturbingEndH = c.end;
        client->updatePushOptions(o, [&](auto) { saved = true; });
        ASSERT_TRUE(waitUntil([&] { return saved; }));
        clock += 86400;  // a day later each time: the sound's 3 s are always past
        // Adding whole days keeps the hour of the day, so the first case runs at 23:30 one day
        // after the base date.
        now.set(c.when + clock);
        const int sounds = client->newMessageSoundCount();
        const size_t before = notices();
        // Handled before the call returns, so the counts can be compared at once without running
        // the loop.
        events->messageReceived(c.group ? groupMessage(night) : oneToOne());
        EXPECT_EQ(client->newMessageSoundCount() - sounds, c.noticed ? 1 : 0);
        EXPECT_EQ(notices() - before, c.noticed ? 1u : 0u);
    }
    // An ignored group: silent at any hour.
    bool ignored = false;
    im::OptError ignoreError;
    client->ignoreGroupPushNotification(night, true, [&](auto, im::OptError e) {
        ignoreError = e;
        ignored = true;
    });
    ASSERT_TRUE(waitUntil([&] { return ignored; }));
    ASSERT_FALSE(ignoreError) << ignoreError->description;
    // With the quiet hours switched off, only the ignored group can be the reason that no notice
    // comes.
    im::PushOptions off = client->pushOptions();
    off.noDisturbing = false;
    client->updatePushOptions(off);
    now.set(at(12, 0) + clock + 86400);
    const size_t before = notices();
    events->messageReceived(groupMessage(night));
    EXPECT_EQ(notices(), before);
}

TEST_F(MessagingEventsTest, AlertsOfRefusalsAndGroupsSayWhoAndWhich) {
    struct Case {
        const char* name;
        std::function<void()> event;
        const char* title;
        std::string message;
    };
    // A refused application shows the given reason as it is. When the reason is empty, a sentence
    // with the group's name takes its place.
    const Case cases[] = {
        {"friend refused", [&] { events->friendRequestRejected("li_wei"); }, "", "你被'li_wei'无耻的拒绝了"},
        {"invitation refused", [&] { events->groupInvitationRejected("g1", "wang", "no"); }, "", "你被'wang'无耻的拒绝了"},
        {"application refused, reason", [&] { events->joinApplicationRejected("g1", "夜班", "满员"); }, "申请提示", "满员"},
        {"application refused, none", [&] { events->joinApplicationRejected("g1", "夜班", ""); }, "申请提示",
         "被拒绝加入群组'夜班'"},
        {"application accepted", [&] { events->joinApplicationAccepted("g1", "夜班"); }, "", "同意加入群组'夜班'"},
        {"removed from a group", [&] { events->leftGroup(im::Group::fromId("g9"), im::GroupLeaveReason::Removed, {}); },
         "", "你被从群组'g9'中踢出"},
        {"binding failed", [&] { events->deviceBound(im::Error{1, "x"}); }, "", "消息推送与设备绑定失败"},
        {"application with an error",
         [&] { events->joinApplicationReceived("g1", "夜班", "zhao", "我是保安", im::Error{2, "网络断开"}); }, "错误",
         "发送申请失败:zhao 申请加入群组'夜班'：我是保安\n原因：网络断开"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.event();
        auto a = alert();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->title(), c.title);
        EXPECT_EQ(a->message(), c.message);
        ASSERT_EQ(a->numberOfButtons(), 1);
        EXPECT_EQ(a->buttonTitleAtIndex(0), "确定");
        // Closes the alert, so the next case can't mistake it for its own.
        ASSERT_TRUE(driver->tap(*a, 0));
        Settle();
    }
    EXPECT_TRUE(ApplyViewController::shareController()->dataSource().empty()) << "an erroneous application adds no row";
    // Leaving for another reason, and events without their names, show nothing and add nothing.
    events->leftGroup(im::Group::fromId("g9"), im::GroupLeaveReason::LeftByUser, {});
    events->friendRequestReceived("", std::string("x"));
    events->groupInvitationReceived("", "wang", std::nullopt);
    events->joinApplicationReceived("g1", "夜班", "", "", {});
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(ApplyViewController::shareController()->dataSource().empty());
}

TEST_F(MessagingEventsTest, SignedInElsewhereEndsInTheLogInFormOnce) {
    // The second client uses the same account from a folder of its own, and this sign-in makes the
    // server end the first session.
    second = signIn(vyrtest::ImWorld::makeClient(home / "second"), me);
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    // The session is over while the alert is still up. The form comes only after the tap.
    EXPECT_FALSE(client->isSignedIn());
    EXPECT_EQ(alert()->title(), "提示");
    EXPECT_EQ(alert()->message(), "你的账号已在其他地方登录");
    ASSERT_TRUE(driver->tap(*alert(), 0));
    Settle(1);
    auto form = app->loginController();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(monitor->presentedViewController(), form);
    EXPECT_EQ(form->delegate(), monitor.get());
    ExpectTheFormOnceThenSignedInAgain(form);
}

TEST_F(MessagingEventsTest, AFailedSignInAndARemovedAccountBothLeadToTheForm) {
    // A failed sign-in: waiting does nothing; signing out empties the requests and shows the form.
    events->friendRequestReceived("zhao", std::nullopt);
    ASSERT_EQ(ApplyViewController::shareController()->dataSource().size(), 1u);
    // The order matters: button 0 keeps the session and the request row, which button 1 then needs
    // in order to show that signing out removes them.
    for (int button : {0, 1}) {
        // The failure is handed to the events directly. The client itself is still signed in, so
        // there is a real session for button 1 to end.
        events->signInResult(std::nullopt, im::Error{3, "refused"});
        auto a = alert();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->buttonTitleAtIndex(0), "继续等待");
        EXPECT_EQ(a->buttonTitleAtIndex(1), "登出");
        ASSERT_TRUE(driver->tap(*a, button));
        Settle(1);
        if (button == 0) {
            EXPECT_EQ(monitor->presentedViewController(), nullptr);
            EXPECT_EQ(ApplyViewController::shareController()->dataSource().size(), 1u);
        }
    }
    // Signing out goes through the server, so the form may come later than the fixed wait inside
    // the loop.
    ASSERT_TRUE(waitUntil([&] { return monitor->presentedViewController() != nullptr; }));
    EXPECT_FALSE(client->isSignedIn());
    EXPECT_TRUE(ApplyViewController::shareController()->dataSource().empty());
    kit::NotificationCenter::defaultCenter().post("loginStateChange", kit::Value(true));
    Settle(1);
    ASSERT_EQ(monitor->presentedViewController(), nullptr);

    // Signed in again, then the account removed on the server.
    signIn(client, me);
    vyrtest::ImWorld::server().removeAccount(me);
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), "你的账号已被从服务器端移除");
    ASSERT_TRUE(driver->tap(*alert(), 0));
    Settle(1);
    ASSERT_NE(app->loginController(), nullptr);
    EXPECT_EQ(monitor->presentedViewController(), app->loginController());
}

// Whatever covers the tabs when the session ends goes, and the form comes up once, whichever of
// the three ways out it is: the account used elsewhere, removed, or "登出" on a failed sign-in.
TEST_F(MessagingEventsTest, SigningOutClosesWhatCoversTheTabsThenShowsTheFormOnce) {
    // The message tab, whose edit bar lies on the window over every tab.
    auto messages = std::make_shared<MessageIndexController>();
    tabs->setViewControllers({tabs->viewControllers()[0], tabs->viewControllers()[1],
                              std::make_shared<kit::NavigationController>(messages)});
    Settle();
    // Shown once, so its edit button is there.
    ASSERT_TRUE(driver->tapTab(2));
    Settle();
    ASSERT_TRUE(driver->tapTab(0));
    Settle();
    ASSERT_TRUE(messages->editButton());
    const std::string movie = home / "clip.mp4";
    ASSERT_TRUE(kit::test::writeTestMovie(movie));
    auto chooser = std::make_shared<kit::ScriptedFileChooser>();
    // The chooser is set for all pickers, so the end of the test takes it away again.
    kit::ImagePickerController::setFileChooser(chooser);

    // Counts answers to the question with any button. Closing the question at the end of a session
    // must not call its handler, so this has to stay 0.
    int answered = 0;
    auto confirm = [&] {
        kit::BlockAlertView::showAlert("提示", "请确认删除", "取消", {"确定"}, [&](int, bool) { ++answered; });
    };

    // Each way out brings its own alert with its own tag, and the loop below picks trigger, tag
    // and button by this value.
    enum class Way { Elsewhere, Removed, GiveUp };
    struct Case {
        const char* name;
        Way way;
        std::function<void()> cover;
    } cases[] = {
        {"picture viewer", Way::Elsewhere,
         [] { MessageReadManager::defaultManager()->showBrowserWithImages({kit::Image::named("chat_bg")}); }},
        {"image picker", Way::Removed, [&] { tabs->presentViewController(std::make_shared<kit::ImagePickerController>(), true); }},
        {"call screen", Way::GiveUp,
         [&] {
             // The call screen is a shared object, so it is set up for this peer before it is
             // presented.
             auto call = CallViewController::shareController();
             call->setupCallOutWithChatter(peerName);
             tabs->presentViewController(call, true);
         }},
        {"video player", Way::Elsewhere,
         [&] { tabs->presentViewController(std::make_shared<kit::MoviePlayerViewController>(movie), true); }},
        {"a picker over the call screen", Way::Removed,
         [&] {
             auto call = CallViewController::shareController();
             call->setupCallOutWithChatter(peerName);
             tabs->presentViewController(call, false);
             // The call screen has to be fully up before it can present the picker. That leaves
             // two layers over the tabs, and both must go.
             Settle();
             call->presentViewController(std::make_shared<kit::ImagePickerController>(), true);
         }},
        {"action sheet", Way::GiveUp,
         [&] {
             // The sheet lies on the window and no controller presents it, so dismissing presented
             // controllers alone would leave it there.
             auto sheet = std::make_shared<kit::ActionSheet>("设置头像", std::weak_ptr<kit::ActionSheetDelegate>(), "取消", "",
                                                             std::vector<std::string>{"拍照", "从相册选择"});
             sheet->showInView(*window);
         }},
        // The chat's question before it empties a conversation: its answer would act for the ended session.
        {"a question, under the alert of the way out", Way::Elsewhere, confirm},
        {"a question, uncovered once the alert of the way out has gone", Way::GiveUp, confirm},
        {"the message tab's edit bar", Way::Elsewhere,
         [&] {
             ASSERT_TRUE(driver->tapTab(2));
             Settle();
             ASSERT_TRUE(driver->tap(*messages->editButton()));
             Settle();
             // Makes sure the bar really is on the window beforehand. Otherwise the later check
             // that it has gone would prove nothing.
             ASSERT_TRUE(messages->editView() && messages->editView()->window());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.cover();
        // The cover finishes appearing before the session ends, so each case starts from a settled
        // screen.
        Settle(1);
        switch (c.way) {
            case Way::Elsewhere:
                second = signIn(vyrtest::ImWorld::makeClient(home / ("second-" + std::string(c.name))), me);
                break;
            case Way::Removed: vyrtest::ImWorld::server().removeAccount(me); break;
            case Way::GiveUp: events->signInResult(std::nullopt, im::Error{3, "refused"}); break;
        }
        // In the question cases an alert is open already, so waiting for just any alert would end
        // too early. The tag picks out the one that belongs to the way out.
        const int tag = c.way == Way::Elsewhere  ? MessagingEvents::kTagOtherDevice
                        : c.way == Way::Removed ? MessagingEvents::kTagRemoved
                                                : MessagingEvents::kTagSignInFailed;
        ASSERT_TRUE(waitUntil([&] { return alert() && alert()->tag() == tag; }));
        // On a failed sign-in button 0 means to go on waiting and button 1 signs out. The other
        // two alerts are confirmed with button 0.
        ASSERT_TRUE(driver->tap(*alert(), c.way == Way::GiveUp ? 1 : 0));
        ASSERT_TRUE(waitUntil([&] { return app->loginController() && monitor->presentedViewController() == app->loginController(); }));
        Settle(1);
        auto form = app->loginController();
        EXPECT_EQ(monitor->presentedViewController(), form);
        EXPECT_EQ(form->presentedViewController(), nullptr);
        EXPECT_TRUE(driver->actionSheets().empty());
        // Searches the views themselves in addition to the driver's lists, so an alert that is
        // merely hidden under another one is found too.
        EXPECT_TRUE(driver->findAllOf<kit::AlertView>().empty()) << "an alert left above the form";
        EXPECT_EQ(answered, 0) << "a question answered for the ended session";
        EXPECT_FALSE(messages->editView());
        // The title back at "编辑" shows that the editing state has ended along with the bar.
        EXPECT_EQ(messages->editButton()->currentTitle(), "编辑");
        ExpectTheFormOnceThenSignedInAgain(form);
        // Signed in again for the next case.
        if (second && second->isSignedIn()) {
            bool out = false;
            second->signOut([&](auto, auto) { out = true; });
            // The second client must be out before the first signs in again, because the two share
            // one account and would push each other off.
            waitUntil([&] { return out; });
        }
        // The account was deleted on the server, so it is created anew with the same name and
        // password before the sign-in below.
        if (c.way == Way::Removed) vyrtest::ImWorld::server().createAccount(me, "pw");
        if (!client->isSignedIn()) signIn(client, me);
        // Back to the tab of the form's presenter, since a case may have left another tab
        // selected.
        ASSERT_TRUE(driver->tapTab(0));
        Settle();
    }
    kit::ImagePickerController::setFileChooser(nullptr);
}

TEST_F(MessagingEventsTest, TheApplicationsEventsReachTheLibraryAfterTheScreensHeardOfThem) {
    // Starts as true, so the test also fails when the notification never reaches the observer.
    bool libraryKnewFirst = true;
    auto id = kit::NotificationCenter::defaultCenter().addObserver(
        "applicationDidEnterBackground", [&](const kit::Notification&) { libraryKnewFirst = client->isInBackground(); });
    kit::Application::shared().enterBackground();
    // The observer refers to local variables, so it is taken off before they go.
    kit::NotificationCenter::defaultCenter().removeObserver(id);
    EXPECT_FALSE(libraryKnewFirst) << "the notification goes out before the library learns of the background";
    EXPECT_TRUE(client->isInBackground());
    kit::Application::shared().enterForeground();
    kit::Application::shared().becomeActive();
    EXPECT_FALSE(client->isInBackground());

    kit::Application::shared().failRemoteRegistration("no push service");
    auto a = alert();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->title(), "注册推送失败");
    EXPECT_EQ(a->message(), "no push service");
    EXPECT_EQ(a->buttonTitleAtIndex(0), "确定");
}

TEST_F(MessagingEventsTest, ReconnectionShowsItsOverlayThenTheHint) {
    // The overlay covers the chat's tab.
    ASSERT_TRUE(tabs->setSelectedIndex(1));
    Settle(0.1);
    events->willReconnect();
    // The overlay is there as soon as the call returns. Its removal and the hint are given 0.1 s
    // below.
    EXPECT_NE(driver->findByText("正在重连中..."), nullptr);
    events->reconnected(std::nullopt);
    Settle(0.1);
    EXPECT_EQ(driver->findByText("正在重连中..."), nullptr);
    EXPECT_NE(driver->findByText("重连成功！"), nullptr);
    // Leaves time between the two rounds, so the second starts well after the first hint was
    // shown.
    Settle(5);
    events->willReconnect();
    // An error turns the same call into the failure hint. An empty optional, as above, means
    // success.
    events->reconnected(im::Error{1, "down"});
    Settle(0.1);
    EXPECT_NE(driver->findByText("重连失败，稍候将继续重连"), nullptr);
}

// While the messaging link is down the device tree stays in reach: the
// overlay covers the chat's tab, not the window.
TEST_F(MessagingEventsTest, TheDeviceTreeStaysInReachWhileTheChatReconnects) {
    auto button = std::make_shared<kit::Button>();
    button->setFrame({20, 100, 200, 60});
    int taps = 0;
    button->addTarget([&](kit::Control&) { ++taps; }, kit::ControlEvent::TouchUpInside);
    monitor->view()->addSubview(button);
    // The link goes down while the device tree is showing, so the tap below tests the tab that
    // isn't covered.
    ASSERT_TRUE(tabs->setSelectedIndex(0));
    Settle(0.1);
    events->willReconnect();
    Settle(0.1);
    EXPECT_TRUE(driver->tap(*button));
    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(tabs->setSelectedIndex(1));
    Settle(0.1);
    auto overlay = driver->findByText("正在重连中...");
    ASSERT_NE(overlay, nullptr);
    // The overlay belongs to the view of the chat's navigation controller. It was added while
    // another tab was selected and is found once the chat comes up.
    EXPECT_TRUE(overlay->isDescendantOf(chat->navigationController()->view().get()));
    events->reconnected(std::nullopt);
    Settle(0.1);
    EXPECT_EQ(driver->findByText("正在重连中..."), nullptr);
}

TEST_F(MessagingEventsTest, AContactThatRemovedTheUserTakesTheConversationAlong) {
    auto isContact = [](const std::shared_ptr<im::Client>& c, const std::string& user) {
        for (const auto& contact : c->contacts())
            if (contact.username == user) return true;
        return false;
    };
    ASSERT_FALSE(peer->sendFriendRequest(me, "加个好友"));
    ASSERT_TRUE(waitUntil([&] { return ApplyViewController::shareController()->dataSource().size() == 1; }));
    ASSERT_FALSE(client->acceptFriendRequest(peerName));
    // Both sides must list each other before the removal, since the contact reaches the two
    // clients independently.
    ASSERT_TRUE(waitUntil([&] { return isContact(peer, me) && isContact(client, peerName); }));
    // Without a text there would be no conversation to lose.
    textFromPeer("再见");
    auto talksWithPeer = [&] {
        for (auto& c : client->conversations())
            if (c->chatter() == peerName) return true;
        return false;
    };
    ASSERT_TRUE(talksWithPeer());
    const int before = chat->refreshes;
    ASSERT_FALSE(peer->removeContact(me, true));
    // The removal travels through the server, so the conversation disappears some time after the
    // call has returned.
    ASSERT_TRUE(waitUntil([&] { return !talksWithPeer(); }));
    EXPECT_GT(chat->refreshes, before);
}

// A user may be named like a group's id: when that user removes the user, the
// group's history stays.
TEST_F(MessagingEventsTest, AContactNamedLikeAGroupTakesOnlyItsOwnConversation) {
    // The group's id is chosen by the server, so the group comes first and the account is then
    // named after it.
    std::string gid;
    client->createGroup("值班", "", {}, "", {im::GroupStyle::PrivateOwnerInvites, 0},
                        [&](im::GroupPtr g, im::OptError) { gid = g ? g->groupId() : "?"; });
    ASSERT_TRUE(waitUntil([&] { return !gid.empty(); }));
    ASSERT_NE(gid, "?");
    auto toGroup = im::Message::create(gid, {std::make_shared<im::TextBody>("群里留着")});
    toGroup->setIsGroup(true);
    client->sendMessage(toGroup);
    auto groupHistory = [&] { return client->conversation(gid, true)->loadMessages(10, INT64_MAX).size(); };
    // The history holds exactly this one message, and the last check of the test compares with the
    // same number.
    ASSERT_TRUE(waitUntil([&] { return groupHistory() == 1u; }));

    vyrtest::ImWorld::server().createAccount(gid, "pw");
    second = signIn(vyrtest::ImWorld::makeClient(home / ("namesake-" + gid)), gid);
    ASSERT_FALSE(second->sendFriendRequest(me, "同名"));
    ASSERT_TRUE(waitUntil([&] { return ApplyViewController::shareController()->dataSource().size() == 1; }));
    ASSERT_FALSE(client->acceptFriendRequest(gid));
    const int before = client->unreadMessagesCount();
    // Creates a one-to-one conversation whose name equals the group's id.
    second->sendMessage(im::Message::create(me, {std::make_shared<im::TextBody>("我叫这个名字")}));
    ASSERT_TRUE(waitUntil([&] { return client->unreadMessagesCount() > before; }));
    // Both conversations have the same name, so the group flag is what tells them apart.
    auto talksWith = [&](bool isGroup) {
        for (auto& c : client->conversations())
            if (c->chatter() == gid && c->isGroup() == isGroup) return true;
        return false;
    };
    ASSERT_TRUE(talksWith(false));
    // Both must exist before the removal, otherwise the checks after it would hold for the wrong
    // reason.
    ASSERT_TRUE(talksWith(true));

    ASSERT_FALSE(second->removeContact(me, true));
    ASSERT_TRUE(waitUntil([&] { return !talksWith(false); }));
    // Checked only after the one-to-one conversation has gone, when the removal has been dealt
    // with.
    EXPECT_TRUE(talksWith(true));
    EXPECT_EQ(groupHistory(), 1u);
}

}  // namespace
