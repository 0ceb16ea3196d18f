/*
 * Serves one request per connection. serve() reads the head, records its target, takes the next
 * scripted fault if one is waiting, asks answer() and sends a reply, the fault's raw bytes or
 * nothing. The mutex covers only the record and the script; waiting, answering and sending happen
 * outside it, so a delayed connection does not block the others.
 */
#include "sim/platform/HttpStub.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "sim/common/SimSocket.h"

namespace sim {

HttpStub::HttpStub()
    : listener_([this](int fd, int) { return [this, fd] { serve(fd); }; }) {}

HttpStub::~HttpStub() { stop(); }

void HttpStub::pushFault(HttpFault fault) {
    std::lock_guard<std::mutex> lock(mu_);
    faults_.push_back(std::move(fault));
}

std::vector<std::string> HttpStub::requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

void HttpStub::serve(int fd) {
    const std::atomic<bool>* stopping = listener_.stopping();
    std::string request;
    char c;
    // Byte by byte, so nothing after the blank line is consumed. A failed read only ends the loop:
    // what came so far is still recorded and answered.
    while (request.size() < 8192 && request.find("\r\n\r\n") == std::string::npos) {
        if (!readExactly(fd, &c, 1, 2000, stopping)) break;
        request += c;
    }
    std::string target;
    if (request.rfind("GET ", 0) == 0) {
        // "GET /a HTTP/1.1" has its second space at 6, so 2 characters from 4 give "/a". Another
        // method leaves the target empty.
        size_t end = request.find(' ', 4);
        target = request.substr(4, end == std::string::npos ? std::string::npos : end - 4);
    }
    HttpFault fault;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A bounded record: a client looping on the look-up must not grow it.
        if (requests_.size() >= kMaxRecords) requests_.erase(requests_.begin(), requests_.begin() + kMaxRecords / 2);
        requests_.push_back(target);
        // Taken under the same lock as the record, so faults are handed out in the order in which
        // targets are recorded.
        if (!faults_.empty()) {
            fault = faults_.front();
            faults_.pop_front();
        }
    }
    if (fault.delayMs > 0) sleepUnless(fault.delayMs, stopping);
    Answer a = answer(target);
    // A scripted status replaces only a 200; a 404 from answer() stays, though its body can still
    // be replaced.
    int status = a.status == 200 ? fault.status : a.status;
    std::string body = fault.body ? *fault.body : a.body;
    if (fault.raw || fault.stallAfterRaw) {
        const std::string raw = fault.raw.value_or("");
        bool alive = raw.empty() || writeAll(fd, raw);
        if (fault.repeatRaw && !raw.empty()) {
            // A reader that stops reading ends the connection instead of holding this thread.
            timeval tv{0, 200000};
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
            while (alive && !stopping->load()) {
                if (fault.gapMs > 0) sleepUnless(fault.gapMs, stopping);
                alive = writeAll(fd, raw);
            }
        } else if (fault.stallAfterRaw) {
            // Until the peer closes (a read sees the end) or the server stops.
            char c;
            while (alive && !stopping->load()) {
                pollfd p{fd, POLLIN, 0};
                // The 50 ms wait bounds how late a stop is noticed. Bytes from the peer are
                // dropped; only its close or an error ends the stall.
                if (poll(&p, 1, 50) > 0 && recv(fd, &c, 1, 0) <= 0) break;
            }
        }
        return;
    }
    if (!fault.closeWithoutReply && !stopping->load()) {
        std::string reply = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body;
        writeAll(fd, reply);
        // Closing only the sending side marks the end of the reply while input can still be
        // drained; closing with unread input could reset the connection and lose the reply.
        shutdown(fd, SHUT_WR);
        char drain[64];
        readExactly(fd, drain, sizeof(drain), 200, stopping);  // let the client read before we close
    }
}

}  // namespace sim
