#pragma once
// A loopback link between one client and the server that can hold back what
// the server sends, so that a test acts at a known point of an exchange: the
// client's request is out, its answer not yet in.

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

#include "sim/common/LoopbackListener.h"
#include "sim/common/SimSocket.h"

namespace im::test {

class HeldLink {
public:
    explicit HeldLink(uint16_t serverPort)
        : serverPort_(serverPort),
          listener_([this](int client, int) { return session(client); }, {.backlog = 4}) {
        if (!listener_.start()) throw std::runtime_error("HeldLink: cannot listen on loopback");
    }
    HeldLink(const HeldLink&) = delete;
    HeldLink& operator=(const HeldLink&) = delete;

    uint16_t port() const { return listener_.port(); }
    // While held, the server's bytes are kept here; they go out in order once released.
    void hold(bool on) { held_ = on; }
    size_t bytesFromClient() const { return fromClient_; }
    size_t bytesFromServer() const { return fromServer_; }

private:
    bool stopping() const { return listener_.stopping()->load(); }

    // One client at a time: a second waits until the first pair ends (a
    // closed side ends it).
    std::function<void()> session(int client) {
        return [this, client] {
            std::lock_guard<std::mutex> lock(pairs_);
            if (stopping()) return;
            int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(serverPort_);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) relay(client, server);
            if (server >= 0) close(server);
        };
    }

    void relay(int client, int server) {
        std::string pending;  // from the server, not yet passed on
        char buf[16384];
        while (!stopping()) {
            if (!held_ && !pending.empty()) {
                if (!sim::writeAll(client, pending)) return;
                pending.clear();
            }
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(p, 2, 20) < 0) return;
            if (p[0].revents) {
                ssize_t n = recv(client, buf, sizeof buf, 0);
                if (n <= 0 || !sim::writeAll(server, buf, size_t(n))) return;
                fromClient_ += size_t(n);
            }
            if (p[1].revents) {
                ssize_t n = recv(server, buf, sizeof buf, 0);
                if (n <= 0) return;
                pending.append(buf, size_t(n));
                fromServer_ += size_t(n);
            }
        }
    }

    uint16_t serverPort_;
    std::mutex pairs_;  // held by the pair being relayed
    std::atomic<bool> held_{false};
    std::atomic<size_t> fromClient_{0};
    std::atomic<size_t> fromServer_{0};
    sim::LoopbackListener listener_;  // last: its sessions use the members above
};

}  // namespace im::test
