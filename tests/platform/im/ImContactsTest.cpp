/*
 * Plays the friend list from both ends: requests, answers, removal, fetching and blocking between
 * clients on one server. The contact calls return an optional error directly, so ASSERT_FALSE on
 * them means success, while the other side learns of the change by an event that has to be waited
 * for. Each test therefore acts, waits for the listener's count to rise and then compares the
 * local lists.
 */
#include "tests/platform/im/ImTestSupport.h"

namespace im::test {
namespace {

class ImContactsTest : public TwoClientTest {};

TEST_F(ImContactsTest, RequestAcceptAndTheListsOnBothSides) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    ASSERT_FALSE(alice.client->sendFriendRequest("bob", "我是alice"));
    // Until bob answers, alice's list holds bob as a pending request.
    auto pending = alice.client->contacts();
    // No loop runs between the request and this look, so sendFriendRequest must have noted the
    // pending contact before it returned.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0], (Contact{"bob", Contact::kFollowNone, true}));

    ASSERT_TRUE(waitUntil([&] { return bob.log->count("friendRequestReceived") == 1; }));
    EXPECT_EQ(bob.log->last("friendRequestReceived")->args, (std::vector<std::string>{"alice", "我是alice"}));
    ASSERT_FALSE(bob.client->acceptFriendRequest("alice"));
    ASSERT_TRUE(waitUntil([&] { return alice.log->count("friendRequestAccepted") == 1; }));
    // The lists are compared once the event is in, so a listener that reads its contacts on
    // acceptance finds them current.
    EXPECT_EQ(alice.client->contacts(), (std::vector<Contact>{{"bob", Contact::kFollowBoth, false}}));
    EXPECT_EQ(bob.client->contacts(), (std::vector<Contact>{{"alice", Contact::kFollowBoth, false}}));
    EXPECT_TRUE(alice.log->allOnMain());
    EXPECT_TRUE(bob.log->allOnMain());

    // Accepting a request that no longer exists is an error from the server.
    auto again = bob.client->acceptFriendRequest("alice");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, 404);
}

TEST_F(ImContactsTest, AnAnswerFasterThanTheRequestsReturnIsNotUndone) {
    // A scripted user accepts at once: the refreshed list may come in before
    // sendFriendRequest has noted the request as waiting.
    Peer& alice = signIn("alice");
    // Which of the two comes first depends on timing, so one try could miss the bad order; thirty
    // make it likelier to show.
    for (int i = 0; i < 30; ++i) {
        const std::string bot = "quick" + std::to_string(i);
        server_->addScriptedUser({bot, "pw", true, true, nullptr});
        ASSERT_FALSE(alice.client->sendFriendRequest(bot, "hi"));
        // The log keeps the events of earlier rounds, so the third round, i = 2, waits for a count
        // of 3.
        ASSERT_TRUE(waitUntil([&] { return alice.log->count("friendRequestAccepted") == i + 1; }));
        auto list = alice.client->contacts();
        auto it = std::find_if(list.begin(), list.end(), [&](const Contact& c) { return c.username == bot; });
        ASSERT_NE(it, list.end());
        // If the late note won, this entry would be back to kFollowNone and pending.
        EXPECT_EQ(*it, (Contact{bot, Contact::kFollowBoth, false})) << bot;
    }
}

TEST_F(ImContactsTest, RejectedRequestLeavesNoContact) {
    Peer& alice = signIn("alice");
    Peer& carol = signIn("carol");
    ASSERT_FALSE(alice.client->sendFriendRequest("carol", ""));
    ASSERT_TRUE(waitUntil([&] { return carol.log->count("friendRequestReceived") == 1; }));
    EXPECT_EQ(carol.log->last("friendRequestReceived")->args[1], "");  // an empty message stays empty
    ASSERT_FALSE(carol.client->rejectFriendRequest("alice", ""));
    ASSERT_TRUE(waitUntil([&] { return alice.log->count("friendRequestRejected") == 1; }));
    // The pending entry that the request put into alice's list has to go with the rejection.
    EXPECT_TRUE(alice.client->contacts().empty());
    EXPECT_TRUE(carol.client->contacts().empty());
}

TEST_F(ImContactsTest, RequestsToSomebodyOfflineArriveAtTheirSignIn) {
    Peer& alice = signIn("alice");
    // Bob has not signed in yet. Being offline is no error for the sender, unlike the unknown name
    // below, which gives 404.
    ASSERT_FALSE(alice.client->sendFriendRequest("bob", "later"));
    Peer& bob = signIn("bob");
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("friendRequestReceived") == 1; }));
    auto missing = alice.client->sendFriendRequest("nobody", "x");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, 404);
}

TEST_F(ImContactsTest, FetchUpdatesTheLocalListBeforeItsCompletion) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    befriend(alice, bob);
    // Forget locally, then fetch: the completion sees the refreshed list.
    ASSERT_FALSE(alice.client->removeContact("bob", false));
    EXPECT_TRUE(alice.client->contacts().empty());
    std::vector<Contact> inCompletion;
    bool done = false;
    alice.client->fetchContacts([&](std::vector<Contact> list, OptError e) {
        EXPECT_FALSE(e);
        EXPECT_EQ(list, alice.client->contacts());
        // Copied inside the completion, because a look after the wait could not tell whether the
        // list was refreshed before or after the call.
        inCompletion = alice.client->contacts();
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(inCompletion, (std::vector<Contact>{{"bob", Contact::kFollowBoth, false}}));
}

TEST_F(ImContactsTest, RemovingAContactTellsTheOtherSide) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    befriend(alice, bob);
    // The screens remove contacts from a global queue.
    std::optional<OptError> result;
    kit::globalQueue().async([&, client = alice.client] {
        auto e = client->removeContact("bob", true);
        // The result is handed over on the main queue, so the thread that writes it is the one
        // that polls it below.
        kit::mainQueue().async([&, e] { result = e; });
    });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_TRUE(alice.client->contacts().empty());
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("contactRemovedYou") == 1; }));
    EXPECT_EQ(bob.log->last("contactRemovedYou")->args[0], "alice");
    EXPECT_TRUE(bob.client->contacts().empty());
}

TEST_F(ImContactsTest, BlockedUsersReachNobody) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    ASSERT_FALSE(bob.client->blockUser("alice", 0));
    EXPECT_EQ(bob.client->blockedUsers(), (std::vector<std::string>{"alice"}));
    alice.client->sendMessage(Message::create("bob", {std::make_shared<TextBody>("blocked?")}));
    // The sender gets the usual sent event and is not told of the block.
    ASSERT_TRUE(waitUntil([&] { return alice.log->count("messageSent") == 1; }));
    // Bob blocks alice, so the sentinel comes from carol over bob's same link.
    Peer& carol = signIn("carol");
    sentinel(carol, bob);
    // A message that had slipped through would be in bob's log by the time the sentinel arrives,
    // so a count of 0 means it was held back.
    EXPECT_EQ(bob.log->count("messageReceived"), 0);
    ASSERT_FALSE(bob.client->unblockUser("alice"));
    EXPECT_TRUE(bob.client->blockedUsers().empty());
    alice.client->sendMessage(Message::create("bob", {std::make_shared<TextBody>("now?")}));
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("messageReceived") == 1; }));
}

}  // namespace
}  // namespace im::test
