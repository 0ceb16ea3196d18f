#include "VyrSDK/VyrService/Internal/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

bool SetNonBlocking(int fd, bool on) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

void SetTimeoutMs(int fd, int option, long long ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv));
}

// Waits for `events` up to `ms`; true when they arrived.
bool PollFor(int fd, short events, int ms) {
    if (fd < 0) return false;
    pollfd p{fd, events, 0};
    for (;;) {
        int r = poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

// First IPv4 address of the host (getaddrinfo is thread-safe, unlike the old resolver).
bool Resolve(const char* host, in_addr* out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
    *out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

}  // namespace

TcpSocket::~TcpSocket() { Close(); }

bool TcpSocket::Connect(const char* host, int port, int timeoutSec) {
    if (!host || port <= 0 || port > 65535 || timeoutSec <= 0) return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::printf(" TCP socket init failed.\n");
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (!Resolve(host, &addr.sin_addr) || !SetNonBlocking(fd, true)) {
        close(fd);
        return false;
    }
    int r = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    if (r != 0) {
        if (errno != EINPROGRESS) {
            std::printf("Connect %s:%d.failed error=%d\n", host, port, errno);
            close(fd);
            return false;
        }
        if (!PollFor(fd, POLLOUT, timeoutSec * 1000)) {
            std::printf("Connect Time Out.failed \n");
            close(fd);
            return false;
        }
        int err = 0;
        socklen_t len = sizeof(err);
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err != 0) {
            std::printf("Connect %s:%d.failed error=%d\n", host, port, err);
            close(fd);
            return false;
        }
    }
    SetNonBlocking(fd, false);
    m_nSocket.store(fd);
    m_nRecvTimeoutMs.store(-1);
    m_bConnected.store(true);
    return true;
}

int TcpSocket::Send(const void* data, int length, const char* host, int port, int timeoutSec) {
    if (!data || length <= 0 || timeoutSec <= 0) return -1;
    if (!m_bConnected.load() && host && port > 0) Connect(host, port, timeoutSec);
    if (!m_bConnected.load()) return -1;
    int fd = m_nSocket.load();
    // One frame must go out whole: a partial send followed by the next frame
    // would corrupt the peer's framing. Loop until done or the time is up; each
    // call may only wait for what is left, so a peer that reads a trickle
    // cannot hold the sender past its time-out.
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(timeoutSec);
    const char* p = static_cast<const char*>(data);
    int sent = 0;
    while (sent < length) {
        auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) break;
        SetTimeoutMs(fd, SO_SNDTIMEO, left);
        ssize_t n = send(fd, p + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (sent < length) {
        if (sent > 0) Close();  // the peer holds half a frame: the stream is unusable
        return -1;
    }
    return sent;
}

int TcpSocket::Recv(void* buffer, int size, int timeoutSec) {
    if (timeoutSec <= 0) return -1;
    return RecvMs(buffer, size, timeoutSec * 1000);
}

int TcpSocket::RecvMs(void* buffer, int size, int timeoutMs) {
    if (!buffer || size <= 0 || timeoutMs <= 0 || !m_bConnected.load()) return -1;
    int fd = m_nSocket.load();
    if (m_nRecvTimeoutMs.exchange(timeoutMs) != timeoutMs) SetTimeoutMs(fd, SO_RCVTIMEO, timeoutMs);
    ssize_t n;
    do {
        n = recv(fd, buffer, static_cast<size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int error = errno;
        std::printf("Receive failed\n ");
        errno = error;  // the caller tells a time-out from a broken connection by it
    }
    return static_cast<int>(n);
}

bool TcpSocket::IsWritable() { return m_bConnected.load() && PollFor(m_nSocket.load(), POLLOUT, 100); }

bool TcpSocket::IsReadable() { return m_bConnected.load() && PollFor(m_nSocket.load(), POLLIN, 100); }

bool TcpSocket::PeerClosed(bool* pending) {
    if (pending) *pending = false;
    if (!m_bConnected.load()) return true;
    int fd = m_nSocket.load();
    // No wait: a peer that closed has already sent its end of stream (or a
    // reset), which shows as readable at once; an idle open peer shows nothing.
    if (!PollFor(fd, POLLIN, 0)) return false;
    // Peek so that a byte that did arrive stays in the stream.
    char byte = 0;
    ssize_t n;
    do {
        n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        if (pending) *pending = true;
        return false;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    return true;
}

void TcpSocket::Close() {
    if (!m_bConnected.exchange(false)) return;
    int fd = m_nSocket.exchange(-1);
    if (fd >= 0) close(fd);
}

void TcpSocket::Shutdown() {
    int fd = m_nSocket.load();
    if (fd >= 0 && m_bConnected.load()) shutdown(fd, SHUT_RDWR);
}
