#pragma once
// A messaging server that misbehaves on purpose: it listens on loopback,
// reads the client's frames and answers each connection with a script. The
// script gets the socket and the sign-in request and may write anything:
// nothing, half a frame, garbage, wrong types, endless bytes.

#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/common/LoopbackListener.h"

namespace im::test {

class HostileServer {
public:
    // fd, the sign-in request (null when the script does not read it), the
    // connection's number (0 for the first). Returning ends the connection.
    using Script = std::function<void(HostileServer&, int fd, const nlohmann::json& login, int connection)>;

    HostileServer(Script script, bool readLogin = true)
        : script_(std::move(script)),
          readLogin_(readLogin),
          listener_([this](int fd, int index) { return session(fd, index); }, {.backlog = 8}) {
        if (!listener_.start()) throw std::runtime_error("HostileServer: cannot listen");
    }
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    uint16_t port() const { return listener_.port(); }
    int connections() const { return listener_.accepted(); }
    bool stopping() const { return listener_.stopping()->load(); }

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
        while (off < bytes.size() && !stopping()) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += size_t(n);
        }
        return !stopping();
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
        while (!stopping()) {
            pollfd p{fd, POLLIN, 0};
            int n = ::poll(&p, 1, 50);
            if (n > 0) return true;
            if (n < 0) return false;
        }
        return false;
    }

private:
    // The listener counts connections from 1; a script's from 0.
    std::function<void()> session(int fd, int index) {
        return [this, fd, index] {
            nlohmann::json login = readLogin_ ? readFrame(fd) : nlohmann::json();
            script_(*this, fd, login, index - 1);
        };
    }

    Script script_;
    bool readLogin_;
    sim::LoopbackListener listener_;  // last: its sessions use the members above
};

}  // namespace im::test
