// Synchronous calls made off the main thread finish while the main thread is
// busy and handles nothing: none of them waits for the main loop.
#include <future>
#include <thread>

#include "tests/platform/im/ImTestSupport.h"

namespace im::test {
namespace {

class ImBlockedMainTest : public TwoClientTest {};

struct SyncRow {
    const char* name;
    std::function<bool(Client&, const std::string& groupId)> call;  // true: the call did what it should
};

TEST_F(ImBlockedMainTest, SyncCallsFinishWhileTheMainThreadIsBusy) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    // Carol only needs an account that is online; the rows use her as the target of a request, an
    // invitation and a block.
    signIn("carol");
    befriend(alice, bob);
    GroupPtr group;
    alice.client->createGroup("T", "", {}, "", {GroupStyle::PrivateOwnerInvites, 0}, [&](GroupPtr g, OptError) { group = g; });
    // What needs the main loop is finished before the worker starts, as the loop stands still from
    // then until the join.
    ASSERT_TRUE(waitUntil([&] { return group != nullptr; }));
    const std::string gid = group->groupId();

    // The rows run in order and build on each other: the blocked list holds carol because of the
    // row before it, the update needs the message just sent, and the local lists expect bob to be
    // removed already.
    const SyncRow rows[] = {
        {"friend request", [](Client& c, const std::string&) { return !c.sendFriendRequest("carol", "hi"); }},
        {"add occupants", [](Client& c, const std::string& g) { return !c.addOccupants({"carol"}, g, "welcome").second; }},
        {"block", [](Client& c, const std::string&) { return !c.blockUser("carol"); }},
        {"blocked list", [](Client& c, const std::string&) { return c.blockedUsers() == std::vector<std::string>{"carol"}; }},
        {"unblock", [](Client& c, const std::string&) { return !c.unblockUser("carol"); }},
        {"send returns at once",
         [](Client& c, const std::string&) {
             // A message still in Delivering shows that the call came back without waiting for the
             // outcome.
             auto m = c.sendMessage(Message::create("bob", {std::make_shared<TextBody>("x")}));
             return m && m->deliveryState() == DeliveryState::Delivering;
         }},
        {"update and reload",
         [](Client& c, const std::string&) {
             auto last = c.conversation("bob", false)->latestMessage();
             if (!last) return false;
             last->setExt(kit::Dictionary{{"isPlayed", kit::Value(false)}});
             // Exactly one message after the reload: the update must change the stored message and
             // not add a second.
             return c.updateMessage(last) && c.conversation("bob", false)->loadMessages(5, INT64_MAX).size() == 1;
         }},
        {"remove conversation", [](Client& c, const std::string&) { return c.removeConversation("bob", false, true); }},
        {"remove contact", [](Client& c, const std::string&) { return !c.removeContact("bob", true); }},
        {"local lists",
         [](Client& c, const std::string&) {
             auto contacts = c.contacts();
             bool bobGone = std::none_of(contacts.begin(), contacts.end(), [](const Contact& x) { return x.username == "bob"; });
             return bobGone && c.groups().size() == 1;
         }},
    };
    // Only the worker writes this until the join and the main thread reads it after, so it needs
    // no lock.
    std::vector<std::string> failed;
    std::promise<void> finished;
    auto done = finished.get_future();
    // The worker uses this test's locals by reference, so they must outlive it.
    std::thread worker([&, client = alice.client] {
        for (const auto& row : rows)
            if (!row.call(*client, gid)) failed.push_back(row.name);
        finished.set_value();
    });
    // The main thread is busy: it neither pumps its loop nor answers anything.
    auto status = done.wait_for(std::chrono::seconds(120));
    // The join comes before the assertion, which leaves the test on failure: destroying a thread
    // that was not joined ends the process.
    worker.join();
    ASSERT_EQ(status, std::future_status::ready) << "a synchronous call waited for the main thread";
    EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
    // What piled up meanwhile is delivered once the loop runs again.
    ASSERT_TRUE(waitUntil([&] { return alice.log->count("messageSent") == 1; }));
    EXPECT_TRUE(alice.log->allOnMain());
}

}  // namespace
}  // namespace im::test
