/*
 * One constant table drives both the lookup by type and the list of handled types, so the two
 * cannot disagree; a lookup returns a pointer into that table, or null for an unknown type.
 */
#include "sim/relay/RelayMessages.h"

#include <array>

#include "sim/relay/RelayWire.h"

namespace sim {
namespace {

constexpr std::array kRelayMessages = {
    RelayMessage{1, "play", RelayAnswer::Stream},
    RelayMessage{0, "heart-beat", RelayAnswer::Record},
    RelayMessage{8, "PTZ", RelayAnswer::Record},
};

}  // namespace

const RelayMessage* findRelayMessage(int msgType) {
    for (const RelayMessage& m : kRelayMessages)
        if (m.msgType == msgType) return &m;
    return nullptr;
}

std::vector<int> relayHandledTypes() {
    std::vector<int> out;
    for (const RelayMessage& m : kRelayMessages) out.push_back(m.msgType);
    return out;
}

std::vector<int> relaySentTypes() { return {RelayWire::kStreamParamsType}; }

}  // namespace sim
