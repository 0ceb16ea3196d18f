/*
 * Turns the cameras of a JSON data set into relay settings, skipping entries it cannot use instead
 * of failing. loadRelaySettings parses the file and passes the result to relaySettingsFromJson,
 * which reads fields through two lenient helpers. Null means an unreadable file or bad JSON; valid
 * JSON without cameras gives an empty list.
 */
#include "sim/relay/RelaySettings.h"

#include <fstream>

namespace sim {
namespace {

// Also takes numbers written as strings, so "9001" works. stoll throws on text without leading
// digits or out of range, which ends in the fallback, as do reals.
int64_t number(const nlohmann::json& j, const char* key, int64_t fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_string()) {
        try {
            return std::stoll(it->get<std::string>());
        } catch (...) {
            return fallback;
        }
    }
    return fallback;
}

std::string text(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::vector<RelaySetting> relaySettingsFromJson(const nlohmann::json& dataSet) {
    std::vector<RelaySetting> out;
    if (!dataSet.is_object()) return out;
    auto cameras = dataSet.find("cameras");
    if (cameras == dataSet.end() || !cameras->is_array()) return out;
    for (const auto& c : *cameras) {
        if (!c.is_object()) continue;
        // No "relayPort", no relay; 0 asks for an ephemeral port. An offline
        // camera has no stream.
        int64_t port = number(c, "relayPort", -1);
        if (port < 0 || port > 65535 || number(c, "active", 1) == 0) continue;
        RelaySetting s;
        s.port = static_cast<uint16_t>(port);
        s.stream.cameraId = text(c, "id");
        s.stream.name = text(c, "name");
        s.stream.width = static_cast<int>(number(c, "width", 704));
        s.stream.height = static_cast<int>(number(c, "height", 576));
        s.stream.fps = static_cast<int>(number(c, "fps", 25));
        // Must follow fps, whose value is the default: at 15 fps a key frame comes every 15
        // pictures.
        s.stream.keyInterval = static_cast<int>(number(c, "keyInterval", s.stream.fps));
        if (s.stream.cameraId.empty()) continue;
        out.push_back(std::move(s));
    }
    return out;
}

std::optional<std::vector<RelaySetting>> loadRelaySettings(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return relaySettingsFromJson(j);
}

}  // namespace sim
