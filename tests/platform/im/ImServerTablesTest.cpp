// The client and the messaging server read side by side: every event the
// server can send has a handler in the client, and every op the client sends
// has a handler in the server. Both lists come off the tables the two sides
// dispatch with, so a name added or misspelt on one side shows here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/im/WireEvent.h"
#include "platform/im/WireOps.h"
#include "sim/messaging/MessagingEvents.h"
#include "sim/messaging/MessagingOps.h"

namespace im::test {
namespace {

template <typename List>
std::set<std::string> namesOf(const List& list) {
    std::set<std::string> out;
    for (const auto& name : list) out.emplace(name);
    return out;
}

TEST(ImServerTablesTest, EachSideHandlesWhatTheOtherSends) {
    struct Pair {
        const char* what;
        std::set<std::string> sent;
        std::set<std::string> handled;
    };
    const Pair pairs[] = {
        {"events the server sends, handled by the client", namesOf(sim::messaging::emittedEvents()),
         namesOf(handledEvents())},
        {"ops the client sends, handled by the server", namesOf(requestOps()), namesOf(sim::messaging::handledOps())},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.what);
        ASSERT_FALSE(p.sent.empty());
        for (const auto& name : p.sent) EXPECT_TRUE(p.handled.count(name)) << "no handler for " << name;
    }
}

}  // namespace
}  // namespace im::test
