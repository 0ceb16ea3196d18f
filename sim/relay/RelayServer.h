#pragma once
// One simulated camera relay on a loopback port.
//
// A client connects and sends the play request {"id","msgType":1,"realm":2,
// "params":{"pwd":"vqj","sxtId":<camera id>}}; a request with another access
// code or camera id is recorded and the connection closed. Then the relay sends
// the stream-parameter message and H.264 frames of its moving test picture,
// encoded as they go out, paced at the frame rate. Everything the client sends
// later (heart-beats, PTZ commands) is read strictly and recorded; a malformed
// frame is counted and ends the connection.
//
// A script changes what the next connections get: close after the play
// request, stall or close after N frames, garbage or bogus frame starts before
// a frame, a truncated frame, a resolution change, a burst, a stream that
// begins without its key frame, or raw byte chunks (repeated: a flood) instead
// of a stream.
// Refusing closes the listening socket, so connects fail at once.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/common/LoopbackListener.h"

namespace sim {

struct RelayStream {
    std::string cameraId = "c1";
    std::string name = "Camera";
    int width = 320;
    int height = 240;
    int fps = 25;
    int keyInterval = 25;
    int crf = 23;

    // The text drawn on the picture (non-ASCII characters become "?").
    std::string label() const;
};

struct RelayScript {
    bool closeAfterPlayRequest = false;
    bool sendStreamParams = true;
    int frameLimit = -1;        // after this many frames nothing more is sent; the connection stays (a stall)
    int closeAfterFrames = -1;  // the relay closes after this many frames
    int burstFrames = 0;        // the first N frames go out at once
    bool dropFirstKeyFrame = false;  // the stream begins with the non-key frames of its first group
    int truncateFrame = -1;     // this frame goes out with half its bytes, its length field unchanged
    int resizeAtFrame = -1;     // from this frame on the picture has the size below (a new IDR and SPS)
    int resizeWidth = 0;
    int resizeHeight = 0;
    std::map<int, std::string> insertBefore;  // raw bytes sent just before frame n
    std::vector<std::string> rawChunks;       // instead of a stream: one send per chunk, rawGapMs apart
    int rawGapMs = 30;
    int rawRepeat = 1;  // the chunks go out this many times over (with no gap: a flood)
};

struct RelayRequest {
    int connection = 0;  // 1-based
    std::string bytes;   // the whole frame
    nlohmann::json json;
    int msgType = -1;
    uint64_t atMs = 0;  // steady clock
};

struct RelaySentFrame {
    int connection = 0;
    uint32_t sequence = 0;
    bool key = false;
    int width = 0;
    int height = 0;
    size_t bytes = 0;         // the whole frame on the wire
    uint32_t sentMicros = 0;  // as written in the header
};

class RelayServer {
public:
    explicit RelayServer(RelayStream stream);
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    bool start(uint16_t port = 0) { return listener_.start(port); }
    void stop() { listener_.stop(); }
    uint16_t port() const { return listener_.port(); }
    const RelayStream& stream() const { return stream_; }

    // For connections accepted from now on.
    void setScript(RelayScript script);
    void setRefuse(bool refuse) { listener_.setRefuse(refuse); }

    std::vector<RelayRequest> requests() const;
    std::vector<RelayRequest> requests(int msgType) const;
    std::vector<RelaySentFrame> sentFrames() const;
    int connections() const { return listener_.accepted(); }
    int refusedPlays() const { return refusedPlays_.load(); }
    int malformedFrames() const { return malformed_.load(); }
    // Polls pred (without the server's lock) until it holds or ms pass.
    bool waitFor(const std::function<bool()>& pred, int ms) const;

    // The picture that frame `sequence` of a `width` x `height` stream was
    // encoded from, as packed RGB24.
    std::vector<uint8_t> sourcePicture(uint32_t sequence, int width, int height) const;

private:
    class Connection;
    class StreamSession;
    std::function<void()> session(int fd, int index);
    void serve(int fd, int connection, RelayScript script);
    // A play request for this relay's camera (RelayMessages.h), with its realm and access code.
    bool playAccepted(const nlohmann::json& request) const;
    // The script's raw chunks instead of a stream, then reading until the client goes.
    static void sendRaw(Connection& c, const RelayScript& script);
    void record(RelayRequest r);
    void recordSent(const RelaySentFrame& f);
    void notify();

    const RelayStream stream_;
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    RelayScript script_;
    std::vector<RelayRequest> requests_;
    std::vector<RelaySentFrame> sent_;
    std::atomic<int> refusedPlays_{0};
    std::atomic<int> malformed_{0};
    LoopbackListener listener_;  // last: its sessions use the members above
};

}  // namespace sim
