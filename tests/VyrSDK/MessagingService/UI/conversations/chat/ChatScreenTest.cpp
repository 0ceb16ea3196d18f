// The chat screen against the messaging server with two real clients: the
// screen's user ("alice") and the other side ("bob", "carol"), each with a home
// of their own. The screen is driven through its window as a person does.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/NSDateCategory.h"
#include "app/core/MyCache.h"
#include "platform/im/Connection.h"
#include "platform/im/LocalStore.h"
#include "platform/im/WireOps.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/MenuController.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "tests/support/platform/SimTestData.h"
#include "tests/VyrSDK/MessagingService/ChatWindowTest.h"
#include "tests/platform/im/ImTestSupport.h"
#include "tests/support/platform/PlatformWorld.h"

namespace im::test {
namespace {

class ChatScreenTest : public ChatWindowTest {
protected:
    void TearDown() override {
        if (kit::MenuController::shared().isMenuVisible()) kit::MenuController::shared().setMenuVisible(false, false);
        nav.reset();
        screen.reset();
        ChatWindowTest::TearDown();
    }
    // Opens the chat of `user`'s client with `chatter`, pushed on a stack as the lists do.
    void open(Peer& user, const std::string& chatter, bool group = false) {
        auto root = std::make_shared<kit::ViewController>();
        nav = std::make_shared<kit::NavigationController>(root);
        window->setRootViewController(nav);
        screen = ChatViewController::initWithChatter(chatter, group, user.client);
        nav->pushViewController(screen, false);
        ASSERT_TRUE(waitUntil([&] { return screen->isViewLoaded() && !screen->isBusy(); }));
        settleScreen();
    }
    // Until the screen's queue work has come back and the table is laid out.
    void settleScreen() {
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
        ASSERT_TRUE(drainMain());
        window->layoutIfNeeded();
    }
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> out;
        for (const auto& r : screen->dataSource())
            if (!r.isTime()) out.push_back(r.model->content);
        return out;
    }
    // Time rows stand where the rule puts them: before the first message, and before each
    // message more than 60 s from the last time row.
    void expectTimeRowsByTheRule() {
        int64_t tag = 0;
        bool pendingTime = false;
        for (const auto& r : screen->dataSource()) {
            if (r.isTime()) {
                EXPECT_FALSE(pendingTime) << "two time rows in a row";
                pendingTime = true;
                continue;
            }
            const int64_t t = r.model->message->timestamp();
            const bool due = t - tag > 60000 || t - tag < -60000;
            EXPECT_EQ(pendingTime, due) << r.model->content;
            if (due) tag = t;
            pendingTime = false;
        }
    }
    // Seeds `user`'s store (before sign-in) with messages from `from`, `gaps` seconds apart.
    void seedHistory(const std::string& user, const std::string& from, const std::vector<int>& gaps, int64_t startMs) {
        LocalStore store(root_ / ("home-" + user) / "users" / user);
        int64_t t = startMs;
        for (size_t i = 0; i < gaps.size(); ++i) {
            t += int64_t(gaps[i]) * 1000;
            auto m = Message::create(user, {std::make_shared<TextBody>("old " + std::to_string(i))});
            m->setFrom(from);
            m->setConversationChatter(from);
            m->setOutgoing(false);
            m->setTimestamp(t);
            m->setIsRead(true);
            m->setDeliveryState(DeliveryState::Delivered);
            store.ensureConversation(from, false);
            store.insertMessageIfNew(*m);
        }
    }
    std::shared_ptr<EMChatViewCell> visibleCell(const std::string& content) {
        auto table = screen->tableView();
        for (size_t i = 0; i < screen->dataSource().size(); ++i) {
            const auto& r = screen->dataSource()[i];
            if (r.isTime() || r.model->content != content) continue;
            if (!driver->scrollRowIntoView(*table, {0, int(i)})) return nullptr;
            return std::dynamic_pointer_cast<EMChatViewCell>(table->cellForRow({0, int(i)}));
        }
        return nullptr;
    }
    void typeAndSend(const std::string& text) {
        ASSERT_TRUE(driver->type(*screen->chatToolBar()->inputTextView(), text));
        EXPECT_FALSE(window->keyPress(kit::Window::Key::Return));
    }
    // waitUntil, and false as well when one turn of the main loop outlasts kWaitSeconds (a
    // screen frozen by its work), which a thread of its own watches: a turn ends when the
    // main loop asks `pred` again.
    bool waitAnswering(const std::function<bool()>& pred, double seconds = vyrtest::kWaitSeconds) {
        std::mutex mutex;
        std::condition_variable asked;
        bool done = false, frozen = false;
        auto lastAsked = std::chrono::steady_clock::now();
        const auto limit = std::chrono::duration<double>(vyrtest::kWaitSeconds);
        std::thread watch([&] {
            std::unique_lock lock(mutex);
            while (!done && !frozen) {
                const auto since = lastAsked;
                if (!asked.wait_until(lock, since + std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit),
                                      [&] { return done || lastAsked != since; }))
                    frozen = true;
            }
        });
        const bool held = waitUntil(
            [&] {
                {
                    std::lock_guard lock(mutex);
                    lastAsked = std::chrono::steady_clock::now();
                }
                asked.notify_all();
                return pred();
            },
            seconds);
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        asked.notify_all();
        watch.join();
        return held && !frozen;
    }
    bool hintShown(const std::string& text) {
        for (auto& o : driver->overlays())
            if (driver->findAll([&](kit::View& v) { return v.isDescendantOf(o.get()) && kit::TestDriver::textOf(v) == text; })
                    .size())
                return true;
        return false;
    }

    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<ChatViewController> screen;
};

TEST_F(ChatScreenTest, SparseHistoryPagesReachTheOldestMessage) {
    // 45 messages, most more than a minute apart (a time row before most of them), a few
    // close together.
    std::vector<int> gaps;
    for (int i = 0; i < 45; ++i) gaps.push_back(i % 9 == 4 ? 20 : 130);
    const int64_t start = kit::Date::now().milliseconds() - 45LL * 130 * 1000;
    seedHistory("alice", "bob", gaps, start);
    Peer& alice = signIn("alice");
    open(alice, "bob");
    EXPECT_EQ(screen->title(), "bob");

    auto table = screen->tableView();
    const std::vector<int> expected = {20, 40, 45};
    for (size_t page = 0; page < expected.size(); ++page) {
        SCOPED_TRACE(page);
        if (page > 0) {
            const std::string top = messageTexts().front();
            driver->pullToRefresh(*table);
            settleScreen();
            // What was at the top before is still in view, just under the new rows.
            bool seen = false;
            for (auto& ip : table->indexPathsForVisibleRows()) {
                const auto& r = screen->dataSource()[size_t(ip.row)];
                seen = seen || (!r.isTime() && r.model->content == top);
            }
            EXPECT_TRUE(seen);
        }
        auto texts = messageTexts();
        ASSERT_EQ(int(texts.size()), expected[page]);
        EXPECT_EQ(texts.back(), "old 44");
        EXPECT_EQ(texts.front(), "old " + std::to_string(45 - expected[page]));
        // A rebuilt list starts with a time row.
        EXPECT_TRUE(screen->dataSource().front().isTime());
        expectTimeRowsByTheRule();
    }
    // Nothing older: another pull changes nothing.
    const size_t rows = screen->dataSource().size();
    driver->pullToRefresh(*table);
    settleScreen();
    EXPECT_EQ(screen->dataSource().size(), rows);
}

TEST_F(ChatScreenTest, SentAndReceivedLandInOrderWithTheirTimeRows) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    open(alice, "bob");
    EXPECT_TRUE(screen->dataSource().empty());

    // The first message quickly, one from bob while it is on its way, the second at once.
    typeAndSend("one 😊");
    auto m = Message::create("alice", {std::make_shared<TextBody>("from bob")});
    bob.client->sendMessage(m);
    // The screen hears of it (its delegate event may come a moment after another listener's).
    ASSERT_TRUE(waitUntil([&] { return messageTexts().size() == 2; }));
    typeAndSend("two");
    ASSERT_TRUE(waitUntil([&] { return messageTexts().size() == 3; }));
    settleScreen();
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"one 😊", "from bob", "two"}));
    expectTimeRowsByTheRule();
    // One time row only: all three within the minute.
    EXPECT_EQ(screen->dataSource().size(), 4u);
    EXPECT_EQ(screen->dataSource()[0].time,
              NSDateCategory::formattedTime(NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(
                  double(screen->dataSource()[1].model->message->timestamp()))));
    // Delivered: the rows were replaced in place.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(screen->dataSource().begin(), screen->dataSource().end(),
                           [](const ChatRow& r) { return r.isTime() || r.model->status == 2; });
    }));
    settleScreen();
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"one 😊", "from bob", "two"}));
    // Bob got the emoji as a code on the wire, shown as the emoji.
    ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() == 2; }));
    auto text = std::dynamic_pointer_cast<TextBody>(bob.log->received[0]->firstBody());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "one [):]");
    // The bottom row shows.
    auto last = visibleCell("two");
    ASSERT_TRUE(last);
    EXPECT_TRUE(driver->isVisible(*last->bubbleView()));
    // Messages of another conversation do not come here.
    Peer& carol = signIn("carol");
    carol.client->sendMessage(Message::create("alice", {std::make_shared<TextBody>("carol here")}));
    sentinel(carol, alice);
    settleScreen();
    EXPECT_EQ(messageTexts().size(), 3u);

    // Leaving marks the conversation read; it keeps its messages.
    auto conversation = alice.client->conversation("bob", false);
    EXPECT_EQ(conversation->unreadMessagesCount(), 1);
    ASSERT_TRUE(driver->tap(*driver->findByAccessibilityLabel("back")));
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() != screen; }));
    EXPECT_EQ(conversation->unreadMessagesCount(), 0);
    EXPECT_EQ(conversation->loadMessages(10, INT64_MAX).size(), 3u);
}

// A message that arrives while a page is being read is shown once: by the page when the
// store had it, else by its own row after the page.
TEST_F(ChatScreenTest, AMessageArrivingDuringAPageShowsOnce) {
    seedHistory("alice", "bob", std::vector<int>(30, 90), kit::Date::now().milliseconds() - 3600000);
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    open(alice, "bob");
    ASSERT_EQ(messageTexts().size(), 20u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string text = "live " + std::to_string(i);
        bob.client->sendMessage(Message::create("alice", {std::make_shared<TextBody>(text)}));
        // The page is asked for while the message is on its way, before or after it is stored.
        screen->loadMoreMessages();
        ASSERT_TRUE(waitUntil([&] {
            const auto shown = messageTexts();
            return std::count(shown.begin(), shown.end(), text) > 0;
        }));
        settleScreen();
        auto texts = messageTexts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 1);
        EXPECT_EQ(texts.back(), text);
        expectTimeRowsByTheRule();
    }
    EXPECT_EQ(messageTexts().size(), 33u);
}

// Bursts from the other side into the open chat, sent on a bare link of bob's as fast as the
// server takes them: the first of more texts than the screen keeps measured, all of which show
// in the order sent with the newest in the window's view; during the second the person leaves
// the chat. The screen keeps coming back to the main loop meanwhile: no turn of the loop
// outlasts a wait.
TEST_F(ChatScreenTest, BurstsOfMessagesShowInOrderAndTheChatStillAnswers) {
    Peer& alice = signIn("alice");
    open(alice, "bob");
    constexpr int kBurst = 5000, kSecondBurst = 500;
    std::atomic<int> answered{0}, refused{0};  // outlive the link, whose last answers come as it closes
    Connection bob([](const nlohmann::json&) { return true; }, [] {});
    ASSERT_FALSE(bob.open("127.0.0.1", server_->port(), 10));
    auto login = bob.call(wireRequest(Op::Login, {{"user", "bob"}, {"password", "pw"},
                                                   {"appKey", "wexhalmor#pivrastelukobe482"}}),
                          {}, 20);
    ASSERT_FALSE(login.error) << login.error->description;
    std::vector<std::string> sent;
    auto sendBurst = [&](int count) {
        for (int i = 0; i < count; ++i) {
            sent.push_back("burst " + std::to_string(sent.size()));
            const nlohmann::json text = {{"id", "burst-" + std::to_string(sent.size())}, {"to", "alice"}, {"group", false},
                                         {"bodies", {{{"type", "text"}, {"text", sent.back()}}}}};
            bob.request(wireRequest(Op::MessageSend, {{"message", text}}), {}, 60, [&](Connection::Reply r) {
                if (r.error) ++refused;
                ++answered;
            });
        }
    };

    sendBurst(kBurst);
    // Longer than a wait alone: the library takes the burst in meanwhile (under the thread
    // sanitizer, its share by far).
    ASSERT_TRUE(waitAnswering([&] { return messageTexts().size() == size_t(kBurst) && !screen->isBusy(); },
                              2 * vyrtest::kWaitSeconds))
        << messageTexts().size() << " shown";
    settleScreen();
    EXPECT_EQ(messageTexts(), sent);
    expectTimeRowsByTheRule();
    // Scrolled to the end: the newest message's bubble is in view, nothing scrolled by the test.
    auto table = screen->tableView();
    const int last = int(screen->dataSource().size()) - 1;
    auto cell = std::dynamic_pointer_cast<EMChatViewCell>(table->cellForRow({0, last}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->messageModel()->content, sent.back());
    EXPECT_TRUE(driver->isVisible(*cell->bubbleView()));

    // The second burst: as soon as it begins to show, back.
    sendBurst(kSecondBurst);
    ASSERT_TRUE(waitAnswering([&] { return messageTexts().size() > size_t(kBurst); }));
    ASSERT_TRUE(driver->tap(*driver->findByAccessibilityLabel("back")));
    ASSERT_TRUE(waitAnswering([&] { return nav->topViewController() != screen; }));
    // Every message is kept, the ones the closed chat did not show too.
    ASSERT_TRUE(waitUntil([&] { return answered == kBurst + kSecondBurst; }));
    EXPECT_EQ(refused, 0);
    auto conversation = alice.client->conversation("bob", false);
    ASSERT_TRUE(waitUntil([&] {
        auto latest = conversation->latestMessage();
        auto text = latest ? std::dynamic_pointer_cast<TextBody>(latest->firstBody()) : nullptr;
        return text && text->text() == sent.back();
    }));
    EXPECT_EQ(conversation->loadMessages(2 * kBurst, INT64_MAX).size(), sent.size());
    bob.close();
}

TEST_F(ChatScreenTest, AFailedSendShowsResendAndResendDeliversOnce) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    open(alice, "bob");
    server_->stop();
    ASSERT_TRUE(waitUntil([&] { return !alice.client->isConnected(); }));
    typeAndSend("while down");
    ASSERT_TRUE(waitUntil([&] {
        return !screen->dataSource().empty() && screen->dataSource().back().model &&
               screen->dataSource().back().model->status == 3;
    }, 60));
    settleScreen();
    auto cell = visibleCell("while down");
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->retryButton());
    EXPECT_TRUE(driver->isVisible(*cell->retryButton()));
    EXPECT_FALSE(driver->isVisible(*cell->activtiy()));

    restartServer();
    ASSERT_TRUE(waitUntil([&] { return alice.client->isConnected() && bob.client->isConnected(); }, 60));
    ASSERT_TRUE(driver->tap(*cell->retryButton()));
    EXPECT_EQ(screen->dataSource().back().model->status, 1) << "shown as sending again at once";
    ASSERT_TRUE(waitUntil([&] { return screen->dataSource().back().model->status == 2; }, 60));
    settleScreen();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"while down"});
    cell = visibleCell("while down");
    ASSERT_TRUE(cell);
    EXPECT_FALSE(driver->isVisible(*cell->retryButton()));
    // Delivered once: after a sentinel through the same way, bob holds one copy.
    sentinel(alice, bob);
    EXPECT_EQ(std::count_if(bob.log->received.begin(), bob.log->received.end(),
                            [](const MessagePtr& m) {
                                auto t = std::dynamic_pointer_cast<TextBody>(m->firstBody());
                                return t && t->text() == "while down";
                            }),
              1);
}

TEST_F(ChatScreenTest, CopyAndDeleteFromTheMenu) {
    std::vector<int> gaps = {0, 10, 200, 200};
    seedHistory("alice", "bob", gaps, kit::Date::now().milliseconds() - 600000);
    Peer& alice = signIn("alice");
    open(alice, "bob");
    // old 0 and old 1 share a time row; old 2 and old 3 have one each.
    ASSERT_EQ(screen->dataSource().size(), 7u);
    auto& menu = kit::MenuController::shared();

    auto pressAndChoose = [&](const std::string& content, const std::string& item) {
        auto cell = visibleCell(content);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver->longPress(*cell->bubbleView()));
        ASSERT_TRUE(menu.isMenuVisible());
        ASSERT_TRUE(driver->tapText(item));
        EXPECT_FALSE(menu.isMenuVisible());
    };
    // The first message of the list (just under its time row) copies as shown.
    pressAndChoose("old 0", "复制");
    EXPECT_EQ(kit::Pasteboard::general().string(), "old 0");

    // One of two under a time row: the time row stays.
    pressAndChoose("old 0", "删除");
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"old 1", "old 2", "old 3"}));
    EXPECT_EQ(screen->dataSource().size(), 6u);
    EXPECT_TRUE(screen->dataSource()[0].isTime());
    // The only one under its time row: both go.
    pressAndChoose("old 2", "删除");
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"old 1", "old 3"}));
    EXPECT_EQ(screen->dataSource().size(), 4u);
    expectTimeRowsByTheRule();
    EXPECT_EQ(alice.client->conversation("bob", false)->loadMessages(10, INT64_MAX).size(), 2u);

    // A removal the store refuses (the message went behind the screen's back) keeps the row
    // and says so.
    const std::string id = screen->dataSource()[1].model->messageId;
    ASSERT_TRUE(alice.client->conversation("bob", false)->removeMessage(id));
    pressAndChoose("old 1", "删除");
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"old 1", "old 3"}));
    EXPECT_TRUE(hintShown("删除失败"));
}

TEST_F(ChatScreenTest, ClearingAskesFirstAndLeavingAnEmptyChatRemovesIt) {
    seedHistory("alice", "bob", {0, 5}, kit::Date::now().milliseconds() - 60000);
    Peer& alice = signIn("alice");
    open(alice, "bob");
    ASSERT_EQ(messageTexts().size(), 2u);
    auto clear = driver->findByAccessibilityLabel("clear messages");
    ASSERT_TRUE(clear);
    ASSERT_TRUE(driver->tap(*clear));
    auto alerts = driver->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "提示");
    EXPECT_EQ(alerts[0]->message(), "请确认删除");
    ASSERT_TRUE(driver->tap(*alerts[0], 0));  // 取消
    EXPECT_EQ(messageTexts().size(), 2u);
    ASSERT_TRUE(driver->tap(*clear));
    ASSERT_TRUE(driver->tap(*driver->alerts()[0], 1));  // 确定
    EXPECT_TRUE(screen->dataSource().empty());
    EXPECT_FALSE(alice.client->conversation("bob", false)->latestMessage());
    // Already empty: said so.
    ASSERT_TRUE(driver->tap(*clear));
    EXPECT_TRUE(driver->alerts().empty());
    EXPECT_TRUE(hintShown("消息已经清空"));

    // Back from an empty chat: the conversation is gone from the library.
    auto before = alice.client->conversations().size();
    ASSERT_TRUE(driver->tapBackButton() || driver->tap(*driver->findByAccessibilityLabel("back")));
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() != screen; }));
    EXPECT_EQ(alice.client->conversations().size(), before - 1);
}

TEST_F(ChatScreenTest, GoingToTheBackgroundEndsARecordingInTheLibraryToo) {
    Peer& alice = signIn("alice");
    open(alice, "bob");
    auto bar = screen->chatToolBar();
    ASSERT_TRUE(driver->tap(*bar->styleChangeButton()));
    alice.client->setRecordingSource({AudioSource::Kind::Tone, 300, 0.5, ""});
    ASSERT_FALSE(alice.client->startRecording());
    // Held on the record button when the application goes.
    const kit::Point centre = bar->recordButton()->convertPointToWindow(bar->recordButton()->bounds().center());
    auto touch = window->touchDown(centre);
    screen->view()->addSubview(bar->recordView());
    ASSERT_TRUE(alice.client->isRecording());
    kit::NotificationCenter::defaultCenter().post("applicationDidEnterBackground");
    EXPECT_FALSE(alice.client->isRecording());
    EXPECT_EQ(bar->recordView()->superviewPtr(), nullptr);
    window->touchCancel(touch);
}

TEST_F(ChatScreenTest, TheTableMakesRoomForTheKeyboardAndThePanels) {
    Peer& alice = signIn("alice");
    open(alice, "bob");
    auto table = screen->tableView();
    auto bar = screen->chatToolBar();
    const double h = screen->view()->bounds().height();
    EXPECT_EQ(table->frame().height(), h - 46);
    ASSERT_TRUE(driver->tap(*bar->inputTextView()));
    EXPECT_EQ(table->frame().height(), h - 46 - kit::Keyboard::height());
    ASSERT_TRUE(driver->tap(*bar->moreButton()));
    EXPECT_EQ(table->frame().height(), h - 46 - 150);
    // A tap on the messages puts it all away.
    ASSERT_TRUE(driver->tapAt(table->convertPointToWindow({160, 40})));
    EXPECT_EQ(table->frame().height(), h - 46);
    EXPECT_FALSE(window->isKeyboardVisible());
}

// Group chats: senders' nicks come from the platform through the user-info loader.
class GroupChatScreenTest : public ChatScreenTest {
protected:
    void SetUp() override {
        ChatScreenTest::SetUp();
        auto data = SdkTestData();
        data.profiles = {{"bob", "鲍勃", ""}, {"alice", "Alice", ""}};
        ASSERT_NO_FATAL_FAILURE(platform.start(data));
        ASSERT_EQ(platform.signIn("alice"), 0);
    }
    void TearDown() override {
        ChatScreenTest::TearDown();
        platform.stop();
    }
    vyrtest::PlatformWorld platform;
};

TEST_F(GroupChatScreenTest, SendersShowByNickOrElseByUserName) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    Peer& carol = signIn("carol");
    GroupPtr group;
    bool made = false;
    alice.client->createGroup("周末", "", {"bob", "carol"}, "hi", {GroupStyle::PrivateMembersInvite, 0},
                              [&](GroupPtr g, OptError) {
                                  group = g;
                                  made = true;
                              });
    ASSERT_TRUE(waitUntil([&] { return made; }));
    ASSERT_TRUE(group);
    for (Peer* p : {&bob, &carol}) {
        ASSERT_TRUE(waitUntil([&] { return p->log->count("groupInvitationReceived") > 0; }));
        ASSERT_FALSE(p->client->acceptInvitation(group->groupId()).second);
    }
    for (Peer* p : {&bob, &carol}) {
        auto m = Message::create(group->groupId(), {std::make_shared<TextBody>("hello from " + p->user)});
        m->setIsGroup(true);
        p->client->sendMessage(m);
    }
    ASSERT_TRUE(waitUntil([&] { return alice.log->received.size() >= 2; }));
    open(alice, group->groupId(), true);
    ASSERT_TRUE(waitUntil([&] { return messageTexts().size() == 2; }, 60));
    settleScreen();
    EXPECT_EQ(screen->title(), "周末");
    ASSERT_TRUE(screen->dictNicks());
    auto fromBob = visibleCell("hello from bob");
    auto fromCarol = visibleCell("hello from carol");
    ASSERT_TRUE(fromBob && fromCarol);
    EXPECT_TRUE(driver->isVisible(*fromBob->nameLabel()));
    EXPECT_EQ(fromBob->nameLabel()->text(), "鲍勃");
    // Carol has no nick on the platform: her user name shows.
    EXPECT_EQ(fromCarol->nameLabel()->text(), "carol");
    // The more panel of a group has no call button.
    EXPECT_FALSE(screen->moreView()->audioCallButton());

    // The group detail cleared another group: nothing here. This group: cleared without asking.
    kit::NotificationCenter::defaultCenter().post("RemoveAllMessages", kit::Value(std::string("another-group")));
    EXPECT_EQ(messageTexts().size(), 2u);
    kit::NotificationCenter::defaultCenter().post("RemoveAllMessages", kit::Value(group->groupId()));
    EXPECT_TRUE(screen->dataSource().empty());
    EXPECT_TRUE(driver->alerts().empty());
    EXPECT_TRUE(hintShown("消息已经清空"));
    EXPECT_FALSE(alice.client->conversation(group->groupId(), true)->latestMessage());
    // A message after the clearing starts with its own time row.
    auto again = Message::create(group->groupId(), {std::make_shared<TextBody>("again")});
    again->setIsGroup(true);
    bob.client->sendMessage(again);
    ASSERT_TRUE(waitUntil([&] { return messageTexts().size() == 1; }));
    settleScreen();
    ASSERT_EQ(screen->dataSource().size(), 2u);
    EXPECT_TRUE(screen->dataSource()[0].isTime());

    // Left the group from its detail screen: this chat closes.
    kit::NotificationCenter::defaultCenter().post("ExitGroup");
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() != screen; }));
}

TEST_F(GroupChatScreenTest, AOneToOneChatIsTitledByTheNick) {
    Peer& alice = signIn("alice");
    open(alice, "bob");
    ASSERT_TRUE(waitUntil([&] { return screen->title() == "鲍勃"; }));
    // The more panel of a one-to-one chat has the call button.
    EXPECT_TRUE(screen->moreView()->audioCallButton());
}

}  // namespace
}  // namespace im::test
