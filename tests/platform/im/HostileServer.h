#pragma once
// A messaging server that misbehaves on purpose: it listens on loopback,
// reads the client's frames and answers each connection with a script. The
// script gets the socket and the sign-in request and may write anything:
// nothing, half a frame, garbage, wrong types, endless bytes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace im::test {

class HostileServer {
public:
    // fd, the sign-in request (null when the script does not read it), the
    // connection's number (0 for the first). Returning ends the connection.
    using Script = std::function<void(HostileServer&, int fd, const nlohmann::json& login, int connection)>;

    HostileServer(Script script, bool readLogin = true) : script_(std::move(script)), readLogin_(readLogin) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("HostileServer: cannot listen");
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~HostileServer() {
        stop_ = true;
        acceptor_.join();
        for (auto& t : workers_) t.join();
        ::close(listener_);
    }
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    uint16_t port() const { return port_; }
    int connections() const { return connections_.load(); }
    bool stopping() const { return stop_.load(); }

    static std::string frame(const std::string& text, const std::string& binary = {}) {
        return header(uint32_t(text.size()), uint32_t(binary.size())) + text + binary;
    }
    static std::string header(uint32_t jsonLength, uint32_t binaryLength) {
        std::string h(8, '\0');
        for (int i = 0; i < 4; ++i) {
            h[size_t(i)] = char((jsonLength >> (24 - 8 * i)) & 0xff);
            h[size_t(4 + i)] = char((binaryLength >> (24 - 8 * i)) & 0xff);
        }
        return h;
    }
    // False once the peer is gone or the server stops.
    bool write(int fd, const std::string& bytes) {
        size_t off = 0;
        while (off < bytes.size() && !stop_) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += size_t(n);
        }
        return !stop_;
    }
    // Reads one whole frame's JSON (null on a closed link or at the stop).
    nlohmann::json readFrame(int fd) {
        std::string buf;
        for (;;) {
            if (buf.size() >= 8) {
                auto be = [&](size_t at) {
                    return uint32_t(uint8_t(buf[at])) << 24 | uint32_t(uint8_t(buf[at + 1])) << 16 |
                           uint32_t(uint8_t(buf[at + 2])) << 8 | uint32_t(uint8_t(buf[at + 3]));
                };
                size_t total = 8 + size_t(be(0)) + be(4);
                if (buf.size() >= total) return nlohmann::json::parse(buf.substr(8, be(0)), nullptr, false);
            }
            if (!waitReadable(fd)) return nullptr;
            char chunk[4096];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return nullptr;
            buf.append(chunk, size_t(n));
        }
    }
    // Holds the connection open, reading and dropping what comes, until the
    // peer closes or the server stops.
    void idle(int fd) {
        char chunk[4096];
        while (waitReadable(fd) && ::recv(fd, chunk, sizeof chunk, 0) > 0) {
        }
    }
    bool waitReadable(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            int n = ::poll(&p, 1, 50);
            if (n > 0) return true;
            if (n < 0) return false;
        }
        return false;
    }

private:
    void acceptLoop() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            int number = connections_++;
            workers_.emplace_back([this, fd, number] {
                nlohmann::json login = readLogin_ ? readFrame(fd) : nlohmann::json();
                script_(*this, fd, login, number);
                ::close(fd);
            });
        }
    }

    Script script_;
    bool readLogin_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

}  // namespace im::test
