#include "sim/relay/RelayServer.h"

#include <poll.h>
#include <sys/socket.h>

#include <climits>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <thread>

#include "sim/relay/H264Encoder.h"
#include "sim/relay/RelayWire.h"
#include "sim/relay/TestPicture.h"

namespace sim {
namespace {

constexpr size_t kMaxRecords = 20000;
constexpr int kPlayRequestWaitMs = 5000;
constexpr const char* kAccessCode = "vqj";

int intOf(const nlohmann::json& j, const char* key) {
    if (!j.is_object()) return -1;
    auto it = j.find(key);
    if (it == j.end()) return -1;
    // Only an integer that fits: a real or a huge number from the wire is never converted.
    if (it->is_number_unsigned()) return it->get<uint64_t>() <= uint64_t(INT32_MAX) ? static_cast<int>(it->get<uint64_t>()) : -1;
    if (it->is_number_integer()) {
        int64_t v = it->get<int64_t>();
        return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int>(v) : -1;
    }
    return -1;
}

}  // namespace

std::string RelayStream::label() const {
    std::string text;
    const std::string& source = name.empty() ? cameraId : name;
    for (size_t i = 0; i < source.size();) {
        unsigned char c = static_cast<unsigned char>(source[i]);
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // One "?" per UTF-8 character.
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        text.push_back('?');
        i += len;
    }
    return text;
}

// One accepted client: strict reading of its frames, whole sends.
class RelayServer::Connection {
public:
    Connection(RelayServer& server, int fd, int index) : server_(server), fd_(fd), index_(index) {}

    bool sendAll(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            if (server_.listener_.stopping()->load()) return false;
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        return true;
    }

    // Reads what the client sends for up to ms; false when it closed, sent a
    // malformed frame, or the server stops.
    bool pump(int ms) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (server_.listener_.stopping()->load()) return false;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            int wait = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left.count(), 50)));
            pollfd p{fd_, POLLIN, 0};
            int r = poll(&p, 1, wait);
            if (r < 0 && errno != EINTR) return false;
            if (r > 0) {
                char buf[4096];
                ssize_t n = recv(fd_, buf, sizeof(buf), 0);
                if (n <= 0) {
                    if (n < 0 && errno == EINTR) continue;
                    return false;
                }
                reader_.feed(buf, size_t(n));
                if (!drain()) return false;
            }
            if (left.count() <= 0) return true;
        }
    }

    // The first frame, within ms.
    std::optional<RelayWire::ClientFrame> first(int ms) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (frames_.empty()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            if (!pump(static_cast<int>(std::min<int64_t>(left.count(), 50))) && frames_.empty()) return std::nullopt;
        }
        RelayWire::ClientFrame f = frames_.front();
        frames_.erase(frames_.begin());
        return f;
    }

private:
    bool drain() {
        for (;;) {
            bool error = false;
            std::optional<RelayWire::ClientFrame> f = reader_.next(error);
            if (error) {
                server_.malformed_.fetch_add(1);
                return false;
            }
            if (!f) return true;
            RelayRequest r;
            r.connection = index_;
            r.bytes = f->bytes;
            r.json = f->json;
            r.msgType = intOf(f->json, "msgType");
            r.atMs = RelayWire::steadyMs();
            server_.record(std::move(r));
            frames_.push_back(std::move(*f));
        }
    }

    RelayServer& server_;
    int fd_;
    int index_;
    RelayWire::ClientFrameReader reader_;
    std::vector<RelayWire::ClientFrame> frames_;
};

RelayServer::RelayServer(RelayStream stream)
    : stream_(std::move(stream)),
      listener_([this](int fd, int index) { return session(fd, index); }, {.backlog = 16, .noDelay = true}) {}

RelayServer::~RelayServer() { stop(); }

void RelayServer::setScript(RelayScript script) {
    std::lock_guard<std::mutex> lock(mu_);
    script_ = std::move(script);
}

std::function<void()> RelayServer::session(int fd, int index) {
    RelayScript script;
    {
        std::lock_guard<std::mutex> lock(mu_);
        script = script_;
    }
    return [this, fd, index, script] {
        serve(fd, index, script);
        notify();
    };
}

void RelayServer::serve(int fd, int index, RelayScript script) {
    Connection c(*this, fd, index);
    std::optional<RelayWire::ClientFrame> request = c.first(kPlayRequestWaitMs);
    if (!request) return;
    const nlohmann::json& j = request->json;
    bool valid = intOf(j, "msgType") == 1 && intOf(j, "realm") == 2 && j.contains("params") &&
                 j["params"].is_object() && j["params"].value("pwd", "") == kAccessCode &&
                 j["params"].value("sxtId", "") == stream_.cameraId;
    if (!valid) {
        refusedPlays_.fetch_add(1);
        return;
    }
    if (script.closeAfterPlayRequest) return;

    if (!script.rawChunks.empty()) {
        for (int round = 0; round < script.rawRepeat; ++round) {
            for (const std::string& chunk : script.rawChunks) {
                if (!c.sendAll(chunk) || !c.pump(script.rawGapMs)) return;
            }
        }
        while (c.pump(200)) {
        }
        return;
    }

    int width = stream_.width;
    int height = stream_.height;
    auto settingsFor = [&](int w, int h) {
        EncoderSettings s;
        s.width = w;
        s.height = h;
        s.fps = stream_.fps;
        s.keyInterval = stream_.keyInterval;
        s.crf = stream_.crf;
        return s;
    };
    H264Encoder encoder;
    if (!encoder.open(settingsFor(width, height))) {
        std::fprintf(stderr, "relay %s: cannot open the encoder\n", stream_.cameraId.c_str());
        return;
    }
    TestPicture picture(stream_.label(), encoder.settings().width, encoder.settings().height);
    auto sendParams = [&] {
        return !script.sendStreamParams ||
               c.sendAll(RelayWire::jsonFrame(RelayWire::streamParams(stream_.fps, 28, 0, picture.width(), picture.height())));
    };
    if (!sendParams()) return;

    const auto period = std::chrono::microseconds(1000000 / std::max(1, stream_.fps));
    auto next = std::chrono::steady_clock::now();
    int sent = 0;
    std::string accessUnit;
    for (uint32_t n = 0; !listener_.stopping()->load(); ++n) {
        if (script.frameLimit >= 0 && sent >= script.frameLimit) {
            while (c.pump(200)) {
            }
            return;
        }
        if (script.resizeAtFrame >= 0 && n == uint32_t(script.resizeAtFrame)) {
            if (!encoder.open(settingsFor(script.resizeWidth, script.resizeHeight))) return;
            picture = TestPicture(stream_.label(), encoder.settings().width, encoder.settings().height);
            if (!sendParams()) return;
        }
        bool key = false;
        if (!encoder.encode(picture, n, accessUnit, key)) {
            std::fprintf(stderr, "relay %s: encoding failed\n", stream_.cameraId.c_str());
            return;
        }
        if (n == 0 && script.dropFirstKeyFrame) continue;

        // Pace on a fixed schedule (no drift); a burst goes out at once.
        if (sent >= script.burstFrames) {
            auto now = std::chrono::steady_clock::now();
            if (next > now) {
                int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count());
                if (ms > 0 && !c.pump(ms)) return;
                std::this_thread::sleep_until(next);
            }
            next += period;
            if (std::chrono::steady_clock::now() > next + 4 * period) next = std::chrono::steady_clock::now();
        } else {
            next = std::chrono::steady_clock::now() + period;
        }

        auto inserted = script.insertBefore.find(int(n));
        if (inserted != script.insertBefore.end() && !c.sendAll(inserted->second)) return;

        RelayVideoHeader header;
        header.sequence = n;
        header.width = picture.width();
        header.height = picture.height();
        header.key = key;
        header.dataFigure = static_cast<int>((accessUnit.size() + 1023) / 1024);
        header.fps = stream_.fps;
        header.sentMicros = RelayWire::steadyMicros();
        std::string wire = RelayWire::videoFrame(header, accessUnit);
        if (script.truncateFrame >= 0 && n == uint32_t(script.truncateFrame)) wire.resize(wire.size() / 2);
        if (!c.sendAll(wire)) return;
        recordSent(RelaySentFrame{index, n, key, header.width, header.height, wire.size(), header.sentMicros});
        ++sent;
        if (script.closeAfterFrames >= 0 && sent >= script.closeAfterFrames) return;
    }
}

void RelayServer::notify() {
    {
        std::lock_guard<std::mutex> lock(mu_);
    }
    cv_.notify_all();
}

void RelayServer::record(RelayRequest r) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (requests_.size() >= kMaxRecords) requests_.erase(requests_.begin());
        requests_.push_back(std::move(r));
    }
    cv_.notify_all();
}

void RelayServer::recordSent(const RelaySentFrame& f) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (sent_.size() >= kMaxRecords) sent_.erase(sent_.begin(), sent_.begin() + kMaxRecords / 2);
        sent_.push_back(f);
    }
    cv_.notify_all();
}

std::vector<RelayRequest> RelayServer::requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

std::vector<RelayRequest> RelayServer::requests(int msgType) const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<RelayRequest> out;
    for (const auto& r : requests_) {
        if (r.msgType == msgType) out.push_back(r);
    }
    return out;
}

std::vector<RelaySentFrame> RelayServer::sentFrames() const {
    std::lock_guard<std::mutex> lock(mu_);
    return sent_;
}

bool RelayServer::waitFor(const std::function<bool()>& pred, int ms) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait_for(lock, std::chrono::milliseconds(20));
    }
}

std::vector<uint8_t> RelayServer::sourcePicture(uint32_t sequence, int width, int height) const {
    return TestPicture(stream_.label(), width, height).rgb(sequence);
}

}  // namespace sim
