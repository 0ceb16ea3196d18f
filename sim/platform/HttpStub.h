#pragma once
// A small plain-HTTP service on loopback for the outside services the client
// asks with one GET (the logical-server look-up, the store's version look-up).
// A subclass answers each request target; the stub records every target and
// plays a script of faults, one per request.

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/common/LoopbackListener.h"

namespace sim {

struct HttpFault {
    int delayMs = 0;                  // wait before answering
    std::optional<std::string> body;  // answer this body instead
    int status = 200;
    bool closeWithoutReply = false;
    std::optional<std::string> raw;   // send these bytes instead of a whole reply
    // After `raw` (or nothing): keep sending `raw` again, `gapMs` apart, until the
    // peer goes (an endless or trickled reply); or, when false, hold the
    // connection open without a word until the peer goes (a stall).
    bool repeatRaw = false;
    bool stallAfterRaw = false;
    int gapMs = 0;
};

class HttpStub {
public:
    HttpStub();
    virtual ~HttpStub();
    HttpStub(const HttpStub&) = delete;
    HttpStub& operator=(const HttpStub&) = delete;

    bool start(uint16_t port = 0) { return listener_.start(port); }
    // Subclasses call stop() in their destructor (answer() must not run on a half-destroyed object).
    void stop() { listener_.stop(); }
    uint16_t port() const { return listener_.port(); }
    // Connection threads not yet joined.
    size_t liveWorkers() { return listener_.liveSessions(); }

    void pushFault(HttpFault fault);
    // Refusing: nothing listens on the port until refusing ends.
    void setRefuse(bool refuse) { listener_.setRefuse(refuse); }

    std::vector<std::string> requests() const;  // raw request targets, in order (the latest 1,000 or so)
    static constexpr size_t kMaxRecords = 1000;

protected:
    struct Answer {
        int status = 200;
        std::string body;
    };
    // The JSON answer to a GET of `target` (called on a connection thread).
    virtual Answer answer(const std::string& target) = 0;

private:
    void serve(int fd);

    mutable std::mutex mu_;
    std::deque<HttpFault> faults_;
    std::vector<std::string> requests_;
    LoopbackListener listener_;  // last: its sessions use the members above
};

}  // namespace sim
