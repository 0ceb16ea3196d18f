#include "sim/platform/HttpStub.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "sim/platform/SimSocket.h"

namespace sim {

HttpStub::~HttpStub() { stop(); }

bool HttpStub::start(uint16_t port) {
    int fd = listenLoopback(port, 64, &port_);
    if (fd < 0) return false;
    listener_.store(fd);
    stop_.store(false);
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void HttpStub::stop() {
    stop_.store(true);
    if (acceptThread_.joinable()) acceptThread_.join();
    int fd = listener_.exchange(-1);
    closeFd(fd);
    workers_.joinAll();
}

void HttpStub::pushFault(HttpFault fault) {
    std::lock_guard<std::mutex> lock(mu_);
    faults_.push_back(std::move(fault));
}

void HttpStub::setRefuse(bool refuse) {
    if (refuse) {
        int fd = listener_.exchange(-1);
        if (fd >= 0) shutdown(fd, SHUT_RDWR);  // stops listening at once, even while polled
        closeFd(fd);
    } else if (listener_.load() < 0) {
        listener_.store(listenLoopback(port_, 64, nullptr));
    }
}

std::vector<std::string> HttpStub::requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

void HttpStub::acceptLoop() {
    while (!stop_.load()) {
        int listener = listener_.load();
        if (listener < 0) {
            sleepUnless(20, &stop_);
            continue;
        }
        int fd = acceptFor(listener, 50);
        if (fd < 0) continue;
        workers_.spawn([this, fd] { serve(fd); });
    }
}

void HttpStub::serve(int fd) {
    std::string request;
    char c;
    while (request.size() < 8192 && request.find("\r\n\r\n") == std::string::npos) {
        if (!readExactly(fd, &c, 1, 2000, &stop_)) break;
        request += c;
    }
    std::string target;
    if (request.rfind("GET ", 0) == 0) {
        size_t end = request.find(' ', 4);
        target = request.substr(4, end == std::string::npos ? std::string::npos : end - 4);
    }
    HttpFault fault;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A bounded record: a client looping on the look-up must not grow it.
        if (requests_.size() >= kMaxRecords) requests_.erase(requests_.begin(), requests_.begin() + kMaxRecords / 2);
        requests_.push_back(target);
        if (!faults_.empty()) {
            fault = faults_.front();
            faults_.pop_front();
        }
    }
    if (fault.delayMs > 0) sleepUnless(fault.delayMs, &stop_);
    Answer a = answer(target);
    int status = a.status == 200 ? fault.status : a.status;
    std::string body = fault.body ? *fault.body : a.body;
    if (fault.raw || fault.stallAfterRaw) {
        const std::string raw = fault.raw.value_or("");
        bool alive = raw.empty() || writeAll(fd, raw);
        if (fault.repeatRaw && !raw.empty()) {
            // A reader that stops reading ends the connection instead of holding this thread.
            timeval tv{0, 200000};
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
            while (alive && !stop_.load()) {
                if (fault.gapMs > 0) sleepUnless(fault.gapMs, &stop_);
                alive = writeAll(fd, raw);
            }
        } else if (fault.stallAfterRaw) {
            // Until the peer closes (a read sees the end) or the server stops.
            char c;
            while (alive && !stop_.load()) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 50) > 0 && recv(fd, &c, 1, 0) <= 0) break;
            }
        }
        closeFd(fd);
        return;
    }
    if (!fault.closeWithoutReply && !stop_.load()) {
        std::string reply = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body;
        writeAll(fd, reply);
        shutdown(fd, SHUT_WR);
        char drain[64];
        readExactly(fd, drain, sizeof(drain), 200, &stop_);  // let the client read before we close
    }
    closeFd(fd);
}

}  // namespace sim
