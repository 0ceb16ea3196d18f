// Synchronous calls from eight threads while the main loop handles events;
// every asynchronous answer arrives on the main thread, exactly once.
#include <atomic>
#include <thread>

#include "tests/platform/im/ImTestSupport.h"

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

}  // namespace
}  // namespace im::test
