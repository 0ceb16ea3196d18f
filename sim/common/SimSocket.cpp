#include "sim/common/SimSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace sim {

int bindLoopback(uint16_t port, uint16_t* boundPort) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        // close may overwrite errno, so the reason bind failed is put back for the caller.
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    // With port 0 the kernel picks the port in bind; reading the address back tells which.
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (boundPort) *boundPort = ntohs(addr.sin_port);
    return fd;
}

int listenLoopback(uint16_t port, int backlog, uint16_t* boundPort) {
    int fd = bindLoopback(port, boundPort);
    if (fd < 0) return -1;
    if (listen(fd, backlog) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int acceptFor(int listener, int ms) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// ms limits the silence between arrivals, not the whole read: with ms 200, ten bytes coming 150 ms
// apart still succeed after 1.5 s. After false, buf may hold a partial read.
bool readExactly(int fd, void* buf, size_t n, int ms, const std::atomic<bool>* stop) {
    auto* p = static_cast<char*>(buf);
    size_t got = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got < n) {
        if (stop && stop->load()) return false;
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd pf{fd, POLLIN, 0};
        int r = poll(&pf, 1, 50);
        if (r < 0 && errno != EINTR) return false;
        if (r <= 0) continue;
        ssize_t k = recv(fd, p + got, n - got, 0);
        // Zero means the peer closed before n bytes came.
        if (k <= 0) {
            if (k < 0 && errno == EINTR) continue;
            return false;
        }
        got += static_cast<size_t>(k);
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    }
    return true;
}

bool writeAll(int fd, const void* buf, size_t n) {
    auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which by default
        // ends the process.
        ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

bool writeAll(int fd, const std::string& s) { return writeAll(fd, s.data(), s.size()); }

// Leaves -1 behind, so a repeated call does nothing.
void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void sleepUnless(int ms, const std::atomic<bool>* stop) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (stop && stop->load()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace sim
