#pragma once
// A bare socket client for the messaging server's tests: sends any bytes and
// reads framed answers, so malformed input can be tried.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/messaging/WireFrame.h"

namespace sim::messaging::test {

class RawClient {
public:
    explicit RawClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connected() const { return connected_; }

    void sendBytes(const std::string& bytes) { [[maybe_unused]] auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void sendJson(const nlohmann::json& j, const std::string& binary = {}) { sendBytes(encodeFrame(j.dump(), binary)); }
    void shutdownWrite() { ::shutdown(fd_, SHUT_WR); }

    // Every wait below is for something the test expects to come: bounded
    // generously, so that a loaded machine under a sanitizer only makes it slow
    // (a sign-in that prepares megabytes of waiting messages took over 30 s there).
    static constexpr double kWait = 120;

    // The next frame, or nothing when the server closed or nothing came in time.
    std::optional<WireFrame> next(double timeout = kWait) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
        WireFrame f;
        for (;;) {
            if (cutter_.next(f) == FrameCutter::Status::Frame) return f;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) return std::nullopt;
            char buf[65536];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                return std::nullopt;
            }
            cutter_.feed(buf, size_t(n));
        }
    }
    std::optional<nlohmann::json> nextJson(double timeout = kWait) {
        auto f = next(timeout);
        if (!f) return std::nullopt;
        lastBinary = f->binary;
        return nlohmann::json::parse(f->json);
    }
    // Sends a request and returns its answer, skipping events in between
    // (they are kept in `events`).
    nlohmann::json call(nlohmann::json req, const std::string& binary = {}) {
        req["id"] = ++seq_;
        sendJson(req, binary);
        for (;;) {
            auto j = nextJson();
            if (!j) return nlohmann::json{{"closed", true}};
            if (j->contains("ev")) {
                events.push_back(*j);
                continue;
            }
            return *j;
        }
    }
    // The next event, from those already read or from the socket.
    std::optional<nlohmann::json> event(double timeout = kWait) {
        if (!events.empty()) {
            auto e = events.front();
            events.erase(events.begin());
            return e;
        }
        for (;;) {
            auto j = nextJson(timeout);
            if (!j) return std::nullopt;
            if (j->contains("ev")) return j;
        }
    }
    // Whether the server closed the connection (reads until EOF or timeout).
    bool closedByServer(double timeout = kWait) {
        while (!closed_) {
            if (!next(timeout) && !closed_) return false;
        }
        return true;
    }

    std::vector<nlohmann::json> events;
    std::string lastBinary;

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    int64_t seq_ = 0;
    FrameCutter cutter_{kClientMaxJsonBytes};  // reads what a client reads
};

// A request sending one text message, with an ext when one is given.
inline nlohmann::json textMessage(const std::string& id, const std::string& to, const std::string& text,
                                  nlohmann::json ext = nullptr) {
    nlohmann::json m = {{"id", id}, {"to", to}, {"group", false}, {"bodies", {{{"type", "text"}, {"text", text}}}}};
    if (!ext.is_null()) m["ext"] = std::move(ext);
    return {{"op", "message.send"}, {"message", std::move(m)}};
}

}  // namespace sim::messaging::test
