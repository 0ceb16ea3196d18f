#pragma once
// The platform simulator's data: users, organisational nodes, cameras,
// messaging profiles and notices. Loaded from a JSON file (resources/sim/) or
// built by a test. Texts are UTF-8 here; the server encodes its replies.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

struct SimUser {
    std::string name;
    std::string passwordMd5;  // 32 upper-case hexadecimal digits
    int64_t userId = 0;
    std::string imUser;
    std::string imPassword;
    std::vector<std::string> nodeIds;  // empty: every node
};

struct SimNode {
    std::string id;
    std::string name;
    int64_t active = 1;
};

struct SimCamera {
    std::string id;
    std::string name;
    std::string nodeId;
    std::string relayIp = "127.0.0.1";
    int64_t relayPort = 0;
    int64_t active = 1;   // 1 = online
    int64_t expired = 1;  // the wire's "expiredList" value: 0 is shown as expired
    // Answer of "camera by id" (message 5); the listed relay when empty.
    std::string currentRelayIp;
    int64_t currentRelayPort = 0;
};

struct SimProfile {
    std::string imUser;
    std::string nick;
    std::string head;  // Base64
};

struct SimNotice {
    std::string id, kindId, kindName, groupId, title, datetime;
};

struct SimDataSet {
    std::vector<SimUser> users;
    std::vector<SimNode> nodes;
    std::vector<SimCamera> cameras;
    std::vector<SimProfile> profiles;
    std::vector<SimNotice> notices;

    static std::optional<SimDataSet> fromJson(const nlohmann::json& j);
    static std::optional<SimDataSet> load(const std::string& path);

    const SimUser* user(const std::string& name) const;
    const SimUser* userById(int64_t id) const;
    SimProfile* profile(const std::string& imUser);
};

}  // namespace sim
