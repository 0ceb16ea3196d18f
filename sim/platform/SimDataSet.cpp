/*
 * Turns JSON into the simulator's in-memory data set and finds entries in it by linear search.
 * load reads and parses a file and passes the result to fromJson, which fills a fresh set field by
 * field. Failure at any stage gives an empty optional, never a partly filled set. The lookups
 * return pointers into the vectors, so growing or reassigning a vector leaves them dangling.
 */
#include "sim/platform/SimDataSet.h"

#include <fstream>

namespace sim {
namespace {

// An absent or null key gives the fallback, but a value of the wrong type throws: "relayPort":
// "80" is a string, so fromJson rejects the whole document instead of using 0.
template <class T>
T get(const nlohmann::json& j, const char* key, T fallback) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    return it->get<T>();
}

}  // namespace

std::optional<SimDataSet> SimDataSet::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    SimDataSet d;
    try {
        // An absent list counts as empty, so a document may give just the sections it needs; {}
        // yields an empty data set.
        for (const auto& u : j.value("users", nlohmann::json::array())) {
            d.users.push_back(SimUser{get<std::string>(u, "name", ""), get<std::string>(u, "passwordMd5", ""),
                                      get<int64_t>(u, "userId", 0), get<std::string>(u, "imUser", ""),
                                      get<std::string>(u, "imPassword", ""),
                                      get<std::vector<std::string>>(u, "nodeIds", {})});
        }
        for (const auto& n : j.value("nodes", nlohmann::json::array())) {
            d.nodes.push_back(SimNode{get<std::string>(n, "id", ""), get<std::string>(n, "name", ""),
                                      get<int64_t>(n, "active", 1)});
        }
        for (const auto& c : j.value("cameras", nlohmann::json::array())) {
            SimCamera cam;
            cam.id = get<std::string>(c, "id", "");
            cam.name = get<std::string>(c, "name", "");
            cam.nodeId = get<std::string>(c, "nodeId", "");
            // The camera fallbacks repeat the defaults in SimCamera, so a loaded camera and one
            // built by a test start alike; change both together.
            cam.relayIp = get<std::string>(c, "relayIp", "127.0.0.1");
            cam.relayPort = get<int64_t>(c, "relayPort", 0);
            cam.active = get<int64_t>(c, "active", 1);
            cam.expired = get<int64_t>(c, "expired", 1);
            cam.currentRelayIp = get<std::string>(c, "currentRelayIp", "");
            cam.currentRelayPort = get<int64_t>(c, "currentRelayPort", 0);
            d.cameras.push_back(cam);
        }
        for (const auto& p : j.value("profiles", nlohmann::json::array())) {
            d.profiles.push_back(SimProfile{get<std::string>(p, "imUser", ""), get<std::string>(p, "nick", ""),
                                            get<std::string>(p, "head", "")});
        }
        for (const auto& n : j.value("notices", nlohmann::json::array())) {
            d.notices.push_back(SimNotice{get<std::string>(n, "id", ""), get<std::string>(n, "kindId", ""),
                                          get<std::string>(n, "kindName", ""), get<std::string>(n, "groupId", ""),
                                          get<std::string>(n, "title", ""), get<std::string>(n, "datetime", "")});
        }
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return d;
}

std::optional<SimDataSet> SimDataSet::load(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    // Exceptions are off here, so malformed text comes back as a discarded value.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return fromJson(j);
}

const SimUser* SimDataSet::user(const std::string& name) const {
    for (const auto& u : users)
        if (u.name == name) return &u;
    return nullptr;
}

// The first match wins. Users loaded without a userId have 0, so looking up 0 finds the first of
// them.
const SimUser* SimDataSet::userById(int64_t id) const {
    for (const auto& u : users)
        if (u.userId == id) return &u;
    return nullptr;
}

// Unlike the user lookups, this gives a mutable pointer, so the caller can change the profile in
// place.
SimProfile* SimDataSet::profile(const std::string& imUser) {
    for (auto& p : profiles)
        if (p.imUser == imUser) return &p;
    return nullptr;
}

}  // namespace sim
