// Delegate registration: several listeners at once, adding twice or removing
// then adding registers once, and a listener that dies without removing
// itself does not shadow a new one that the allocator puts at its address.
#include <cstddef>
#include <new>

#include "tests/platform/im/ImTestSupport.h"

namespace im::test {
namespace {

class ImDelegateTest : public TwoClientTest {};

struct Counter : ChatDelegate, DeviceDelegate {
    int lists = 0;
    int proximity = 0;
    void conversationListChanged(const std::vector<ConversationPtr>&) override { ++lists; }
    void proximityChanged(bool) override { ++proximity; }
};

// A listener owned through a plain pointer lives apart from its control
// block, so its memory is free for the next one while the client still holds
// a weak reference to the old. Builds each in the same spot, as an allocator
// often does.
alignas(Counter) std::byte sameSpot[sizeof(Counter)];
std::shared_ptr<Counter> counterInSameSpot() {
    return std::shared_ptr<Counter>(new (sameSpot) Counter, [](Counter* c) { c->~Counter(); });
}

struct DelegateRow {
    const char* name;
    // Registers listeners on the client; returns the ones whose counts are checked.
    std::function<std::vector<std::shared_ptr<Counter>>(Client&)> setUp;
    std::vector<int> expected;  // events each listener hears for one change
};

TEST_F(ImDelegateTest, EachRegisteredListenerHearsAnEventOnce) {
    Peer& alice = signIn("alice");
    const DelegateRow rows[] = {
        {"two listeners at once",
         [](Client& c) {
             auto a = std::make_shared<Counter>(), b = std::make_shared<Counter>();
             c.addDelegate(a);
             c.addDelegate(b);
             return std::vector{a, b};
         },
         {1, 1}},
        {"added twice",
         [](Client& c) {
             auto a = std::make_shared<Counter>();
             c.addDelegate(a);
             c.addDelegate(a);
             return std::vector{a};
         },
         {1}},
        {"removed then added",
         [](Client& c) {
             auto a = std::make_shared<Counter>();
             c.addDelegate(a);
             c.removeDelegate(a.get());
             c.addDelegate(a);
             return std::vector{a};
         },
         {1}},
        {"removed",
         [](Client& c) {
             auto a = std::make_shared<Counter>(), b = std::make_shared<Counter>();
             c.addDelegate(a);
             c.addDelegate(b);
             c.removeDelegate(a.get());
             return std::vector{a, b};
         },
         {0, 1}},
        {"a new listener where a dead one lived",
         [](Client& c) {
             const Counter* before = nullptr;
             {
                 auto dead = counterInSameSpot();
                 before = dead.get();
                 c.addDelegate(dead);
             }
             auto fresh = counterInSameSpot();
             EXPECT_EQ(fresh.get(), before);
             c.addDelegate(fresh);
             return std::vector{fresh};
         },
         {1}},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto listeners = row.setUp(*alice.client);
        // A conversation that did not exist yet changes the list once.
        alice.client->conversation("chatter" + std::to_string(n++), false);
        ASSERT_TRUE(drainMain());
        ASSERT_EQ(listeners.size(), row.expected.size());
        for (size_t i = 0; i < listeners.size(); ++i) EXPECT_EQ(listeners[i]->lists, row.expected[i]) << "listener " << i;
        for (auto& l : listeners) alice.client->removeDelegate(l.get());
    }
}

TEST_F(ImDelegateTest, DeviceListenersAreKeptApartFromChatListeners) {
    Peer& alice = signIn("alice");
    auto both = std::make_shared<Counter>();
    alice.client->addDelegate(both);
    alice.client->addDeviceDelegate(both);
    alice.client->enableProximitySensor();
    alice.client->setProximityState(true);
    alice.client->conversation("someone", false);
    ASSERT_TRUE(drainMain());
    EXPECT_EQ(both->proximity, 1);
    EXPECT_EQ(both->lists, 1);

    // Removing the chat side keeps the device side.
    alice.client->removeDelegate(both.get());
    alice.client->setProximityState(false);
    alice.client->conversation("someone else", false);
    ASSERT_TRUE(drainMain());
    EXPECT_EQ(both->proximity, 2);
    EXPECT_EQ(both->lists, 1);
}

}  // namespace
}  // namespace im::test
