#pragma once
// Whether the machine has a network to reach servers through: a default route,
// or an up interface other than loopback. Tests force the answer.

#include <optional>

namespace kit {

class Reachability {
public:
    static bool isConnectedToNetwork();
    // Forces the answer (tests: "no network"); std::nullopt asks the system again.
    static void setOverride(std::optional<bool> answer);
};

}  // namespace kit
