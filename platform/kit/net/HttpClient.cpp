/*
 * Fetches a plain http URL with one GET on a new TCP connection. getSync blocks its caller while
 * it splits the URL, connects, sends the request and feeds the received bytes to
 * HttpResponseParser until the reply is complete, fails or runs out of time. The socket is
 * non-blocking, and waits on it go through WaitFor against one shared deadline. get runs the same
 * path on a thread of its own and posts the result to the main run loop.
 */
#include "platform/kit/net/HttpClient.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/kit/net/HttpResponseParser.h"

#include "platform/kit/runtime/RunLoop.h"

namespace kit {
namespace {

// The defaults stand when the URL names no port or no path.
struct UrlParts {
    std::string host;
    int port = 80;
    std::string path = "/";
};

// After the scheme, "box:8080/a?x=1" gives host box, port 8080 and path "/a?x=1". On false, out
// may already be partly filled.
bool splitUrl(const std::string& url, UrlParts& out) {
    static const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    std::string rest = url.substr(scheme.size());
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos) out.path = rest.substr(slash);
    size_t colon = authority.rfind(':');
    if (colon != std::string::npos) {
        std::string port = authority.substr(colon + 1);
        // Digits only and at most five of them, so stoi cannot throw; 99999 passes here and fails
        // the range check at the end.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        out.port = std::stoi(port);
        authority = authority.substr(0, colon);
    }
    out.host = authority;
    return !out.host.empty() && out.port > 0 && out.port < 65536;
}

using Steady = std::chrono::steady_clock;

// Rounds down, so less than a millisecond counts as expired. The cap keeps the value within the
// int that poll takes.
int MsLeft(Steady::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Waits for `events` until the deadline; false on time-out or error.
bool WaitFor(int fd, short events, Steady::time_point deadline) {
    for (;;) {
        // Worked out anew on each pass, so signals that interrupt poll do not lengthen the wait.
        int ms = MsLeft(deadline);
        if (ms <= 0) return false;
        pollfd p{fd, events, 0};
        int r = poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        // An error or hang-up on the socket also counts as ready; the caller's next socket call
        // reports it.
        return r > 0;
    }
}

// A connected non-blocking socket, or -1 (`error` says why).
int ConnectBy(const UrlParts& parts, Steady::time_point deadline, std::string& error) {
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are asked for.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(parts.host.c_str(), std::to_string(parts.port).c_str(), &hints, &res) != 0 || !res) {
        error = "host not found";
        return -1;
    }
    int fd = -1;
    error = "connection failed";
    // Tries the addresses in turn until one connects. They share the deadline, so a slow first
    // address leaves less time for the others.
    for (addrinfo* a = res; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int r = connect(fd, a->ai_addr, a->ai_addrlen);
        // A non-blocking connect usually ends later. The socket turns writable on success and on
        // failure alike, so SO_ERROR has to tell which; r stays -1 unless it reads 0.
        if (r != 0 && errno == EINPROGRESS) {
            int err = 0;
            socklen_t len = sizeof(err);
            if (!WaitFor(fd, POLLOUT, deadline)) {
                error = "timed out";
                r = -1;
            } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
                r = 0;
            }
        }
        if (r != 0) {
            close(fd);
            // Back to -1, which keeps the loop going and is the result when no address is left.
            fd = -1;
        }
    }
    freeaddrinfo(res);
    return fd;
}

// send may take just part of the data, so sent marks where to go on. A full socket buffer leads to
// a wait, not a failure.
bool SendAll(int fd, const std::string& data, Steady::time_point deadline) {
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error instead of a SIGPIPE,
        // which would by default end the process.
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

HttpResponse HttpClient::getSync(const std::string& url, double timeoutSeconds, size_t maxBodyBytes) {
    HttpResponse r;
    UrlParts parts;
    if (!splitUrl(url, parts)) {
        r.error = "bad url";
        return r;
    }
    // One deadline from the connect to the reply's last byte: a server that
    // trickles its reply cannot hold the request longer.
    double seconds = timeoutSeconds > 0 && timeoutSeconds < 3600 ? timeoutSeconds : 3600;
    // Zero, negative, NaN and anything from 3600 up become one hour, which also keeps the product
    // in range. 2.5 gives 2500 ms.
    const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    int fd = ConnectBy(parts, deadline, r.error);
    if (fd < 0) return r;
    // ConnectBy sets its error text before it tries, so it is still there after a success.
    r.error.clear();
    // An IPv6 address needs brackets here, or its colons would run into the port's.
    std::string host = parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host;
    // Connection: close asks the server to end the stream after the reply, so the socket serves
    // one request.
    std::string request = "GET " + parts.path + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(parts.port) +
                          "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    if (!SendAll(fd, request, deadline)) {
        // SendAll returns false for both causes; the time left tells them apart.
        r.error = MsLeft(deadline) > 0 ? "request not sent" : "timed out";
        close(fd);
        return r;
    }
    HttpResponseParser parser(HttpResponseParser::kDefaultMaxHeaderBytes, maxBodyBytes);
    char buffer[16 * 1024];
    HttpResponseParser::State state = HttpResponseParser::State::Incomplete;
    while (state == HttpResponseParser::State::Incomplete) {
        if (!WaitFor(fd, POLLIN, deadline)) {
            r.error = "timed out";
            break;
        }
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        // poll can report data that is then not there. Going back to WaitFor keeps the deadline in
        // force.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // Both the end of the stream and a receive error go to finish, which decides whether what
        // came so far is a whole reply.
        state = n > 0 ? parser.feed(buffer, static_cast<size_t>(n)) : parser.finish();
        // Set before the parser's error is looked at, so the broken connection is what gets
        // reported.
        if (n < 0 && state == HttpResponseParser::State::Failed) r.error = "connection failed";
    }
    close(fd);
    // After a time-out the state is still Incomplete: neither branch runs and "timed out" stays.
    if (state == HttpResponseParser::State::Complete) {
        // Tells that a whole reply arrived, whatever its status: a 404 is ok too.
        r.ok = true;
        r.status = parser.status();
        r.body = parser.body();
        r.error.clear();
    } else if (state == HttpResponseParser::State::Failed && r.error.empty()) {
        r.error = parser.error();
    }
    return r;
}

void HttpClient::get(const std::string& url, double timeoutSeconds, std::function<void(HttpResponse)> completion,
                     size_t maxBodyBytes) {
    // The thread is detached and can outlive the call, so it holds its own copies. The completion
    // runs later from the main loop, and what it refers to must still exist then.
    std::thread([url, timeoutSeconds, maxBodyBytes, completion = std::move(completion)]() mutable {
        HttpResponse r = getSync(url, timeoutSeconds, maxBodyBytes);
        RunLoop::main().post([completion = std::move(completion), r = std::move(r)]() mutable {
            if (completion) completion(std::move(r));
        });
    }).detach();
}

// Works on bytes: "é" in UTF-8 becomes %C3%A9. A slash becomes %2F, so the text stays one segment.
// Unsigned char keeps c >> 4 within the 16 digits.
std::string HttpClient::escapePathSegment(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace kit
