#include "sim/platform/PlatformServer.h"

#include <iconv.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cctype>
#include <climits>
#include <cerrno>
#include <chrono>
#include <algorithm>
#include <set>

#include "sim/common/SimSocket.h"

namespace sim {
namespace {

constexpr uint32_t kMaxRequest = 1u << 20;
constexpr size_t kMaxRecords = 10000;

// A JSON integer that fits an int; -1 for anything else (a real, a text, or an
// integer out of range is never converted).
int smallInt(const nlohmann::json& v) {
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(INT32_MAX) ? static_cast<int>(v.get<uint64_t>()) : -1;
    if (v.is_number_integer()) {
        int64_t n = v.get<int64_t>();
        return n >= INT32_MIN && n <= INT32_MAX ? static_cast<int>(n) : -1;
    }
    return -1;
}

uint64_t steadyMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool isCompact(const std::string& text) {
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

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
    for (size_t i = 0; i < v.size(); ++i) out += (i ? ";" : "") + v[i];
    return out;
}

std::string textOf(const nlohmann::json& params, const char* key) {
    if (!params.is_object()) return {};
    auto it = params.find(key);
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

PlatformServer::PlatformServer(SimDataSet data)
    : data_(std::move(data)),
      listener_([this](int fd, int index) { return [this, fd, index] { serve(fd, index); }; }) {}

PlatformServer::~PlatformServer() { stop(); }

void PlatformServer::script(int msgType, PlatformAction action) {
    std::lock_guard<std::mutex> lock(mu_);
    scripts_[msgType].push_back(std::move(action));
}

void PlatformServer::scriptMatching(int msgType, std::string piece, PlatformAction action) {
    std::lock_guard<std::mutex> lock(mu_);
    matching_[msgType].emplace_back(std::move(piece), std::move(action));
}

void PlatformServer::clearScripts() {
    std::lock_guard<std::mutex> lock(mu_);
    scripts_.clear();
    matching_.clear();
    released_ = false;
}

void PlatformServer::release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
}

void PlatformServer::editData(const std::function<void(SimDataSet&)>& edit) {
    std::lock_guard<std::mutex> lock(mu_);
    edit(data_);
}

std::vector<PlatformRequest> PlatformServer::requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

std::vector<PlatformRequest> PlatformServer::requests(int msgType) const {
    std::vector<PlatformRequest> out;
    for (auto& r : requests())
        if (r.msgType == msgType) out.push_back(r);
    return out;
}

bool PlatformServer::waitFor(const std::function<bool(const std::vector<PlatformRequest>&)>& pred, int ms) const {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(requests_); });
}

std::optional<std::string> PlatformServer::toGb18030(const std::string& utf8) {
    if (utf8.empty()) return std::string();
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
}

std::string PlatformServer::frame(const std::string& payload) {
    uint32_t l = static_cast<uint32_t>(payload.size()) + 2;
    std::string f;
    f += static_cast<char>(l & 0xFF);
    f += static_cast<char>((l >> 8) & 0xFF);
    f += static_cast<char>((l >> 16) & 0xFF);
    f += static_cast<char>((l >> 24) & 0xFF);
    f += '\0';
    f += payload;
    f += '\0';
    return f;
}

void PlatformServer::recordLocked(PlatformRequest req) {
    // A bounded record: a client that floods the server must not grow it.
    if (requests_.size() >= kMaxRecords) requests_.erase(requests_.begin(), requests_.begin() + kMaxRecords / 2);
    requests_.push_back(std::move(req));
    cv_.notify_all();
}

void PlatformServer::serve(int fd, int connection) {
    while (!listener_.stopping()->load()) {
        unsigned char header[4];
        // Idle connections stay open as long as the server runs.
        if (!readExactly(fd, header, 4, 24 * 3600 * 1000, listener_.stopping())) break;
        uint32_t l = header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24;
        PlatformRequest req;
        req.connection = connection;
        req.atMs = steadyMs();
        req.bytes.assign(reinterpret_cast<char*>(header), 4);
        if (l < 2 || l > kMaxRequest) {
            std::lock_guard<std::mutex> lock(mu_);
            recordLocked(std::move(req));
            break;
        }
        std::string rest(l, '\0');
        if (!readExactly(fd, rest.data(), l, 5000, listener_.stopping())) break;
        req.bytes += rest;
        req.wellFramed = rest[0] == 0 && rest.back() == 0;
        req.text = rest.substr(1, l - 2);
        req.json = nlohmann::json::parse(req.text, nullptr, false);
        req.compact = isCompact(req.text);
        if (req.json.is_object() && req.json.contains("msgType")) req.msgType = smallInt(req.json["msgType"]);
        PlatformAction action;
        {
            std::lock_guard<std::mutex> lock(mu_);
            recordLocked(req);
            bool matched = false;
            if (auto m = matching_.find(req.msgType); m != matching_.end()) {
                for (const auto& [piece, scripted] : m->second) {
                    if (req.text.find(piece) == std::string::npos) continue;
                    action = scripted;
                    matched = true;
                    break;
                }
            }
            auto it = scripts_.find(req.msgType);
            if (!matched && it != scripts_.end() && !it->second.empty()) {
                action = std::move(it->second.front());
                it->second.pop_front();
            }
        }
        if (!act(fd, action, req.msgType, req.json)) break;
    }
}

bool PlatformServer::act(int fd, const PlatformAction& a, int msgType, const nlohmann::json& request) {
    using K = PlatformAction::Kind;
    if (a.delayMs > 0) sleepUnless(a.delayMs, listener_.stopping());
    if (a.kind == K::NoReply) return true;
    if (a.kind == K::Held) {
        std::unique_lock<std::mutex> lock(mu_);
        // Woken by release(); a stopping server is seen at the next look.
        while (!released_ && !listener_.stopping()->load()) cv_.wait_for(lock, std::chrono::milliseconds(50));
        if (!released_) return false;
    }
    if (a.kind == K::CloseNoReply) return false;
    if (a.kind == K::Garbage) return writeAll(fd, a.garbage);
    if (a.kind == K::Endless) {
        // A header, then filler for as long as the peer reads.
        unsigned char h[5] = {uint8_t(a.length), uint8_t(a.length >> 8), uint8_t(a.length >> 16),
                              uint8_t(a.length >> 24), 0};
        if (!writeAll(fd, h, sizeof(h))) return false;
        // A reader that stops reading ends the connection instead of holding this thread.
        timeval tv{0, 200000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        const std::string filler(a.bytes > 0 ? a.bytes : 4096, 'x');
        while (!listener_.stopping()->load()) {
            if (a.gapMs > 0) sleepUnless(a.gapMs, listener_.stopping());
            if (!writeAll(fd, filler)) return false;
        }
        return false;
    }
    if (a.kind == K::HugeLength) {
        unsigned char h[5] = {uint8_t(a.length), uint8_t(a.length >> 8), uint8_t(a.length >> 16),
                              uint8_t(a.length >> 24), 0};
        return writeAll(fd, h, sizeof(h));
    }
    std::string payload;
    if (a.payload) {
        payload = *a.payload;
    } else {
        nlohmann::ordered_json reply;
        reply["msgType"] = msgType;
        reply["realm"] = 11;
        reply["params"] = a.params ? *a.params : answer(request);
        // A text of the data that is not UTF-8 (a camera's name, say) goes out with U+FFFD in
        // place of its bad bytes rather than ending the server.
        const std::string text = reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        std::optional<std::string> gb = toGb18030(text);
        payload = gb ? *gb : text;
    }
    std::string f = frame(payload);
    if (a.kind == K::Partial) return writeAll(fd, f.data(), std::min(a.bytes, f.size()));
    if (a.kind == K::Pieces && a.bytes > 0) {
        for (size_t off = 0; off < f.size(); off += a.bytes) {
            if (off) sleepUnless(a.gapMs, listener_.stopping());
            if (!writeAll(fd, f.data() + off, std::min(a.bytes, f.size() - off))) return false;
        }
        return true;
    }
    bool ok = writeAll(fd, f);
    return ok && a.kind != K::CloseAfterReply;
}

nlohmann::json PlatformServer::answer(const nlohmann::json& request) {
    std::lock_guard<std::mutex> lock(mu_);
    int msgType = request.is_object() && request.contains("msgType") ? smallInt(request["msgType"]) : -1;
    const nlohmann::json params = request.is_object() && request.contains("params") ? request["params"] : nlohmann::json();
    nlohmann::ordered_json p;
    switch (msgType) {
    case 1:  // heart-beat
        p["status"] = 1;
        break;
    case 2: {  // log-in
        const SimUser* u = data_.user(textOf(params, "userName"));
        bool ok = u && u->passwordMd5 == textOf(params, "password") && textOf(params, "oemId") == "1";
        p["status"] = ok ? 1 : 0;
        if (ok) {
            currentUser_ = u->name;
            p["userId"] = u->userId;
            p["uploadUrl"] = "http://127.0.0.1/upload";
            p["enableList"] = "1;2";
        }
        break;
    }
    case 3: {  // node list
        int64_t userId = params.is_object() && params.contains("userId") && params["userId"].is_number_integer()
                             ? params["userId"].get<int64_t>()
                             : -1;
        const SimUser* u = data_.userById(userId);
        if (!u) {
            p["status"] = 0;
            break;
        }
        std::vector<std::string> names, ids, active, counts, online;
        for (const auto& n : data_.nodes) {
            if (!u->nodeIds.empty() && std::find(u->nodeIds.begin(), u->nodeIds.end(), n.id) == u->nodeIds.end())
                continue;
            int count = 0, on = 0;
            for (const auto& c : data_.cameras) {
                if (c.nodeId != n.id) continue;
                ++count;
                on += c.active == 1;
            }
            names.push_back(n.name);
            ids.push_back(n.id);
            active.push_back(std::to_string(n.active));
            counts.push_back(std::to_string(count));
            online.push_back(std::to_string(on));
        }
        p["status"] = 1;
        p["nodeNameList"] = join(names);
        p["nodeIdList"] = join(ids);
        p["activeList"] = join(active);
        p["cameraCountList"] = join(counts);
        p["cameraOnlineCountList"] = join(online);
        break;
    }
    case 4: {  // cameras of a node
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
        p["status"] = 1;
        p["cameraIdList"] = join(ids);
        p["cameraNameList"] = join(names);
        p["transpondIPList"] = join(ips);
        p["transpondPortList"] = join(ports);
        p["activeList"] = join(active);
        p["expiredList"] = join(expired);
        break;
    }
    case 5: {  // camera by id
        std::string id = textOf(params, "cameraId");
        p["status"] = 0;
        for (const auto& c : data_.cameras) {
            if (c.id != id) continue;
            bool current = !c.currentRelayIp.empty();
            p["status"] = 1;
            p["transpondIP"] = current ? c.currentRelayIp : c.relayIp;
            p["transpondPort"] = current ? c.currentRelayPort : c.relayPort;
        }
        break;
    }
    case 400: {  // messaging account
        const SimUser* u = data_.user(currentUser_);
        p["status"] = u ? 1 : 0;
        if (u) {
            p["userName"] = u->imUser;
            p["password"] = u->imPassword;
        }
        break;
    }
    case 402: {  // user infos
        std::vector<std::string> names = split(textOf(params, "userNameList")), nicks, heads;
        for (const auto& n : names) {
            const SimProfile* prof = data_.profile(n);
            nicks.push_back(prof ? prof->nick : "");
            heads.push_back(prof ? prof->head : "");
        }
        p["status"] = 1;
        p["userNameList"] = join(names);
        p["nickList"] = join(nicks);
        p["headList"] = join(heads);
        break;
    }
    case 403: {  // nick name and head image
        std::string name = textOf(params, "userName");
        if (name.empty()) {
            p["status"] = 0;
            break;
        }
        SimProfile* prof = data_.profile(name);
        if (!prof) {
            data_.profiles.push_back(SimProfile{name, "", ""});
            prof = &data_.profiles.back();
        }
        if (params.contains("nick")) prof->nick = textOf(params, "nick");
        if (params.contains("head")) prof->head = textOf(params, "head");
        p["status"] = 1;
        break;
    }
    case 60: {  // notices
        std::set<std::string> groups;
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
        p["status"] = 1;
        p["tipIdList"] = join(l[0]);
        p["tipKindIdList"] = join(l[1]);
        p["tipKindNameList"] = join(l[2]);
        p["tipGroupIdList"] = join(l[3]);
        p["tipTitleList"] = join(l[4]);
        p["tipDatetimeList"] = join(l[5]);
        break;
    }
    default:
        p["status"] = 0;
    }
    return p;
}

}  // namespace sim
