#pragma once
// The logical-server look-up service over HTTP:
// GET /MasterController/LogicalServices_<user> answers {"ip": "...", "port": N}.
// Records every request target; takes a script of faults, one per request.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/platform/SimSocket.h"

namespace sim {

struct LookupFault {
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

class LookupServer {
public:
    LookupServer() = default;
    ~LookupServer();
    LookupServer(const LookupServer&) = delete;
    LookupServer& operator=(const LookupServer&) = delete;

    bool start(uint16_t port = 0);
    void stop();
    uint16_t port() const { return port_; }
    // Connection threads not yet joined (finished ones are joined as new ones start).
    size_t liveWorkers() { return workers_.live(); }

    // The platform server named in every answer.
    void setPlatform(const std::string& ip, int port);
    void pushFault(LookupFault fault);
    // Refusing: nothing listens on the port until refusing ends.
    void setRefuse(bool refuse);

    std::vector<std::string> requests() const;  // raw request targets, in order (the latest 1,000 or so)
    static constexpr size_t kMaxRecords = 1000;

private:
    void acceptLoop();
    void serve(int fd);

    mutable std::mutex mu_;
    std::string ip_ = "127.0.0.1";
    int platformPort_ = 0;
    std::deque<LookupFault> faults_;
    std::vector<std::string> requests_;
    WorkerSet workers_;
    std::thread acceptThread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> listener_{-1};
    uint16_t port_ = 0;
};

}  // namespace sim
