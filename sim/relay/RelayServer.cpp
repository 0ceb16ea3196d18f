/*
 * Serves scripted H.264 streams to clients and keeps a log of what went both ways. For an accepted
 * socket the listener calls session, which copies the current script and hands back a closure
 * running serve; serve waits for the play request, checks it, then closes, sends raw chunks or
 * runs a StreamSession. Connection does the socket work, reading the client while a stream waits
 * for its next frame. The logs and the script are shared between threads under mu_, the two
 * counters are atomic, and cv_ wakes waitFor.
 */
#include "sim/relay/RelayServer.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <thread>

#include "sim/relay/H264Encoder.h"
#include "sim/relay/RelayMessages.h"
#include "sim/relay/RelayWire.h"
#include "sim/relay/TestPicture.h"

namespace sim {
namespace {

// Cap for each of the two logs, requests_ and sent_; past it the oldest entries go.
constexpr size_t kMaxRecords = 20000;
constexpr int kPlayRequestWaitMs = 5000;
constexpr const char* kAccessCode = "vqj";

// Returns -1 for a missing key, a non-object, a value that is not an integer or one outside the
// int range: 3000000000 gives -1. A real -1 therefore looks the same as no value.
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

    // send may take only part of the bytes, so this loops until all are handed over. False means
    // the client went, the send failed or the server is stopping, and part of the bytes may
    // already be out.
    bool sendAll(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            if (server_.listener_.stopping()->load()) return false;
            // MSG_NOSIGNAL turns a write to a closed socket into an error return; otherwise
            // SIGPIPE could end the whole process.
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
            // Waits at most 50 ms per round so that a stop is noticed soon. Past the deadline the
            // wait is 0, so even pump(0) polls once and reads what is already there.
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
            // A client may send its request and close at once. pump then returns false with the
            // frame already queued, and that frame must still be served.
            if (!pump(static_cast<int>(std::min<int64_t>(left.count(), 50))) && frames_.empty()) return std::nullopt;
        }
        RelayWire::ClientFrame f = frames_.front();
        frames_.erase(frames_.begin());
        return f;
    }

private:
    // Takes all complete frames out of the reader, since one recv can bring several. Each is
    // recorded before anyone judges it, so refused play requests show up in requests() too.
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
        // Copied under the lock, so a later setScript leaves this connection's behaviour alone.
        script = script_;
    }
    return [this, fd, index, script] {
        serve(fd, index, script);
        // Wakes waiters once the session is over, because the refused and malformed counters
        // change without a notification of their own.
        notify();
    };
}

// One connection's stream after its play request: the test picture encoded
// as it goes out, paced at the frame rate, with the script's faults.
class RelayServer::StreamSession {
public:
    StreamSession(RelayServer& server, Connection& c, const RelayScript& script, int index)
        : server_(server), stream_(server.stream_), c_(c), script_(script), index_(index),
          period_(std::chrono::microseconds(1000000 / std::max(1, stream_.fps))) {}

    // n numbers the pictures encoded and sent_ counts the frames that went out. They drift apart
    // when the first key frame is dropped, so resizing and truncating go by n while the limits go
    // by sent_.
    void run() {
        if (!open(stream_.width, stream_.height)) return;
        next_ = std::chrono::steady_clock::now();
        for (uint32_t n = 0; !server_.listener_.stopping()->load(); ++n) {
            if (script_.frameLimit >= 0 && sent_ >= script_.frameLimit) {
                // The stall keeps reading and recording until the client leaves or the server
                // stops; a limit of 0 stalls before any frame.
                while (c_.pump(200)) {
                }
                return;
            }
            // Reopening replaces the encoder, so picture n is coded as an IDR at the new size,
            // while the numbering runs on. A size the encoder rejects ends the stream.
            if (script_.resizeAtFrame >= 0 && n == uint32_t(script_.resizeAtFrame) &&
                !open(script_.resizeWidth, script_.resizeHeight))
                return;
            bool key = false;
            if (!encoder_.encode(*picture_, n, accessUnit_, key)) {
                std::fprintf(stderr, "relay %s: encoding failed\n", stream_.cameraId.c_str());
                return;
            }
            // Dropped after encoding, not skipped: the encoder must have coded picture 0 for the
            // next ones to refer to a picture the client never got.
            if (n == 0 && script_.dropFirstKeyFrame) continue;
            if (!pace() || !sendFrame(n, key)) return;
            if (script_.closeAfterFrames >= 0 && sent_ >= script_.closeAfterFrames) return;
        }
    }

private:
    // The encoder and the picture at a size (a new IDR and SPS), announced by
    // the stream parameters unless the script leaves them out.
    bool open(int width, int height) {
        EncoderSettings s;
        s.width = width;
        s.height = height;
        s.fps = stream_.fps;
        s.keyInterval = stream_.keyInterval;
        s.crf = stream_.crf;
        if (!encoder_.open(s)) {
            // picture_ is still empty only on the first open, so a failed resize ends the stream
            // without this message.
            if (!picture_) std::fprintf(stderr, "relay %s: cannot open the encoder\n", stream_.cameraId.c_str());
            return false;
        }
        // Takes the encoder's rounded size, not the requested one, because the picture is drawn
        // into planes of that size.
        picture_.emplace(stream_.label(), encoder_.settings().width, encoder_.settings().height);
        return !script_.sendStreamParams ||
               c_.sendAll(RelayWire::jsonFrame(
                   RelayWire::streamParams(stream_.fps, 28, 0, picture_->width(), picture_->height())));
    }

    // Paces on a fixed schedule (no drift); a burst goes out at once. False
    // when the client went meanwhile.
    bool pace() {
        if (sent_ < script_.burstFrames) {
            // Keeps the schedule one period ahead of the burst, so the first paced frame does not
            // follow at once.
            next_ = std::chrono::steady_clock::now() + period_;
            return true;
        }
        auto now = std::chrono::steady_clock::now();
        if (next_ > now) {
            // The cast drops the fraction: with 39.6 ms left, pump reads for 39 ms and the sleep
            // covers the rest.
            int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next_ - now).count());
            if (ms > 0 && !c_.pump(ms)) return false;
            std::this_thread::sleep_until(next_);
        }
        next_ += period_;
        // After a long hold-up, such as a blocked send, the schedule restarts from now instead of
        // rushing out the missed frames. At 25 fps that takes more than 160 ms past the slot just
        // computed.
        if (std::chrono::steady_clock::now() > next_ + 4 * period_) next_ = std::chrono::steady_clock::now();
        return true;
    }

    bool sendFrame(uint32_t n, bool key) {
        auto inserted = script_.insertBefore.find(int(n));
        if (inserted != script_.insertBefore.end() && !c_.sendAll(inserted->second)) return false;
        RelayVideoHeader header;
        header.sequence = n;
        header.width = picture_->width();
        header.height = picture_->height();
        header.key = key;
        // Rounds up to whole KB: 1024 bytes give 1, 1025 give 2.
        header.dataFigure = static_cast<int>((accessUnit_.size() + 1023) / 1024);
        header.fps = stream_.fps;
        header.sentMicros = RelayWire::steadyMicros();
        std::string wire = RelayWire::videoFrame(header, accessUnit_);
        // Cut after the frame is built, so the length field still promises the full size and the
        // client takes later bytes as part of this frame.
        if (script_.truncateFrame >= 0 && n == uint32_t(script_.truncateFrame)) wire.resize(wire.size() / 2);
        if (!c_.sendAll(wire)) return false;
        // Logged only once the whole send succeeded; a truncated frame is logged with its halved
        // size.
        server_.recordSent(RelaySentFrame{index_, n, key, header.width, header.height, wire.size(), header.sentMicros});
        ++sent_;
        return true;
    }

    RelayServer& server_;
    const RelayStream& stream_;
    Connection& c_;
    const RelayScript& script_;
    const int index_;
    const std::chrono::microseconds period_;
    H264Encoder encoder_;
    std::optional<TestPicture> picture_;
    std::string accessUnit_;
    std::chrono::steady_clock::time_point next_;
    int sent_ = 0;
};

// The checks run in order: no request in time ends the connection uncounted, a wrong one counts as
// refused, and closing takes precedence over raw chunks, which replace the stream.
void RelayServer::serve(int fd, int index, RelayScript script) {
    Connection c(*this, fd, index);
    std::optional<RelayWire::ClientFrame> request = c.first(kPlayRequestWaitMs);
    if (!request) return;
    if (!playAccepted(request->json)) {
        refusedPlays_.fetch_add(1);
        return;
    }
    if (script.closeAfterPlayRequest) return;
    if (!script.rawChunks.empty()) {
        sendRaw(c, script);
        return;
    }
    StreamSession(*this, c, script, index).run();
}

// The order matters: intOf gives -1 for anything but an object, which no table entry matches, and
// the const operator[] needs a key that exists, hence contains first.
bool RelayServer::playAccepted(const nlohmann::json& j) const {
    const RelayMessage* m = findRelayMessage(intOf(j, "msgType"));
    return m && m->answer == RelayAnswer::Stream && intOf(j, "realm") == 2 && j.contains("params") &&
           j["params"].is_object() && j["params"].value("pwd", "") == kAccessCode &&
           j["params"].value("sxtId", "") == stream_.cameraId;
}

// Two chunks with rawRepeat 3 make six sends. The pump after each one serves as the gap and also
// notices a client that left.
void RelayServer::sendRaw(Connection& c, const RelayScript& script) {
    for (int round = 0; round < script.rawRepeat; ++round) {
        for (const std::string& chunk : script.rawChunks) {
            if (!c.sendAll(chunk) || !c.pump(script.rawGapMs)) return;
        }
    }
    while (c.pump(200)) {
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
        // Drops the older half in one go, 10000 of 20000, so that the costly shift of the vector
        // does not come with each frame once the log is full.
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
        // Called without mu_, because a predicate may call requests() or sentFrames(), which lock
        // it themselves. It is tested at least once, even with ms at 0.
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::unique_lock<std::mutex> lock(mu_);
        // The short slice bounds the delay when a notification falls between the test and the
        // wait.
        cv_.wait_for(lock, std::chrono::milliseconds(20));
    }
}

std::vector<uint8_t> RelayServer::sourcePicture(uint32_t sequence, int width, int height) const {
    // Rebuilt from the label and size that a stream draws with, so pass the size from the frame's
    // RelaySentFrame, which is already rounded to even.
    return TestPicture(stream_.label(), width, height).rgb(sequence);
}

}  // namespace sim
