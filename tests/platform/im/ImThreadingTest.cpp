// Synchronous calls from eight threads while the main loop handles events;
// every asynchronous answer arrives on the main thread, exactly once.
#include <atomic>
#include <functional>
#include <thread>

#include "tests/platform/im/ImTestSupport.h"
#include "tests/support/EndTrace.h"

namespace im::test {
namespace {

class ImThreadingTest : public TwoClientTest {};

TEST_F(ImThreadingTest, SyncCallsFromEightThreadsWhileEventsFlow) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    befriend(alice, bob);
    GroupPtr group;
    alice.client->createGroup("T", "", {}, "", {GroupStyle::PublicOpenJoin, 0}, [&](GroupPtr g, OptError) { group = g; });
    ASSERT_TRUE(waitUntil([&] { return group != nullptr; }));

    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    constexpr int kIncoming = 40;
    std::atomic<int> asyncIssued{0};
    std::atomic<bool> workersDone{false};
    // Answers are counted on the main thread only; the counters are not atomic on purpose.
    int answers = 0;
    int offMain = 0;
    std::map<int, int> answeredTimes;

    std::vector<std::thread> workers;
    std::atomic<int> finished{0};
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t, client = alice.client, gid = group->groupId()] {
            for (int i = 0; i < kRounds; ++i) {
                client->contacts();
                client->conversations();
                client->unreadMessagesCount();
                client->groups();
                client->blockedUsers();
                client->signInInfo();
                client->pushOptions();
                auto conv = client->conversation("bob", false);
                conv->loadMessages(5, INT64_MAX);
                if (auto last = conv->latestMessage()) last->bodies();
                if (i % 5 == 0) {
                    auto m = Message::create("bob", {std::make_shared<TextBody>("t" + std::to_string(t))});
                    client->sendMessage(m);
                }
                if (i % 7 == 0) client->addOccupants({"carol"}, gid, "welcome");
                int id = t * kRounds + i;
                ++asyncIssued;
                client->fetchContacts([&, id](std::vector<Contact>, OptError) {
                    if (!kit::RunLoop::isMainThread()) ++offMain;
                    ++answers;
                    ++answeredTimes[id];
                });
            }
            ++finished;
        });
    }
    // Meanwhile bob writes and the main loop delivers.
    for (int i = 0; i < kIncoming; ++i) bob.client->sendMessage(Message::create("alice", {std::make_shared<TextBody>(std::to_string(i))}));
    ASSERT_TRUE(waitUntil([&] { return finished == kThreads && answers == asyncIssued.load(); }, 120));
    for (auto& w : workers) w.join();
    workersDone = true;
    ASSERT_TRUE(waitUntil([&] { return alice.log->received.size() == size_t(kIncoming); }, 120));
    const size_t sends = size_t(kThreads * ((kRounds + 4) / 5));
    ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() >= sends; }, 120));
    // One more message through alice's send queue and one more answer on her
    // link: nothing sent or answered twice is still on its way.
    sentinel(alice, bob);
    ASSERT_TRUE(settle(*alice.client));
    EXPECT_EQ(answers, kThreads * kRounds);
    EXPECT_EQ(offMain, 0);
    for (const auto& [id, times] : answeredTimes) EXPECT_EQ(times, 1) << id;
    EXPECT_EQ(answeredTimes.size(), size_t(kThreads * kRounds));
    EXPECT_TRUE(alice.log->allOnMain());
    EXPECT_TRUE(bob.log->allOnMain());
    // Every message the threads sent got exactly one sent event.
    std::map<std::string, int> sentEvents;
    for (const auto& m : alice.log->sent) ++sentEvents[m->messageId()];
    EXPECT_EQ(sentEvents.size(), sends);
    for (const auto& [id, n] : sentEvents) EXPECT_EQ(n, 1) << id;
}

// A completion may hold a screen, perhaps its last reference: the library lets
// every copy of it go on the queue it answers on (the main queue here), never
// on the link's reader, its download queue or the worker that signs in.
TEST_F(ImThreadingTest, EveryCompletionIsLetGoOnTheQueueItAnswersOn) {
    Peer& alice = signIn("alice");
    auto sent = Message::create("bob", {std::make_shared<TextBody>("hi")});
    alice.client->sendMessage(sent);
    ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() == 1; }));
    std::string group;
    alice.client->createGroup("g", "", {}, "", GroupStyleSetting{}, [&](GroupPtr g, OptError) {
        if (g) group = g->groupId();
    });
    ASSERT_TRUE(waitUntil([&] { return !group.empty(); }));

    using Call = std::function<void(Client& c, std::function<void()> done)>;
    const std::pair<const char*, Call> rows[] = {
        {"fetchMyGroups", [](Client& c, auto done) { c.fetchMyGroups([done](auto, OptError) { done(); }); }},
        {"fetchPublicGroups", [](Client& c, auto done) { c.fetchPublicGroups([done](auto, OptError) { done(); }); }},
        {"fetchContacts", [](Client& c, auto done) { c.fetchContacts([done](auto, OptError) { done(); }); }},
        {"fetchGroupInfo", [&](Client& c, auto done) { c.fetchGroupInfo(group, [done](auto, OptError) { done(); }); }},
        {"applyJoinPublicGroup",
         [&](Client& c, auto done) { c.applyJoinPublicGroup(group, "g", "", [done](auto, OptError) { done(); }); }},
        {"ignoreGroupPushNotification",
         [&](Client& c, auto done) { c.ignoreGroupPushNotification(group, true, [done](auto, OptError) { done(); }); }},
        {"fetchAttachment", [&](Client& c, auto done) { c.fetchAttachment(sent, [done](auto, OptError) { done(); }); }},
        {"updatePushOptions",
         [](Client& c, auto done) { c.updatePushOptions(c.pushOptions(), [done](OptError) { done(); }); }},
        {"uploadLog", [](Client& c, auto done) { c.uploadLog([done](OptError) { done(); }); }},
        {"leaveGroup", [&](Client& c, auto done) { c.leaveGroup(group, [done](auto, auto, OptError) { done(); }); }},
        {"signOut", [](Client& c, auto done) { c.signOut([done](auto, OptError) { done(); }); }},
        {"signIn", [](Client& c, auto done) { c.signIn("alice", "pw", [done](auto, OptError) { done(); }); }},
        {"registerAccount",
         [](Client& c, auto done) { c.registerAccount("dave", "pw", [done](auto, auto, OptError) { done(); }); }},
    };
    for (const auto& [name, call] : rows) {
        SCOPED_TRACE(name);
        vyrtest::EndTrace trace;
        bool answered = false;
        call(*alice.client, [&answered, trace] { answered = true; });
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        // Every copy but the test's own is gone once the library is done with the call.
        ASSERT_TRUE(waitUntil([&] { return trace.alive() == 1; }));
        EXPECT_EQ(trace.endedOffMain(), 0);
    }
}

}  // namespace
}  // namespace im::test
