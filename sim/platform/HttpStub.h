#pragma once
// A small plain-HTTP service on loopback for the outside services the client
// asks with one GET (the logical-server look-up, the store's version look-up).
// A subclass answers each request target; the stub records every target and
// plays a script of faults, one per request.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/common/WorkerSet.h"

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
    HttpStub() = default;
    virtual ~HttpStub();
    HttpStub(const HttpStub&) = delete;
    HttpStub& operator=(const HttpStub&) = delete;

    bool start(uint16_t port = 0);
    // Subclasses call stop() in their destructor (answer() must not run on a half-destroyed object).
    void stop();
    uint16_t port() const { return port_; }
    // Connection threads not yet joined (finished ones are joined as new ones start).
    size_t liveWorkers() { return workers_.live(); }

    void pushFault(HttpFault fault);
    // Refusing: nothing listens on the port until refusing ends.
    void setRefuse(bool refuse);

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
    void acceptLoop();
    void serve(int fd);

    mutable std::mutex mu_;
    std::deque<HttpFault> faults_;
    std::vector<std::string> requests_;
    WorkerSet workers_;
    std::thread acceptThread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> listener_{-1};
    uint16_t port_ = 0;
};

}  // namespace sim
