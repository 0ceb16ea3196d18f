/*
 * Speaks the platform's framed JSON protocol on sockets handed over by the listener and lets
 * scripted actions replace or spoil the replies. For a connection, serve reads a frame, records
 * it, picks an action under mu_, then calls act with the lock released; act builds the reply
 * through answer, toGb18030 and frame. A false result from act ends the read loop for that
 * connection. The mutex mu_ guards the data set, the scripts, the record and the release flag, and
 * cv_ wakes both waitFor and Held answers.
 */
#include "sim/platform/PlatformServer.h"

#include <iconv.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <algorithm>

#include "sim/common/SimSocket.h"

namespace sim {
namespace {

constexpr uint32_t kMaxRequest = 1u << 20;
constexpr size_t kMaxRecords = 10000;

uint64_t steadyMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Tracks string state so that blanks inside strings do not count: {"a b":1} is compact, {"a": 1}
// is not. The escaped flag keeps \" from ending a string early.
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

}  // namespace

// The listener calls the outer lambda with a socket and its index and gets back the closure that
// runs serve. answers_ keeps a reference to data_, so data_ has to be declared, and thus
// constructed, before it.
PlatformServer::PlatformServer(SimDataSet data)
    : data_(std::move(data)),
      answers_(data_),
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

// The edit runs with mu_ held, so it must not call back into members that lock, such as answer or
// requests; std::mutex is not recursive.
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
    // Works on the copy that requests() returns, so the lock is held only while copying, not while
    // filtering.
    for (auto& r : requests())
        if (r.msgType == msgType) out.push_back(r);
    return out;
}

bool PlatformServer::waitFor(const std::function<bool(const std::vector<PlatformRequest>&)>& pred, int ms) const {
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate is run with mu_ held, on the first look and after each wake-up, so it must use
    // the vector it is given and not call requests().
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(requests_); });
}

std::optional<std::string> PlatformServer::toGb18030(const std::string& utf8) {
    if (utf8.empty()) return std::string();
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Twice the input is enough: the worst growth is a two-byte UTF-8 character becoming four
    // bytes in GB 18030, while ASCII stays at one. The unused tail is cut off below.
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
    // The length counts the type byte and the closing zero but not itself: a 3-byte payload gives
    // 05 00 00 00 and a frame of 9 bytes.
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

// The caller holds mu_. At 10,000 records the oldest 5,000 go in one step, so indexes into the
// record do not stay valid over a long run.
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
        // The top byte is widened to unsigned first, since shifting it as an int could reach the
        // sign bit.
        uint32_t l = header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24;
        PlatformRequest req;
        req.connection = connection;
        req.atMs = steadyMs();
        req.bytes.assign(reinterpret_cast<char*>(header), 4);
        // The lower bound protects the indexing of rest and the l - 2 below; a length of 2 is a
        // frame with empty text. Out-of-range lengths are recorded with the header bytes alone and
        // end the connection, as the next frame's start cannot be found.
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
        // With exceptions off, bad JSON becomes a discarded value; the request is still recorded
        // and goes on with type -1.
        req.json = nlohmann::json::parse(req.text, nullptr, false);
        req.compact = isCompact(req.text);
        req.msgType = messageType(req.json);
        PlatformAction action;
        {
            // Recording and choosing the action share one lock, so concurrent connections cannot
            // take the same queued action. A text match wins over the queue and leaves it
            // untouched; among matches, the first one scripted wins. With neither, the default
            // action gives a normal reply.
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
        // mu_ must be free here, because act may sleep and takes the lock itself for Held and in
        // answer.
        if (!act(fd, action, req.msgType, req.json)) break;
    }
}

bool PlatformServer::act(int fd, const PlatformAction& a, int msgType, const nlohmann::json& request) {
    using K = PlatformAction::Kind;
    // The delay comes before the kind is looked at, so it applies to every kind, even those that
    // send nothing.
    if (a.delayMs > 0) sleepUnless(a.delayMs, listener_.stopping());
    if (a.kind == K::NoReply) return true;
    if (a.kind == K::Held) {
        // Stopping does not signal cv_, hence the 50 ms limit on each wait. New requests also
        // notify cv_, so the flag is checked again after every wake-up.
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
        // A scripted payload skips the encoding but is still framed.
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
        // If the conversion fails, the UTF-8 text is sent instead.
        payload = gb ? *gb : text;
    }
    std::string f = frame(payload);
    if (a.kind == K::Partial) return writeAll(fd, f.data(), std::min(a.bytes, f.size()));
    if (a.kind == K::Pieces && a.bytes > 0) {
        // A 10-byte frame with bytes = 4 goes out as 4, 4 and 2, with a pause before the second
        // and third pieces. A piece size of 0 would never advance, so that case falls through to a
        // single write.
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
    const PlatformMessage* m = findPlatformMessage(messageType(request));
    if (!m) return {{"status", 0}};
    // The contains check must come first: operator[] on a const object may not be used with an
    // absent key. Handlers get null when there are no params.
    const nlohmann::json params = request.is_object() && request.contains("params") ? request["params"] : nlohmann::json();
    return (answers_.*m->answer)(params);
}

}  // namespace sim
