// The events that keep lists and badges current, in the order listeners rely
// on: what each side hears after one action.
#include "tests/platform/im/ImTestSupport.h"
#include "tests/support/media/MediaFixtures.h"

namespace im::test {
namespace {

class ImEventsTest : public TwoClientTest {
protected:
    // True when `names` occur in this order among the entries from `from` on.
    static bool heardInOrder(const EventLog& log, size_t from, const std::vector<std::string>& names) {
        // Looks for the names as a subsequence, so other events may lie between them. With names
        // A, C and a log of A, B, C, next becomes 1 at A, stays there at B and reaches 2 at C.
        size_t next = 0;
        for (size_t i = from; i < log.entries.size() && next < names.size(); ++i)
            if (log.entries[i].name == names[next]) ++next;
        return next == names.size();
    }
};

// One action and what a single listener must hear after it. The start index keeps events of
// earlier rows from counting for this one.
struct EventRow {
    const char* name;
    // Acts; returns who listens and from which entry of their log on.
    std::function<std::pair<Peer*, size_t>()> act;
    std::vector<std::string> expected;
};

TEST_F(ImEventsTest, EachActionRaisesItsEventsInOrder) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    // Has to be taken before the action, or an event raised at once could fall before the mark and
    // be missed.
    auto mark = [](Peer& p) { return std::make_pair(&p, p.log->entries.size()); };
    auto send = [](Peer& from, const std::string& to, BodyPtr body) {
        from.client->sendMessage(Message::create(to, {std::move(body)}));
    };
    // Lives outside the rows because the completion writes to it by reference and may run after
    // act has returned.
    GroupPtr group;

    // The rows share peers and depend on their order: marking as read needs the unread messages of
    // the rows above, and carol stays offline until the last row.
    const EventRow rows[] = {
        {"a first message opens a conversation on the receiving side",
         [&] {
             auto at = mark(bob);
             send(alice, "bob", std::make_shared<TextBody>("hello"));
             return at;
         },
         {"messageReceived", "unreadCountChanged", "conversationListChanged"}},
        {"the sender's new conversation is listed before its sent event",
         [&] {
             auto at = mark(alice);
             // Carol is not signed in, so this message waits for her and is one of the two counted
             // at the end.
             send(alice, "carol", std::make_shared<TextBody>("hello carol"));
             return at;
         },
         {"conversationListChanged", "messageSent"}},
        {"a received picture fetches its thumbnail by itself",
         [&] {
             auto at = mark(bob);
             send(alice, "bob", std::make_shared<ImageBody>(makePicture(64, 48), "image.jpg", ImageOptions{0.6}));
             return at;
         },
         {"messageReceived", "attachmentProgress", "attachmentStateChanged"}},
        {"marking read changes the unread count",
         [&] {
             auto at = mark(bob);
             bob.client->conversation("alice", false)->markAllMessagesAsRead();
             return at;
         },
         {"unreadCountChanged"}},
        {"an accepted request changes both contact lists",
         [&] {
             auto at = mark(alice);
             EXPECT_FALSE(alice.client->sendFriendRequest("bob", "hi"));
             EXPECT_TRUE(waitUntil([&] { return bob.log->count("friendRequestReceived") == 1; }));
             EXPECT_FALSE(bob.client->acceptFriendRequest("alice"));
             // The table checks one listener per row, here alice, so bob's list event is checked
             // inside the action.
             EXPECT_TRUE(waitUntil([&] { return heardInOrder(*bob.log, 0, {"contactListChanged"}); }));
             return at;
         },
         {"friendRequestAccepted", "contactListChanged"}},
        {"creating a group lists it",
         [&] {
             auto at = mark(alice);
             alice.client->createGroup("新群", "", {}, "", {GroupStyle::PublicOpenJoin, 0},
                                       [&](GroupPtr g, OptError) { group = g; });
             return at;
         },
         {"groupListUpdated"}},
        {"removing a conversation with unread messages",
         [&] {
             send(alice, "bob", std::make_shared<TextBody>("unread"));
             // Without this wait the removal could run before the message arrives, and there would
             // be no unread count to change.
             EXPECT_TRUE(waitUntil([&] { return bob.client->unreadMessagesCount() == 1; }));
             auto at = mark(bob);
             bob.client->removeConversation("alice", false, true);
             return at;
         },
         {"conversationListChanged", "unreadCountChanged"}},
        {"offline messages come as one batch at sign-in",
         [&]() -> std::pair<Peer*, size_t> {
             send(alice, "carol", std::make_shared<TextBody>("while you were away"));
             // Alice has sent five messages by now: hello, hello carol, the picture, unread and
             // this one. Waiting for the fifth sent event makes sure it is out before carol signs
             // in.
             EXPECT_TRUE(waitUntil([&] { return alice.log->count("messageSent") >= 5; }));
             Peer& carol = signIn("carol");
             // Carol's log begins with this sign-in, and the batch may arrive while signIn is
             // still running, so her log is searched from its first entry.
             return {&carol, 0};
         },
         {"offlineMessagesWillArrive", "offlineMessagesReceived", "unreadCountChanged", "conversationListChanged"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto [peer, from] = row.act();
        ASSERT_TRUE(waitUntil([&] { return heardInOrder(*peer->log, from, row.expected); }))
            << "heard: " << [&] {
                   // Built only when the wait fails: lists the events that did come after the
                   // mark.
                   std::string s;
                   for (size_t i = from; i < peer->log->entries.size(); ++i) s += peer->log->entries[i].name + " ";
                   return s;
               }();
    }
    EXPECT_TRUE(alice.log->allOnMain());
    EXPECT_TRUE(bob.log->allOnMain());
    // Carol signed in last, so she is at the back. A row added later that signs in somebody else
    // would break this.
    auto& carol = *peers_.back();
    EXPECT_EQ(carol.log->count("offlineMessagesReceived"), 1);
    // Both messages sent while she was away come in a single batch.
    EXPECT_EQ(carol.log->last("offlineMessagesReceived")->args[0], "2");
    EXPECT_EQ(carol.log->count("messageReceived"), 0) << "offline messages are not also reported one by one";
}

}  // namespace
}  // namespace im::test
