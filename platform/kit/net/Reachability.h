#pragma once
// Whether the machine has a network to reach servers through: a default route,
// or an up interface other than loopback; and whether a given server can be
// reached, which for a loopback address needs no network at all. Tests force
// the answer.

#include <optional>
#include <string>

namespace kit {

class Reachability {
public:
    static bool isConnectedToNetwork();
    // A server at `host` (an address or a name): a loopback one ("127.0.0.1", "::1", "localhost")
    // always, any other when the machine has a network.
    static bool isReachable(const std::string& host);
    static bool isLoopback(const std::string& host);
    // Forces the answer (tests: "no network"); std::nullopt asks the system again.
    static void setOverride(std::optional<bool> answer);
};

}  // namespace kit
