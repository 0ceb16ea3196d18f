/*
 * Builds the platform's answers from the simulated data. messageType() reads a request's number,
 * findPlatformMessage() finds its row in one table, and the row's member pointer names the method
 * that makes the answer. Lists travel as texts joined by semicolons and are filled side by side,
 * so that entry i of each describes the same item. A successful log-in sets currentUser_, which
 * decides whose account messagingAccount() returns.
 */
#include "sim/platform/PlatformAnswers.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <set>

namespace sim {
namespace {

// Look-up and the list of handled types both read this table, so a new row serves both. The first
// match wins: a second row with the same number would not be reached.
constexpr std::array kPlatformMessages = {
    PlatformMessage{1, "heart-beat", &PlatformAnswers::heartBeat},
    PlatformMessage{2, "log-in", &PlatformAnswers::logIn},
    PlatformMessage{3, "node list", &PlatformAnswers::nodeList},
    PlatformMessage{4, "cameras of a node", &PlatformAnswers::nodeCameras},
    PlatformMessage{5, "camera by id", &PlatformAnswers::cameraById},
    PlatformMessage{60, "notices", &PlatformAnswers::notices},
    PlatformMessage{400, "messaging account", &PlatformAnswers::messagingAccount},
    PlatformMessage{402, "user infos", &PlatformAnswers::userInfos},
    PlatformMessage{403, "nick name and head image", &PlatformAnswers::nickAndHead},
};

// A JSON integer that fits an int; -1 for anything else (a real, a text, or an
// integer out of range is never converted).
int smallInt(const nlohmann::json& v) {
    // Tested first because the library counts unsigned values as integers too, and reading 2^63 or
    // more as int64_t would wrap to a negative. 2147483647 is returned as it is, 2147483648 gives
    // -1.
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(INT32_MAX) ? static_cast<int>(v.get<uint64_t>()) : -1;
    if (v.is_number_integer()) {
        // Negative numbers in range are kept, so a genuine -1 looks the same as a refusal.
        int64_t n = v.get<int64_t>();
        return n >= INT32_MIN && n <= INT32_MAX ? static_cast<int>(n) : -1;
    }
    return -1;
}

// The result has at least one entry: an empty text gives one empty entry, and "a;" gives "a" and
// an empty one.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t semi = s.find(';', start);
        out.push_back(s.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) return out;
        start = semi + 1;
    }
}

std::string join(const std::vector<std::string>& v) {
    std::string out;
    // An empty list and a list of one empty text both come out as an empty text.
    for (size_t i = 0; i < v.size(); ++i) out += (i ? ";" : "") + v[i];
    return out;
}

std::string textOf(const nlohmann::json& params, const char* key) {
    // Absent, not a text and empty all read as an empty text; a caller that must tell them apart
    // has to look at params itself.
    if (!params.is_object()) return {};
    auto it = params.find(key);
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

const PlatformMessage* findPlatformMessage(int msgType) {
    for (const PlatformMessage& m : kPlatformMessages)
        if (m.msgType == msgType) return &m;
    return nullptr;
}

std::vector<int> platformHandledTypes() {
    std::vector<int> out;
    for (const PlatformMessage& m : kPlatformMessages) out.push_back(m.msgType);
    return out;
}

int messageType(const nlohmann::json& request) {
    // contains() has to come before the const [], which is undefined for a missing key.
    return request.is_object() && request.contains("msgType") ? smallInt(request["msgType"]) : -1;
}

nlohmann::json PlatformAnswers::heartBeat(const nlohmann::json&) { return {{"status", 1}}; }

nlohmann::json PlatformAnswers::logIn(const nlohmann::json& params) {
    nlohmann::json p;
    const SimUser* u = data_.user(textOf(params, "userName"));
    // The password is compared as it arrives, with no hashing here. oemId must be the text "1";
    // the number 1 reads as empty and fails.
    bool ok = u && u->passwordMd5 == textOf(params, "password") && textOf(params, "oemId") == "1";
    p["status"] = ok ? 1 : 0;
    if (ok) {
        // Set only on success, so a failed log-in leaves the earlier user current.
        currentUser_ = u->name;
        p["userId"] = u->userId;
        p["uploadUrl"] = "http://127.0.0.1/upload";
        p["enableList"] = "1;2";
    }
    return p;
}

nlohmann::json PlatformAnswers::nodeList(const nlohmann::json& params) {
    // The id must be a JSON integer; the text "7" becomes -1 and is looked up as that.
    int64_t userId = params.is_object() && params.contains("userId") && params["userId"].is_number_integer()
                         ? params["userId"].get<int64_t>()
                         : -1;
    const SimUser* u = data_.userById(userId);
    if (!u) return {{"status", 0}};
    std::vector<std::string> names, ids, active, counts, online;
    for (const auto& n : data_.nodes) {
        // An empty nodeIds means no restriction, so such a user gets all nodes.
        if (!u->nodeIds.empty() && std::find(u->nodeIds.begin(), u->nodeIds.end(), n.id) == u->nodeIds.end())
            continue;
        int count = 0, on = 0;
        for (const auto& c : data_.cameras) {
            if (c.nodeId != n.id) continue;
            ++count;
            // Adds 1 or 0: cameras with active 1, 0 and 1 give a count of 3 with 2 online.
            on += c.active == 1;
        }
        names.push_back(n.name);
        ids.push_back(n.id);
        active.push_back(std::to_string(n.active));
        counts.push_back(std::to_string(count));
        online.push_back(std::to_string(on));
    }
    nlohmann::json p;
    p["status"] = 1;
    p["nodeNameList"] = join(names);
    p["nodeIdList"] = join(ids);
    p["activeList"] = join(active);
    p["cameraCountList"] = join(counts);
    p["cameraOnlineCountList"] = join(online);
    return p;
}

nlohmann::json PlatformAnswers::nodeCameras(const nlohmann::json& params) {
    std::string nodeId = textOf(params, "nodeId");
    std::vector<std::string> ids, names, ips, ports, active, expired;
    for (const auto& c : data_.cameras) {
        if (c.nodeId != nodeId) continue;
        ids.push_back(c.id);
        names.push_back(c.name);
        ips.push_back(c.relayIp);
        ports.push_back(std::to_string(c.relayPort));
        active.push_back(std::to_string(c.active));
        expired.push_back(std::to_string(c.expired));
    }
    nlohmann::json p;
    // An id that matches no camera still gets status 1, with empty lists.
    p["status"] = 1;
    p["cameraIdList"] = join(ids);
    p["cameraNameList"] = join(names);
    p["transpondIPList"] = join(ips);
    p["transpondPortList"] = join(ports);
    p["activeList"] = join(active);
    p["expiredList"] = join(expired);
    return p;
}

nlohmann::json PlatformAnswers::cameraById(const nlohmann::json& params) {
    std::string id = textOf(params, "cameraId");
    nlohmann::json p;
    p["status"] = 0;
    // There is no break after a match, so among cameras with the same id the last one is answered.
    for (const auto& c : data_.cameras) {
        if (c.id != id) continue;
        // The current address alone decides for both values, so address and port come from the
        // same pair.
        bool current = !c.currentRelayIp.empty();
        p["status"] = 1;
        p["transpondIP"] = current ? c.currentRelayIp : c.relayIp;
        p["transpondPort"] = current ? c.currentRelayPort : c.relayPort;
    }
    return p;
}

nlohmann::json PlatformAnswers::notices(const nlohmann::json& params) {
    std::set<std::string> groups;
    // A missing key means no filter. A key with an empty text does filter: split() gives one empty
    // entry, so only notices with an empty group id pass.
    bool all = !params.is_object() || !params.contains("tipGroupIdList");
    for (const auto& g : split(textOf(params, "tipGroupIdList"))) groups.insert(g);
    std::vector<std::string> l[6];
    for (const auto& n : data_.notices) {
        if (!all && !groups.count(n.groupId)) continue;
        l[0].push_back(n.id);
        l[1].push_back(n.kindId);
        l[2].push_back(n.kindName);
        l[3].push_back(n.groupId);
        l[4].push_back(n.title);
        l[5].push_back(n.datetime);
    }
    nlohmann::json p;
    p["status"] = 1;
    p["tipIdList"] = join(l[0]);
    p["tipKindIdList"] = join(l[1]);
    p["tipKindNameList"] = join(l[2]);
    p["tipGroupIdList"] = join(l[3]);
    p["tipTitleList"] = join(l[4]);
    p["tipDatetimeList"] = join(l[5]);
    return p;
}

nlohmann::json PlatformAnswers::messagingAccount(const nlohmann::json&) {
    nlohmann::json p;
    const SimUser* u = data_.user(currentUser_);
    // Status 0 means that currentUser_ matches no user; the request's own parameters play no part.
    p["status"] = u ? 1 : 0;
    if (u) {
        p["userName"] = u->imUser;
        p["password"] = u->imPassword;
    }
    return p;
}

nlohmann::json PlatformAnswers::userInfos(const nlohmann::json& params) {
    std::vector<std::string> names = split(textOf(params, "userNameList")), nicks, heads;
    for (const auto& n : names) {
        const SimProfile* prof = data_.profile(n);
        // An unknown name keeps its place with empty texts: for "a;x;b" without a profile for x,
        // the nicks look like "A;;B".
        nicks.push_back(prof ? prof->nick : "");
        heads.push_back(prof ? prof->head : "");
    }
    nlohmann::json p;
    p["status"] = 1;
    p["userNameList"] = join(names);
    p["nickList"] = join(nicks);
    p["headList"] = join(heads);
    return p;
}

nlohmann::json PlatformAnswers::nickAndHead(const nlohmann::json& params) {
    std::string name = textOf(params, "userName");
    if (name.empty()) return {{"status", 0}};
    SimProfile* prof = data_.profile(name);
    if (!prof) {
        // The profile is created before the keys are looked at, so a request with neither nick nor
        // head still leaves an empty one behind.
        data_.profiles.push_back(SimProfile{name, "", ""});
        prof = &data_.profiles.back();
    }
    // A non-empty name has shown that params is an object. An absent key leaves its text alone,
    // while a present one that is not a text clears it.
    if (params.contains("nick")) prof->nick = textOf(params, "nick");
    if (params.contains("head")) prof->head = textOf(params, "head");
    return {{"status", 1}};
}

}  // namespace sim
