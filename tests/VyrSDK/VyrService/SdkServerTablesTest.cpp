// The SDK and the servers it talks to read side by side: every message type
// the SDK sends has an answer in the platform server or a place in the relay's
// table, every message the relay sends is read by the SDK, and neither server
// keeps an answer for a type the SDK never sends. The SDK's lists are the
// types it builds its messages with; the servers' come off the tables they
// dispatch with.
#include <gtest/gtest.h>

#include <set>

#include "VyrSDK/VyrService/Internal/MessageTypes.h"
#include "sim/platform/PlatformAnswers.h"
#include "sim/relay/RelayMessages.h"

namespace {

template <typename List>
std::set<int> typeSet(const List& list) {
    return std::set<int>(list.begin(), list.end());
}

TEST(SdkServerTablesTest, EachSideHandlesWhatTheOtherSends) {
    struct Pair {
        const char* what;
        std::set<int> listed;
        std::set<int> in;
    };
    const Pair pairs[] = {
        {"platform messages the SDK sends, answered by the platform server", typeSet(kPlatformRequests),
         typeSet(sim::platformHandledTypes())},
        {"platform messages the server answers, sent by the SDK", typeSet(sim::platformHandledTypes()),
         typeSet(kPlatformRequests)},
        {"relay messages the SDK sends, in the relay's table", typeSet(kRelayRequests),
         typeSet(sim::relayHandledTypes())},
        {"relay messages in the relay's table, sent by the SDK", typeSet(sim::relayHandledTypes()),
         typeSet(kRelayRequests)},
        {"messages the relay sends, read by the SDK", typeSet(sim::relaySentTypes()), typeSet(kRelayReadMessages)},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.what);
        ASSERT_FALSE(p.listed.empty());
        for (int type : p.listed) EXPECT_TRUE(p.in.count(type)) << "no counterpart for message type " << type;
    }
}

}  // namespace
