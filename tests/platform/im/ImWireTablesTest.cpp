// The client's two wire tables, the operations it sends and the server events
// it handles, are what a check against a server reads: each holds every name
// once, the events agree with the shapes the client checks, and a request goes
// out with its operation's name.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/im/WireEvent.h"
#include "platform/im/WireOps.h"

namespace im::test {
namespace {

std::vector<std::string> sortedNames(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The names that stand more than once.
std::vector<std::string> repeatedNames(const std::vector<std::string>& names) {
    auto sorted = sortedNames(names);
    std::vector<std::string> out;
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i] == sorted[i - 1] && (out.empty() || out.back() != sorted[i])) out.push_back(sorted[i]);
    return out;
}

TEST(ImWireTablesTest, EveryEventWithAShapeHasAHandlerAndNoHandlerIsUnchecked) {
    auto handled = handledEvents();
    auto checked = checkedEvents();
    EXPECT_FALSE(handled.empty());
    EXPECT_EQ(repeatedNames(handled), std::vector<std::string>{});
    EXPECT_EQ(repeatedNames(checked), std::vector<std::string>{});
    // A shape without a handler is an event dropped in silence; a handler
    // without a shape reads fields nobody checked.
    EXPECT_EQ(sortedNames(handled), sortedNames(checked));
}

TEST(ImWireTablesTest, EachOperationGoesOutUnderItsOwnName) {
    auto ops = requestOps();
    ASSERT_EQ(ops.size(), size_t(Op::Count));
    EXPECT_EQ(repeatedNames(ops), std::vector<std::string>{});
    for (size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(ops[i]);
        EXPECT_FALSE(ops[i].empty());
        EXPECT_EQ(opName(Op(i)), ops[i]);
        nlohmann::json req = wireRequest(Op(i), {{"gid", "g1"}, {"users", {"bob", "carol"}}});
        EXPECT_EQ(req, nlohmann::json({{"op", ops[i]}, {"gid", "g1"}, {"users", {"bob", "carol"}}}));
    }
    // A request without fields is still an object with its name.
    EXPECT_EQ(wireRequest(Op::GroupsMine, {}), nlohmann::json({{"op", "groups.mine"}}));
}

}  // namespace
}  // namespace im::test
