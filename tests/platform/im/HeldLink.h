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
#include <stdexcept>
#include <string>
#include <thread>

namespace im::test {

class HeldLink {
public:
    explicit HeldLink(uint16_t serverPort) : serverPort_(serverPort) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            if (listener_ >= 0) close(listener_);
            throw std::runtime_error("HeldLink: cannot listen on loopback");
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~HeldLink() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    HeldLink(const HeldLink&) = delete;
    HeldLink& operator=(const HeldLink&) = delete;

    uint16_t port() const { return port_; }
    // While held, the server's bytes are kept here; they go out in order once released.
    void hold(bool on) { held_ = on; }
    size_t bytesFromClient() const { return fromClient_; }
    size_t bytesFromServer() const { return fromServer_; }

private:
    static sockaddr_in loopback(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    static bool sendAll(int fd, const char* p, size_t n) {
        while (n > 0) {
            ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
            if (k <= 0) return false;
            p += k;
            n -= size_t(k);
        }
        return true;
    }

    // One client at a time; a closed side ends the pair and the next client is served.
    void run() {
        while (!stop_) {
            pollfd l{listener_, POLLIN, 0};
            if (poll(&l, 1, 20) <= 0) continue;
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = loopback(serverPort_);
            if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) relay(client, server);
            if (server >= 0) close(server);
            close(client);
        }
    }

    void relay(int client, int server) {
        std::string pending;  // from the server, not yet passed on
        char buf[16384];
        while (!stop_) {
            if (!held_ && !pending.empty()) {
                if (!sendAll(client, pending.data(), pending.size())) return;
                pending.clear();
            }
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(p, 2, 20) < 0) return;
            if (p[0].revents) {
                ssize_t n = recv(client, buf, sizeof buf, 0);
                if (n <= 0 || !sendAll(server, buf, size_t(n))) return;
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
    uint16_t port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> held_{false};
    std::atomic<size_t> fromClient_{0};
    std::atomic<size_t> fromServer_{0};
    std::thread thread_;
};

}  // namespace im::test
