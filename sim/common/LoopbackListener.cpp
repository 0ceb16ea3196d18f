#include "sim/common/LoopbackListener.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/common/SimSocket.h"

namespace sim {

LoopbackListener::LoopbackListener(Accept accept, Options options)
    : accept_(std::move(accept)), options_(options) {}

LoopbackListener::~LoopbackListener() { stop(); }

bool LoopbackListener::start(uint16_t port) {
    if (started_) return true;
    port_.store(port);
    stop_.store(false);
    if (!refuse_.load() && !listen()) return false;
    started_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void LoopbackListener::stop() {
    if (!started_) return;
    stop_.store(true);
    closeListening();
    closeFd(holdFd_);
    // The accepting thread is gone before the sessions are shut: none starts after.
    if (acceptThread_.joinable()) acceptThread_.join();
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    sessions_.joinAll();
    started_ = false;
}

void LoopbackListener::setRefuse(bool refuse) {
    if (refuse_.exchange(refuse) == refuse) return;
    if (refuse) {
        closeListening();
        // The port stays ours while refusing: a server started meanwhile,
        // here or in another process, must not answer on it in our place.
        if (started_ && port_.load() != 0) holdFd_ = bindLoopback(port_.load(), nullptr);
    } else {
        closeFd(holdFd_);
        if (started_) listen();
    }
}

bool LoopbackListener::listen() {
    uint16_t bound = 0;
    int fd = listenLoopback(port_.load(), options_.backlog, &bound);
    if (fd < 0) return false;
    // Accepting happens under the lock: it must never wait.
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    port_.store(bound);
    std::lock_guard<std::mutex> lock(mu_);
    listenFd_ = fd;
    return true;
}

void LoopbackListener::closeListening() {
    int fd = -1;
    {
        std::lock_guard<std::mutex> lock(mu_);
        std::swap(fd, listenFd_);
    }
    // Stops listening at once, even while the accepting thread polls it (a
    // plain close would leave it listening until the poll ends).
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    closeFd(fd);
}

void LoopbackListener::acceptLoop() {
    while (!stop_.load()) {
        // Ended sessions are joined as they end, not only at the next one: a
        // process may exit while the simulator sits idle.
        sessions_.reap();
        int listening = -1;
        {
            std::lock_guard<std::mutex> lock(mu_);
            listening = listenFd_;
        }
        if (listening < 0) {
            sleepUnless(20, &stop_);
            continue;
        }
        pollfd p{listening, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) acceptReady(listening);
    }
}

void LoopbackListener::acceptReady(int listening) {
    const int flags = SOCK_CLOEXEC | (options_.nonBlocking ? SOCK_NONBLOCK : 0);
    for (;;) {
        int fd = -1;
        {
            // The descriptor polled may have been closed (refusing) and its
            // number given to another socket since: accept only on ours.
            std::lock_guard<std::mutex> lock(mu_);
            if (listenFd_ != listening || stop_.load()) return;
            fd = ::accept4(listening, nullptr, nullptr, flags);
        }
        if (fd < 0) return;
        if (options_.noDelay) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        }
        std::function<void()> work = accept_(fd, ++accepted_);
        if (!work) continue;  // the caller keeps the socket
        {
            std::lock_guard<std::mutex> lock(mu_);
            open_.insert(fd);
        }
        sessions_.spawn([this, fd, work = std::move(work)] {
            work();
            {
                std::lock_guard<std::mutex> lock(mu_);
                open_.erase(fd);
            }
            ::close(fd);
        });
    }
}

}  // namespace sim
