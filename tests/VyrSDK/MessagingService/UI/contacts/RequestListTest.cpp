// The messaging session and the shared request list against the messaging
// server: the process-wide client signs in as a fresh receiver for each test,
// other users are clients of their own; requests come from the server's real
// events and are answered through the library.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "VyrSDK/MessagingService/MessagingService.h"
#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"
#include "VyrSDK/VyrBarCodeService.h"
#include "VyrSDK/VyrSDK.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Message.h"
#include "platform/im/MessageBody.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "sim/messaging/MessagingServer.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/im/ImWorld.h"

namespace fs = std::filesystem;

namespace {


// The events an application delegate turns into requests for the list.
struct Requests : im::ChatDelegate {
    // Filled as events arrive on the shared client, and emptied by Deliver.
    std::vector<kit::Dictionary> received;
    void friendRequestReceived(const std::string& u, const std::optional<std::string>& m) override {
        // The style tells the kinds apart: 0 for a friend request, 1 for a group invitation, 2 for
        // an application to join. The default text replaces a missing message but not an empty
        // one, so a request sent with "" keeps an empty reason.
        received.push_back({{"applyStyle", kit::Value(0)},
                            {"username", kit::Value(u)},
                            {"title", kit::Value(u)},
                            {"applyMessage", kit::Value(m.value_or(u + " 添加你为好友"))}});
    }
    void groupInvitationReceived(const std::string& gid, const std::string& inviter,
                                 const std::optional<std::string>& m) override {
        // The event carries no group name, so the group id serves as the title too.
        received.push_back({{"applyStyle", kit::Value(1)},
                            {"username", kit::Value(inviter)},
                            {"title", kit::Value(gid)},
                            {"groupId", kit::Value(gid)},
                            {"applyMessage", kit::Value(m.value_or(inviter + " 邀请你加入群组"))}});
    }
    void joinApplicationReceived(const std::string& gid, const std::string& name, const std::string& applicant,
                                 const std::string& reason, const im::OptError&) override {
        // Here the user name is the applicant's, and the group's name is known. The name is stored
        // under its own key as well as in the title.
        received.push_back({{"applyStyle", kit::Value(2)},
                            {"username", kit::Value(applicant)},
                            {"title", kit::Value(name)},
                            {"groupId", kit::Value(gid)},
                            {"groupname", kit::Value(name)},
                            {"applyMessage", kit::Value(applicant + " 申请加入群组'" + name + "'：" + reason)}});
    }
};

// Put on another user's client to record how the receiver's answers reach the asking side.
struct Rejections : im::ChatDelegate {
    std::vector<std::string> reasons;
    int accepted = 0;
    void joinApplicationRejected(const std::string&, const std::string&, const std::string& r) override {
        reasons.push_back(r);
    }
    void friendRequestAccepted(const std::string&) override { ++accepted; }
    void friendRequestRejected(const std::string&) override { reasons.push_back("friend rejected"); }
};

class RequestListTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::RunLoop::main().bindToCurrentThread();
        kit::Application::shared().reset();
        auto& server = vyrtest::ImWorld::server();
        kit::AppHome::setPath(home.path());
        ASSERT_TRUE(kit::ManagedContext::setupDefaultStore("UIDemo"));
        // The static counter separates tests within one process and the random part separates
        // runs, giving suffixes such as 4711_3. The receiver, bob and carol are therefore new
        // accounts in each test.
        static std::atomic<int> serial{0};
        suffix = std::to_string(std::random_device{}() % 100000) + "_" + std::to_string(serial++);
        me = "me" + suffix;
        for (const auto& u : {me, "bob" + suffix, "carol" + suffix}) server.createAccount(u, "pw");
        // The controller is shared by the whole process, so rows left by an earlier test have to
        // be cleared first.
        list = ApplyViewController::shareController();
        list->clear();
        client = im::Client::shared();
        requests = std::make_shared<Requests>();
        // Added before the sign-in, so that events arriving as soon as the session is up are
        // recorded too.
        client->addDelegate(requests);
        ASSERT_EQ(SignInShared(me, "pw"), IMessagingService::kLoginSucceeded);
        window = std::make_shared<kit::Window>();
        window->makeKeyAndVisible();
    }
    // The shared client, the list, the default store and the home path outlive the fixture, so
    // each is put back here. The delegate goes first, so that later events no longer reach this
    // test's recorder.
    void TearDown() override {
        client->removeDelegate(requests.get());
        messaging.stop();
        list->clear();
        window.reset();
        kit::ManagedContext::resetDefaultStore();
        kit::AppHome::setPath("");
    }
    // Makes the asynchronous sign-in blocking: it turns the loop until the completion has run,
    // then returns its code. The locals are captured by reference, so the wait has to come before
    // the return. A separate flag marks completion, since no value of the code is reserved for
    // "not yet".
    unsigned long SignInShared(const std::string& user, const std::string& pw) {
        unsigned long code = 1;
        bool done = false;
        MessagingService::sharedInstance()->loginWithUsername(user, pw, [&](const auto&, unsigned long c) {
            code = c;
            done = true;
        }, nullptr);
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return code;
    }
    // Gives every peer its own folder below the test's home, named after the user, so that peers
    // do not share local data with each other or with the process-wide client.
    std::shared_ptr<im::Client> Peer(const std::string& name) {
        return messaging.signedInClient(name, (fs::path(home.path()) / ("peer-" + name)).string());
    }
    // Hands every request that arrived to the list, as the application delegate does.
    void Deliver(size_t expected) {
        // The count is a minimum, and whatever has arrived is handed over. Clearing afterwards
        // makes the next call count afresh: Deliver(1) after an earlier Deliver(1) waits for one
        // further request. A timeout leaves just this helper, so the test's own checks still run.
        ASSERT_TRUE(waitUntil([&] { return requests->received.size() >= expected; }));
        for (const auto& r : requests->received) MessagingService::sharedInstance()->addNewApply(r);
        requests->received.clear();
    }
    // Describes each row as style:user:reason, for example "0:bob4711_3:第一次". A missing style
    // shows as -1 and a missing text as empty.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        for (const auto& r : list->dataSource())
            out.push_back(std::to_string(r->style().value_or(-1)) + ":" + r->applicantUsername().value_or("") + ":" +
                          r->reason().value_or(""));
        return out;
    }
    // Opens a second context on the same path, so it counts what has been saved; objects that
    // exist only unsaved in the default context are not included.
    size_t StoredRows() {
        auto fresh = kit::ManagedContext::open(kit::ManagedContext::defaultContext()->path());
        return fresh->fetch(ApplyEntity::kEntityName).size();
    }
    // Creates a group and waits for its id. A failed creation yields "?", which ends the wait and
    // equals no real group id.
    std::string GroupOf(const std::shared_ptr<im::Client>& owner, im::GroupStyle style,
                        const std::vector<std::string>& invitees) {
        std::string id;
        owner->createGroup("组" + suffix, "", invitees, "", {style, 0}, [&](im::GroupPtr g, im::OptError) {
            id = g ? g->groupId() : "?";
        });
        EXPECT_TRUE(waitUntil([&] { return !id.empty(); }));
        return id;
    }

    // Declared first and therefore destroyed last, so the folder outlives the clients and the
    // window held by the members below.
    apptest::TempFolder home;
    std::string suffix, me;
    std::shared_ptr<ApplyViewController> list;
    std::shared_ptr<im::Client> client;
    std::shared_ptr<Requests> requests;
    vyrtest::ImWorld messaging;
    std::shared_ptr<kit::Window> window;
};

TEST_F(RequestListTest, SessionAnswersWithTheLibrarysCodeOnTheMainQueue) {
    EXPECT_EQ(VyrSDK::sharedInstance(), VyrSDK::sharedInstance());
    EXPECT_EQ(VyrSDK::sharedInstance()->messagingService(), VyrSDK::sharedInstance()->messagingService());
    EXPECT_EQ(VyrSDK::sharedInstance()->barcodeService(), VyrBarCodeService::sharedInstance());
    EXPECT_EQ(MessagingService::sharedInstance()->messagingClient(), im::Client::shared());

    bool done = false, onMain = false, beforeReturn = false;
    std::optional<kit::Dictionary> info;
    unsigned long code = 0;
    bool returned = false;
    // Handed to the sign-in below to show that the completion runs on the main queue even when the
    // caller names another one.
    auto other = kit::makeSerialQueue("test.login");
    MessagingService::sharedInstance()->loginWithUsername("bob" + suffix, "wrong", [&](const auto& i, unsigned long c) {
        info = i;
        code = c;
        onMain = kit::RunLoop::isMainThread();
        // A completion run inside the call itself would still see returned as false and set this
        // flag.
        beforeReturn = !returned;
        done = true;
    }, other.get());
    // Has to be set before the wait, because the wait is what lets the main loop run the
    // completion.
    returned = true;
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(beforeReturn);
    EXPECT_TRUE(onMain);
    // A failed sign-in brings no dictionary, and the library's code comes through unchanged.
    EXPECT_FALSE(info);
    EXPECT_EQ(code, 1005u);
}

TEST_F(RequestListTest, UnreadCountAddsUpEveryConversation) {
    // The receiver is a fresh account, so counting starts from zero.
    EXPECT_EQ(MessagingService::sharedInstance()->fetchUnreadMessageCount(), 0);
    auto bob = Peer("bob" + suffix), carol = Peer("carol" + suffix);
    auto send = [&](const std::shared_ptr<im::Client>& from, int n) {
        for (int i = 0; i < n; ++i)
            from->sendMessage(im::Message::create(me, {std::make_shared<im::TextBody>("hi " + std::to_string(i))}));
    };
    send(bob, 2);
    send(carol, 5);
    client->conversation("nobody" + suffix, false);  // a conversation with nothing unread
    // The messages arrive asynchronously, so the sum is polled: 2 from bob, 5 from carol and 0
    // from the empty conversation make 7.
    ASSERT_TRUE(waitUntil([&] { return MessagingService::sharedInstance()->fetchUnreadMessageCount() == 7; }));
}

TEST_F(RequestListTest, FriendRequestsRefreshTheirRowAndStayUnsavedUntilASave) {
    auto bob = Peer("bob" + suffix);
    // The call returns an error, so false means that the request was accepted for sending.
    ASSERT_FALSE(bob->sendFriendRequest(me, "第一次"));
    Deliver(1);
    // A request handed in before the view ever loaded survives the first load.
    EXPECT_FALSE(list->isViewLoaded());
    list->view();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"0:bob" + suffix + ":第一次"}));
    // The row is in the list but not yet in the store.
    EXPECT_EQ(StoredRows(), 0u);

    auto carol = Peer("carol" + suffix);
    ASSERT_FALSE(carol->sendFriendRequest(me, ""));
    Deliver(1);
    ASSERT_FALSE(bob->sendFriendRequest(me, "第二次"));
    Deliver(1);
    // Bob's second request replaces the reason in his existing row and stands above carol's,
    // leaving two rows, not three. Carol's empty message stays empty.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"0:bob" + suffix + ":第二次", "0:carol" + suffix + ":"}));
    EXPECT_EQ(MessagingService::sharedInstance()->fetchUntreatedApplyCount(), 2);
    // Refreshing a row saves the store, unsaved friend requests with it.
    EXPECT_EQ(StoredRows(), 2u);

    // A load drops stored friend requests.
    list->loadDataSourceFromLocalDB();
    EXPECT_TRUE(Rows().empty());
    // The load removes the friend requests from the list, and this save carries the removal into
    // the store, which then holds no rows.
    list->save();
    EXPECT_EQ(StoredRows(), 0u);

    MessagingService::sharedInstance()->clearApply();
    EXPECT_EQ(MessagingService::sharedInstance()->fetchUntreatedApplyCount(), 0);
}

TEST_F(RequestListTest, GroupRequestsAreStoredKeptPerReceiverAndPerGroup) {
    auto carol = Peer("carol" + suffix);
    std::string g1 = GroupOf(carol, im::GroupStyle::PrivateMembersInvite, {me});
    // The first creation has been answered before this one starts, so the invitation to g1 is sent
    // first and g2 is expected on top.
    std::string g2 = GroupOf(carol, im::GroupStyle::PrivateMembersInvite, {me});
    Deliver(2);
    // Two invitations from one inviter to two groups are two rows.
    ASSERT_EQ(list->dataSource().size(), 2u);
    // The row order is newest first, and the group ids prove that the second invitation did not
    // overwrite the first.
    EXPECT_EQ(list->dataSource()[0]->groupId(), g2);
    EXPECT_EQ(list->dataSource()[1]->groupId(), g1);
    EXPECT_EQ(StoredRows(), 2u);

    // Another user signs in: the list shows only that user's rows.
    MessagingService::sharedInstance()->clearApply();
    bool out = false;
    // The sign-out is asynchronous and must be finished before the next user signs in on the same
    // client.
    client->signOut([&](auto, auto) { out = true; });
    ASSERT_TRUE(waitUntil([&] { return out; }));
    ASSERT_EQ(SignInShared("bob" + suffix, "pw"), IMessagingService::kLoginSucceeded);
    // The store still holds the receiver's two invitations, as the later check shows; they are
    // kept apart by receiver and not shown to bob.
    EXPECT_TRUE(list->dataSource().empty());

    // Back as the receiver, after a restart of the store: the invitations are there, newest on top.
    MessagingService::sharedInstance()->clearApply();
    // Still true from the first sign-out; without the reset the wait below would end at once.
    out = false;
    client->signOut([&](auto, auto) { out = true; });
    ASSERT_TRUE(waitUntil([&] { return out; }));
    ASSERT_EQ(SignInShared(me, "pw"), IMessagingService::kLoginSucceeded);
    // Setting the store up again makes the rows come from what was saved, not from objects held by
    // the earlier context.
    ASSERT_TRUE(kit::ManagedContext::setupDefaultStore("UIDemo"));
    ASSERT_EQ(list->dataSource().size(), 2u);
    EXPECT_EQ(list->dataSource()[0]->groupId(), g2);
    EXPECT_EQ(list->dataSource()[1]->groupId(), g1);

    // Accepting joins the right group and removes the row everywhere.
    list->view();
    // Row 1 is the older invitation, to g1. Both rows have the same inviter, so accepting the
    // lower one shows that the group is taken from the chosen row and not looked up by user.
    list->applyCellAddFriendAtIndexPath({0, 1});
    EXPECT_EQ(list->dataSource().size(), 1u);
    EXPECT_EQ(StoredRows(), 1u);
    bool member = false;
    // There is no wait before this check, so the join must be complete when the accept returns.
    for (const auto& g : client->groups()) member = member || g->groupId() == g1;
    EXPECT_TRUE(member);
}

TEST_F(RequestListTest, AcceptAndRefuseGoThroughTheLibrary) {
    auto bob = Peer("bob" + suffix), carol = Peer("carol" + suffix);
    // Held by the test so that the recorded answers can be read after the clients have delivered
    // them.
    auto bobSees = std::make_shared<Rejections>(), carolSees = std::make_shared<Rejections>();
    bob->addDelegate(bobSees);
    carol->addDelegate(carolSees);
    // This time the shared client owns the group, so the application to join comes to the
    // receiver.
    std::string group = GroupOf(client, im::GroupStyle::PublicNeedsApproval, {});
    bool applied = false;
    // The completion tells that carol's application was sent; its arrival at the owner is a
    // separate event, which Deliver waits for.
    carol->applyJoinPublicGroup(group, "组" + suffix, "让我进", [&](auto, auto) { applied = true; });
    ASSERT_TRUE(waitUntil([&] { return applied; }));
    Deliver(1);
    ASSERT_FALSE(bob->sendFriendRequest(me, "hello"));
    Deliver(1);
    list->view();
    ASSERT_EQ(Rows().size(), 2u);
    // The application was delivered before bob's request, so it stands second, with the text built
    // from applicant, group name and reason.
    EXPECT_EQ(Rows()[1], "2:carol" + suffix + ":carol" + suffix + " 申请加入群组'组" + suffix + "'：让我进");

    // Refusing the application sends the reason with the group's name.
    list->applyCellRefuseFriendAtIndexPath({0, 1});
    // The refusal travels through the server to carol's client, so her record is polled, while the
    // row's removal is checked without a wait.
    ASSERT_TRUE(waitUntil([&] { return !carolSees->reasons.empty(); }));
    EXPECT_EQ(carolSees->reasons[0], "被拒绝加入群组'组" + suffix + "'");
    ASSERT_EQ(list->dataSource().size(), 1u);

    // The library refuses an accept (the request was withdrawn by removing the
    // account): the row stays and the user is told.
    vyrtest::ImWorld::server().removeAccount("bob" + suffix);
    // With the application gone, bob's request has moved to row 0.
    list->applyCellAddFriendAtIndexPath({0, 0});
    EXPECT_EQ(list->dataSource().size(), 1u);
    // The failure text is looked for on the fixture's window, which SetUp made key and visible.
    kit::TestDriver driver(window);
    EXPECT_TRUE(driver.findByText("接受失败"));

    // An index past the end is ignored.
    list->applyCellAddFriendAtIndexPath({0, 5});
    EXPECT_EQ(list->dataSource().size(), 1u);
}

TEST_F(RequestListTest, RowsShowTheRequestAndTheBackButtonPostsTheCount) {
    auto carol = Peer("carol" + suffix);
    GroupOf(carol, im::GroupStyle::PrivateMembersInvite, {me});
    Deliver(1);
    auto table = list->tableView();
    // Cells exist only for rows that have been laid out, so the table needs a size and a layout
    // before cellForRow. The width also fixes the buttons: 260 + 50 = 310 leaves 10 at the right
    // edge of 320, and 200 + 50 = 250 leaves 10 between the two.
    table->setFrame(kit::Rect(0, 0, 320, 480));
    table->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<ApplyFriendCell>(table->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    // A group invitation shows this fixed heading, not the group id that was passed as its title.
    EXPECT_EQ(cell->titleLabel()->text(), "群组通知");
    EXPECT_EQ(cell->headerImageView()->image()->name(), ApplyViewController::kGroupHeadImage);
    EXPECT_EQ(cell->addButton()->frame(), kit::Rect(260, 15, 50, 30));
    EXPECT_EQ(cell->refuseButton()->frame(), kit::Rect(200, 15, 50, 30));
    EXPECT_EQ(list->title(), "申请通知");

    int posted = 0;
    auto token = kit::NotificationCenter::defaultCenter().addObserver(
        "setupUntreatedApplyCount", [&](const kit::Notification&) { ++posted; });
    list->back();
    // Checked straight after back(), so the notification has to be posted within that call.
    EXPECT_EQ(posted, 1);
    // The block refers to a local counter, so it must be removed before the test returns.
    kit::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(RequestListTest, AFriendRequestFromAUserWithoutAProfileShowsWhoAsks) {
    // No platform profile for the sender: the row still names the sender and shows the default head,
    // on its first drawing and on every later one.
    const std::string bob = "bob" + suffix;
    ASSERT_FALSE(Peer(bob)->sendFriendRequest(me, "我是仓库的小王"));
    Deliver(1);
    auto table = list->tableView();
    table->setFrame(kit::Rect(0, 0, 320, 480));
    // The first pass draws the row before anything is known about the sender; the second draws it
    // after the loader has already answered, which must not change what is shown.
    for (int drawing = 0; drawing < 2; ++drawing) {
        table->reloadData();
        table->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<ApplyFriendCell>(table->cellForRow({0, 0}));
        ASSERT_TRUE(cell);
        // Before the loader answers and after its answer is on the main queue.
        for (int answered = 0; answered < 2; ++answered) {
            SCOPED_TRACE(answered ? "answered" : "asking");
            if (answered) {
                // The loader is idle: its answer is on the main queue, which the sentinel drains.
                EMUserInfoLoader::sharedInstance()->waitUntilIdle();
                ASSERT_TRUE(vyrtest::drainMain());
            }
            EXPECT_EQ(cell->titleLabel()->text(), bob);
            // Fatal when there is no image, because its name is read on the next line.
            ASSERT_TRUE(cell->headerImageView()->image());
            EXPECT_EQ(cell->headerImageView()->image()->name(), EMUserInfoLoader::kDefaultHeadImage);
        }
        EXPECT_EQ(cell->contentLabel()->text(), "我是仓库的小王");
    }
}

TEST(ApplyFriendCellHeight, FollowsTheMeasuredReason) {
    std::string longText(60, 'x');
    // Measured with the font, width and wrapping that the cell's height is expected to follow. The
    // check below makes sure that the text is taller than 20, so that the last case tests growth
    // and not the minimum.
    double measured = kit::Font::system(14).measure(longText, kit::Size(140, 0), kit::LineBreakMode::CharWrap).height;
    ASSERT_GT(measured, 20);
    EXPECT_DOUBLE_EQ(ApplyFriendCell::heightWithContent(std::nullopt), 60);
    EXPECT_DOUBLE_EQ(ApplyFriendCell::heightWithContent(std::string()), 60);
    // Missing, empty and short reasons share the least height of 60, which is 20 for the text plus
    // 40 around it. A longer reason replaces the 20 with its own height: a text measured at 80
    // would give 120.
    EXPECT_DOUBLE_EQ(ApplyFriendCell::heightWithContent(std::string("好")), 60);
    EXPECT_DOUBLE_EQ(ApplyFriendCell::heightWithContent(longText), measured + 40);
}

}  // namespace
