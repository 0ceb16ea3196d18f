#pragma once
// The listening half every simulator shares: a socket on 127.0.0.1, a thread
// that accepts, and a session per connection on a thread of its own (an
// acceptor handing each socket to a session, as Asio does).
//
// Refusing closes the listening socket, so connects fail at once, and listens
// again on the same port when refusing ends. Stopping closes it as well and
// shuts the open sessions' sockets, so that a session waiting on its peer
// returns; it then joins every thread. Both may be called more than once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "sim/common/WorkerSet.h"

namespace sim {

class LoopbackListener {
public:
    struct Options {
        int backlog = 64;
        bool noDelay = false;      // TCP_NODELAY on accepted sockets: frames go out as they are made
        bool nonBlocking = false;  // accepted sockets in non-blocking mode
    };
    // Called on the accepting thread for each connection, in accept order
    // (index counts from 1). Returns the session's work, which runs on a
    // thread of its own; the listener closes fd when it returns. An empty
    // function keeps the socket with the caller instead, who closes it.
    using Accept = std::function<std::function<void()>(int fd, int index)>;

    LoopbackListener(Accept accept, Options options);
    explicit LoopbackListener(Accept accept) : LoopbackListener(std::move(accept), Options{}) {}
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Listens on port (0: any free one) unless refusing, and starts accepting.
    // false, errno saying why, when the port cannot be had. Call start, stop
    // and setRefuse from one thread.
    bool start(uint16_t port = 0);
    void stop();
    void setRefuse(bool refuse);

    uint16_t port() const { return port_.load(); }
    // Connections accepted since the listener was made.
    int accepted() const { return accepted_.load(); }
    // Session threads not yet joined (finished ones are joined as the listener goes).
    size_t liveSessions() { return sessions_.live(); }
    // Set while stopping: sessions watch it between waits.
    const std::atomic<bool>* stopping() const { return &stop_; }

private:
    bool listen();
    void closeListening();
    void acceptLoop();
    void acceptReady(int listening);

    const Accept accept_;
    const Options options_;
    std::mutex mu_;
    int listenFd_ = -1;    // under mu_
    int holdFd_ = -1;      // bound, not listening, while refusing: keeps the port
    std::set<int> open_;   // sockets of running sessions, under mu_
    std::atomic<uint16_t> port_{0};
    std::atomic<int> accepted_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> refuse_{false};
    bool started_ = false;
    std::thread acceptThread_;
    WorkerSet sessions_;
};

}  // namespace sim
