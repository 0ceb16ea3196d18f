// The add-friend screen against the messaging server: what a search refuses,
// what a tap on the result row checks, the request's message, and the whole
// road to a friendship with a scripted user and with a second real client.
#include <gtest/gtest.h>

#include "VyrSDK/MessagingService/UI/contacts/AddFriendCell.h"
#include "VyrSDK/MessagingService/UI/contacts/AddFriendViewController.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TextField.h"
#include "sim/messaging/MessagingServer.h"
#include "tests/VyrSDK/MessagingService/ChatScreenTest.h"

namespace {

// Add it to a client with addDelegate before the request is sent, then pump until `received` is no
// longer empty. Requests are kept in order of arrival.
struct FriendRequests : im::ChatDelegate {
    std::vector<std::pair<std::string, std::string>> received;  // (from, message)
    void friendRequestReceived(const std::string& u, const std::optional<std::string>& m) override {
        received.emplace_back(u, m.value_or("<none>"));
    }
};

// `screen` is always the add-friend screen under test, pushed above the fixture's empty `root`.
// Tests compare it with the driver's top view controller to tell whether the screen stayed or went
// back.
class AddFriendTest : public chattest::ChatScreenTest {
protected:
    void SetUp() override {
        // The base goes first because push() works on the navigation stack, window and driver it
        // sets up.
        chattest::ChatScreenTest::SetUp();
        screen = std::make_shared<AddFriendViewController>(kit::TableViewStyle::Plain);
        push(screen);
    }
    void TearDown() override {
        // The test's own reference is dropped before the base takes down the navigation stack and
        // the messaging client.
        screen.reset();
        chattest::ChatScreenTest::TearDown();
    }
    // Types into the field and presses the bar's "搜索".
    void search(const std::string& text) {
        auto field = screen->textField();
        // Whatever the last search left is cleared first, so the field holds just this text. With
        // empty text nothing is typed, and the button is pressed over an empty field.
        driver->clear(*field);
        if (!text.empty()) {
            ASSERT_TRUE(driver->type(*field, text));
        }
        ASSERT_TRUE(driver->tapText("搜索"));
        driver->pump();
    }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        auto table = screen->tableView();
        for (int r = 0; r < table->numberOfRowsInSection(0); ++r) {
            auto cell = table->cellForRow({0, r});
            // A row without a cell shows up as "?", so a comparison fails with a readable list
            // instead of following a null pointer.
            out.push_back(cell ? cell->textLabel()->text() : "?");
        }
        return out;
    }
    // Taps the result row and answers the message prompt.
    void requestWith(const std::string& message) {
        // Needs a search() before it that put a name in the first row. A tap that brings up one of
        // the refusing alerts instead of the prompt fails on the message check below.
        ASSERT_TRUE(driver->tapRow(*screen->tableView(), {0, 0}));
        auto prompt = topAlert();
        ASSERT_TRUE(prompt);
        ASSERT_EQ(prompt->message(), "说点啥子吧");
        // Empty text leaves the prompt's field untouched, which is how the default invitation text
        // is reached.
        if (!message.empty()) {
            ASSERT_TRUE(driver->type(*prompt, 0, message));
        }
        ASSERT_TRUE(driver->tap(*prompt, prompt->firstOtherButtonIndex()));
        driver->pump();
    }
    std::shared_ptr<AddFriendViewController> screen;
};

// The numbers fit together: the field's 300 points with 10 on each side fill the 320-point width,
// and its 40 points with 10 above and below give the 60-point header.
TEST_F(AddFriendTest, ScreenIsLaidOutAsARowUnderAGreyBandWithTheField) {
    EXPECT_EQ(screen->title(), "添加好友");
    auto field = screen->textField();
    EXPECT_EQ(field->frame(), kit::Rect(10, 10, 300, 40));
    EXPECT_EQ(field->placeholder(), "输入要查找的好友");
    EXPECT_EQ(screen->headerView()->frame(), kit::Rect(0, 0, 320, 60));
    EXPECT_TRUE(driver->isVisible(*field));
    EXPECT_TRUE(driver->findByText("搜索"));

    // No account of this name is created here: the row shows what was typed, without the user
    // having to exist.
    search("zhangsan");
    auto cell = std::dynamic_pointer_cast<AddFriendCell>(screen->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    // The label frames are set by the layout pass, so it has to run before they are read. Centring
    // a 30-point label on a 50-point row gives (50 - 30) / 2 = 10 for its top.
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->bounds().height(), 50);
    EXPECT_EQ(cell->addLabel()->text(), "添加");
    EXPECT_EQ(cell->addLabel()->frame().minY(), 10) << "centred on the 50-point row";
    EXPECT_EQ(cell->addLabel()->frame().size, kit::Size(50, 30));
    EXPECT_LE(cell->textLabel()->frame().maxX(), cell->addLabel()->frame().minX()) << "the name stays clear of 添加";
    EXPECT_EQ(cell->imageView()->image()->name(), AddFriendViewController::kHeadImage);
}

TEST_F(AddFriendTest, SearchRefusesOwnNameAndPendingRequesters) {
    auto list = ApplyViewController::shareController();
    // This list is shared by the process and cleared by the fixture before and after the test, so
    // the two entries added here are the only ones a search can meet.
    list->addNewApply({{"applyStyle", kit::Value(0)},
                       {"username", kit::Value("asker" + suffix)},
                       {"applyMessage", kit::Value("hi")}});
    // A group invitation from someone is not a friend request.
    list->addNewApply({{"applyStyle", kit::Value(1)},
                       {"username", kit::Value("inviter" + suffix)},
                       {"groupId", kit::Value("100001")},
                       {"applyMessage", kit::Value("join")}});
    struct Case {
        const char* what;
        std::string typed;
        std::string alert;  // empty: none
        std::vector<std::string> rows;
    };
    // The order matters, because all cases run on one screen and an empty or refused search keeps
    // the row of the last accepted one. So "alice" is still expected after the own name and after
    // the pending requester, until "inviter" replaces it.
    const std::vector<Case> cases = {
        {"a name becomes the only row", "alice" + suffix, "", {"alice" + suffix}},
        {"empty text does nothing", "", "", {"alice" + suffix}},
        {"blanks count as empty", "   ", "", {"alice" + suffix}},
        {"own name", me, "不能添加自己为好友", {"alice" + suffix}},
        {"pending friend request", "asker" + suffix, "asker" + suffix + "已经给你发来了申请", {"alice" + suffix}},
        {"the same name again keeps one row", "alice" + suffix, "", {"alice" + suffix}},
        {"an inviter is no requester", "inviter" + suffix, "", {"inviter" + suffix}},
        {"surrounding blanks are dropped", "  bob" + suffix + " ", "", {"bob" + suffix}},
        {"a format in the name stays text", "%@%d", "", {"%@%d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        search(c.typed);
        auto alert = topAlert();
        if (c.alert.empty()) {
            EXPECT_FALSE(alert);
        } else {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title(), "提示");
            EXPECT_EQ(alert->message(), c.alert);
            EXPECT_EQ(alert->numberOfButtons(), 1);
            EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
            // Dismissed here so that topAlert() in the next case can't find this one.
            ASSERT_TRUE(driver->tap(*alert, 0));
        }
        EXPECT_EQ(rows(), c.rows);
        EXPECT_FALSE(screen->textField()->isFirstResponder()) << "searching hides the keyboard";
    }
}

// Typing and pressing return adds no row, so a search starts from the bar button and not from the
// keyboard.
TEST_F(AddFriendTest, ReturnKeyOnlyHidesTheKeyboard) {
    auto field = screen->textField();
    ASSERT_TRUE(driver->type(*field, "alice"));
    EXPECT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(driver->pressReturn(*field));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(topAlert());
}

TEST_F(AddFriendTest, TappingTheRowChecksTheContactList) {
    // A scripted user who has accepted already, and a user who has not answered yet.
    const std::string friendName = "bot" + suffix, waiting = "quiet" + suffix;
    server().addScriptedUser({friendName, "pw", true, true, nullptr});
    // A real client that is signed in but never answers, so the request to it stays open for the
    // whole test.
    auto quiet = peer(waiting);
    // The call returns an optional error, so a false value means the request went out.
    ASSERT_FALSE(client->sendFriendRequest(friendName, "hi"));
    ASSERT_FALSE(client->sendFriendRequest(waiting, "hi"));
    // The acceptance comes back through the main loop. Without this wait the tap could still find
    // the friend unconfirmed and get the alert for a request already sent.
    ASSERT_TRUE(waitUntil([&] { return contactOf(client, friendName, im::Contact::kFollowBoth); }));

    struct Case {
        std::string name;
        std::string title;  // of the alert; empty: the message prompt
    };
    const std::vector<Case> cases = {
        {friendName, "'" + friendName + "'已经是你的好友了!"},
        {waiting, "您已向'" + waiting + "'发送好友请求了!"},
        {"stranger" + suffix, ""},
    };
    // The stranger has no account on the server. It needs none, since its prompt is cancelled
    // before anything is sent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        search(c.name);
        ASSERT_TRUE(driver->tapRow(*screen->tableView(), {0, 0}));
        EXPECT_EQ(screen->selectedIndexPath(), std::optional(kit::IndexPath{0, 0}));
        auto alert = topAlert();
        ASSERT_TRUE(alert);
        if (c.title.empty()) {
            EXPECT_EQ(alert->title(), "");
            EXPECT_EQ(alert->message(), "说点啥子吧");
            EXPECT_EQ(alert->alertViewStyle(), kit::AlertViewStyle::PlainTextInput);
            EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "取消");
            EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), "确定");
            ASSERT_TRUE(driver->tap(*alert, alert->cancelButtonIndex()));
        } else {
            EXPECT_EQ(alert->title(), c.title);
            EXPECT_EQ(alert->message(), "");
            ASSERT_EQ(alert->numberOfButtons(), 1);
            ASSERT_TRUE(driver->tap(*alert, 0));
        }
        EXPECT_FALSE(topAlert());
        EXPECT_EQ(driver->topViewController(), screen) << "nothing was sent";
    }
}

TEST_F(AddFriendTest, AScriptedUserAcceptsAndBothListsHoldEachOther) {
    const std::string friendName = "bot" + suffix;
    server().addScriptedUser({friendName, "botpw", true, true, nullptr});
    search(friendName);
    requestWith("我是" + me);
    EXPECT_TRUE(driver->findByText("发送申请成功"));
    // The clock is virtual, so the way back to the root is checked only after the test has moved
    // it on by a second. The test of a failed request advances the same second and finds the
    // screen still there.
    driver->advance(1);
    EXPECT_EQ(driver->topViewController(), root) << "success goes back to the list";

    // The scripted user accepts: the library refreshes the list it holds.
    ASSERT_TRUE(waitUntil([&] { return contactOf(client, friendName, im::Contact::kFollowBoth); }));
    // The friend's own client sees the user among its contacts on the server.
    auto other = vyrtest::ImWorld::makeClient((std::filesystem::path(home.path()) / "bot").string());
    bool signedIn = false;
    other->signIn(friendName, "botpw", [&](auto, auto) { signedIn = true; });
    ASSERT_TRUE(waitUntil([&] { return signedIn; }));
    std::vector<im::Contact> theirs;
    bool fetched = false;
    other->fetchContacts([&](std::vector<im::Contact> list, im::OptError e) {
        EXPECT_FALSE(e);
        theirs = std::move(list);
        fetched = true;
    });
    // The callback writes to locals of this test, so the test must not go on before it has run.
    ASSERT_TRUE(waitUntil([&] { return fetched; }));
    // `peers` refers to the client list inside `messaging`, so this client is now held there along
    // with those made by the fixture.
    peers.push_back(other);
    EXPECT_TRUE(contactOf(other, me, im::Contact::kFollowBoth));
}

TEST_F(AddFriendTest, ARealUserGetsTheMessageAndAcceptsFromTheirClient) {
    struct Case {
        const char* what;
        std::string typed;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no text: the invitation", "", me + " 邀请你为好友"},
        {"a text after the name and a full-width colon", "你好 %@ %d %s", me + "：你好 %@ %d %s"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each case a user of its own, "peer0" and "peer1" plus the suffix, so
        // the second case isn't stopped by the friendship the first one made.
        const std::string name = "peer" + std::to_string(n++) + suffix;
        auto other = peer(name);
        auto heard = std::make_shared<FriendRequests>();
        other->addDelegate(heard);
        // A sent request can have popped the screen in the round before. In that case a new one is
        // pushed, otherwise the present one is used again.
        if (driver->topViewController() != screen) {
            screen = std::make_shared<AddFriendViewController>();
            push(screen);
        }
        search(name);
        requestWith(c.typed);
        ASSERT_TRUE(waitUntil([&] { return !heard->received.empty(); }));
        // The typed "%@ %d %s" must arrive unchanged after the name and the colon, which shows
        // that no step on the way takes it for a format.
        EXPECT_EQ(heard->received[0], std::make_pair(me, c.expected));
        EXPECT_TRUE(contactOf(client, name, im::Contact::kFollowNone)) << "the request waits for an answer";

        ASSERT_FALSE(other->acceptFriendRequest(me));
        ASSERT_TRUE(waitUntil([&] { return contactOf(client, name, im::Contact::kFollowBoth); }));
        bool fetched = false;
        // The other client's list is fetched anew from the server before it is checked, so the
        // check doesn't depend on when the change would reach that client by itself.
        other->fetchContacts([&](auto, auto) { fetched = true; });
        ASSERT_TRUE(waitUntil([&] { return fetched; }));
        EXPECT_TRUE(contactOf(other, me, im::Contact::kFollowBoth));
        // The recorder belongs to this round, so it leaves the client's delegates before the round
        // ends.
        other->removeDelegate(heard.get());
    }
}

TEST_F(AddFriendTest, AFailedRequestKeepsTheScreen) {
    // No such user on the service: the library's answer is an error.
    search("nobody" + suffix);
    requestWith("hi");
    EXPECT_TRUE(driver->findByText("发送申请失败，请重新操作"));
    EXPECT_FALSE(driver->findByText("正在发送申请...")) << "the wait ended";
    driver->advance(1);
    EXPECT_EQ(driver->topViewController(), screen);
    EXPECT_EQ(rows(), std::vector<std::string>{"nobody" + suffix});
    // A request the server turned down must not leave a waiting contact behind, unlike one that
    // was delivered, which shows as kFollowNone.
    EXPECT_TRUE(client->contacts().empty());
}

// Needs no fixture: the text is built by a static method from its two arguments. An empty message
// selects the invitation, and other text follows the name and a full-width colon as typed, even
// "%n".
TEST(AddFriendMessage, IsPutTogetherNotFormatted) {
    EXPECT_EQ(AddFriendViewController::applyMessage("me", ""), "me 邀请你为好友");
    EXPECT_EQ(AddFriendViewController::applyMessage("me", "hi"), "me：hi");
    EXPECT_EQ(AddFriendViewController::applyMessage("me", "%@%@%n"), "me：%@%@%n");
}

}  // namespace
