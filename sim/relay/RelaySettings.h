#pragma once
// The relays of a data set: the "cameras" list of the simulators' data file
// (resources/sim/), whose entries the platform simulator also reads. Each
// camera with a "relayPort" gets a relay on that port (0: an ephemeral one),
// unless it is offline ("active": 0); the picture's size, rate and key-frame
// interval come from optional keys of the same entry:
//
//   {"id": "c1", "name": "Gate", "relayPort": 9001,
//    "width": 704, "height": 576, "fps": 25, "keyInterval": 50}
//
// Missing sizes default to 704 x 576 at 25 frames per second, one key frame a
// second.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/relay/RelayServer.h"

namespace sim {

struct RelaySetting {
    RelayStream stream;
    uint16_t port = 0;
};

std::vector<RelaySetting> relaySettingsFromJson(const nlohmann::json& dataSet);
std::optional<std::vector<RelaySetting>> loadRelaySettings(const std::string& path);

}  // namespace sim
