#pragma once
// The platform's logical server over TCP. Reads frames
// [u32 LE length][type 0][JSON][0] strictly, answers every message of the
// session, the device tree, the messaging account, user profiles and notices
// from its data set, and encodes replies in GB 18030.
//
// Each request is recorded (bytes, parsed JSON, connection, arrival time); the
// record keeps the latest 10,000 or so.
// A script of actions per message type is consumed one per request of that
// type; without one the server answers normally. An action for requests whose
// text holds a given piece is not consumed: every such request, a client's
// retry included, meets it alike.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/common/LoopbackListener.h"
#include "sim/platform/PlatformAnswers.h"
#include "sim/platform/SimDataSet.h"

namespace sim {

struct PlatformAction {
    enum class Kind {
        Reply,            // answer (normally, or with `params` / `payload`)
        NoReply,          // read the request, answer nothing, keep the connection
        Partial,          // send the first `bytes` bytes of the answer, then nothing
        CloseAfterReply,  // answer, then close the connection
        CloseNoReply,     // close without answering
        Garbage,          // send `garbage` instead of an answer
        HugeLength,       // a frame header announcing `length`, then nothing
        Pieces,           // the answer in pieces of `bytes` bytes, `gapMs` apart
        Endless,          // a frame header announcing `length`, then filler in pieces of
                          // `bytes` (4096 when 0), `gapMs` apart, until the peer goes
        Held,             // answer normally once the test has called release()
    };
    Kind kind = Kind::Reply;
    int delayMs = 0;                          // wait before acting
    std::optional<nlohmann::json> params;     // reply "params" to send instead of the computed ones
    std::optional<std::string> payload;       // raw payload bytes (sent as they are)
    size_t bytes = 0;
    int gapMs = 0;
    std::string garbage;
    uint32_t length = 0;

    static PlatformAction reply(nlohmann::json params) {
        PlatformAction a;
        a.params = std::move(params);
        return a;
    }
    static PlatformAction of(Kind k) {
        PlatformAction a;
        a.kind = k;
        return a;
    }
};

struct PlatformRequest {
    int connection = 0;     // 1-based index of the connection it came on
    std::string bytes;      // the whole frame
    std::string text;       // the JSON text
    nlohmann::json json;    // parsed (discarded when not JSON)
    bool wellFramed = false;
    bool compact = false;   // no white space outside strings
    int msgType = -1;
    uint64_t atMs = 0;      // steady clock
};

class PlatformServer {
public:
    explicit PlatformServer(SimDataSet data);
    ~PlatformServer();
    PlatformServer(const PlatformServer&) = delete;
    PlatformServer& operator=(const PlatformServer&) = delete;

    bool start(uint16_t port = 0) { return listener_.start(port); }
    void stop() { listener_.stop(); }
    uint16_t port() const { return listener_.port(); }
    // Connection threads not yet joined.
    size_t liveWorkers() { return listener_.liveSessions(); }

    void script(int msgType, PlatformAction action);
    // Every request of the type whose JSON text contains `piece` gets the action, until clearScripts.
    void scriptMatching(int msgType, std::string piece, PlatformAction action);
    // Also holds back Held answers again.
    void clearScripts();
    // Held answers go: those waiting now and, until clearScripts, later ones at once.
    void release();
    // Refusing: nothing listens on the port until refusing ends.
    void setRefuse(bool refuse) { listener_.setRefuse(refuse); }
    // Changes the data set (e.g. relay addresses) under the server's lock.
    void editData(const std::function<void(SimDataSet&)>& edit);

    std::vector<PlatformRequest> requests() const;
    std::vector<PlatformRequest> requests(int msgType) const;
    int connections() const { return listener_.accepted(); }
    // Waits (real time, bounded) until pred holds over the recorded requests.
    bool waitFor(const std::function<bool(const std::vector<PlatformRequest>&)>& pred, int ms) const;

    // The reply "params" the data set gives for a request, by the table of
    // PlatformAnswers.h (tests compare).
    nlohmann::json answer(const nlohmann::json& request);
    // [u32 LE][type 0][GB 18030 text of json][0]
    static std::string frame(const std::string& payload);
    static std::optional<std::string> toGb18030(const std::string& utf8);

private:
    void serve(int fd, int connection);
    bool act(int fd, const PlatformAction& action, int msgType, const nlohmann::json& request);
    void recordLocked(PlatformRequest req);

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    SimDataSet data_;
    PlatformAnswers answers_;  // of data_
    std::map<int, std::deque<PlatformAction>> scripts_;
    std::map<int, std::vector<std::pair<std::string, PlatformAction>>> matching_;
    std::vector<PlatformRequest> requests_;
    bool released_ = false;
    LoopbackListener listener_;  // last: its sessions use the members above
};

}  // namespace sim
