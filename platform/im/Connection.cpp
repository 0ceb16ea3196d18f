#include "platform/im/Connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>

namespace im {

using json = nlohmann::json;

namespace {
constexpr uint32_t kMaxJson = 4u << 20;
constexpr uint32_t kMaxBinary = 64u << 20;

std::string header(uint32_t a, uint32_t b) {
    std::string h(8, '\0');
    for (int i = 0; i < 4; ++i) {
        h[size_t(i)] = char((a >> (24 - 8 * i)) & 0xff);
        h[size_t(4 + i)] = char((b >> (24 - 8 * i)) & 0xff);
    }
    return h;
}
uint32_t be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint32_t(uint8_t(s[at + 3]));
}
Error connectError() { return Error{kErrorConnectFailed, "连接服务器失败"}; }
}  // namespace

Connection::Connection(EventHandler onEvent, ClosedHandler onClosed)
    : onEvent_(std::move(onEvent)), onClosed_(std::move(onClosed)) {}

Connection::~Connection() { close(); }

OptError Connection::open(const std::string& host, uint16_t port, double timeout) {
    close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return connectError();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) {
        ::close(fd);
        return connectError();
    }
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (rc < 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int n = ::poll(&p, 1, int(timeout * 1000));
        if (n == 0) {
            ::close(fd);
            return Error{kErrorTimeout, "连接服务器超时"};
        }
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        rc = (n > 0 && err == 0) ? 0 : -1;
    }
    if (rc < 0) {
        ::close(fd);
        return connectError();
    }
    // Writes block (bounded); the reader polls.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
        std::lock_guard<std::mutex> l(mu_);
        fd_ = fd;
    }
    closing_ = false;
    open_ = true;
    reader_ = std::thread([this, fd] { readLoop(fd); });
    return std::nullopt;
}

void Connection::close() {
    closing_ = true;
    int fd;
    {
        std::lock_guard<std::mutex> l(mu_);
        fd = fd_;
    }
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    if (reader_.joinable()) {
        if (reader_.get_id() == std::this_thread::get_id())
            reader_.detach();  // closing from a handler: the loop ends by itself
        else
            reader_.join();
    }
    {
        std::lock_guard<std::mutex> l(mu_);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    open_ = false;
    failAll(connectError());
}

void Connection::failAll(const Error& e) {
    std::map<int64_t, Pending> gone;
    {
        std::lock_guard<std::mutex> l(mu_);
        gone.swap(pending_);
    }
    for (auto& [id, p] : gone) p.handler(Reply{{}, {}, e});
}

void Connection::request(json req, const std::string& binary, double timeout, ReplyHandler handler) {
    int64_t id;
    int fd;
    {
        std::lock_guard<std::mutex> l(mu_);
        fd = fd_;
        if (fd < 0 || !open_) {
            fd = -1;
            id = 0;
        } else {
            id = ++nextId_;
            pending_[id] = Pending{std::move(handler),
                                   std::chrono::steady_clock::now() +
                                       std::chrono::milliseconds(int64_t(timeout * 1000))};
        }
    }
    if (fd < 0) {
        handler(Reply{{}, {}, connectError()});
        return;
    }
    req["id"] = id;
    std::string text = req.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string frame = header(uint32_t(text.size()), uint32_t(binary.size())) + text;
    bool ok = true;
    {
        std::lock_guard<std::mutex> w(writeMu_);
        for (const std::string* part : {static_cast<const std::string*>(&frame), &binary}) {
            size_t off = 0;
            while (ok && off < part->size()) {
                ssize_t n = ::send(fd, part->data() + off, part->size() - off, MSG_NOSIGNAL);
                if (n > 0) off += size_t(n);
                else if (n < 0 && errno == EINTR) continue;
                else ok = false;
            }
        }
    }
    if (!ok) {
        // The reader will see the broken link; fail this one now.
        ReplyHandler h;
        {
            std::lock_guard<std::mutex> l(mu_);
            auto it = pending_.find(id);
            if (it != pending_.end()) {
                h = std::move(it->second.handler);
                pending_.erase(it);
            }
        }
        if (h) h(Reply{{}, {}, connectError()});
        ::shutdown(fd, SHUT_RDWR);
    }
}

Connection::Reply Connection::call(json req, const std::string& binary, double timeout) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    request(std::move(req), binary, timeout, [promise](Reply r) { promise->set_value(std::move(r)); });
    return future.get();
}

void Connection::dispatch(const std::string& jsonText, std::string binary) {
    json msg = json::parse(jsonText, nullptr, false);
    if (msg.is_discarded() || !msg.is_object()) return;
    if (msg.contains("ev")) {
        if (msg["ev"].is_string()) onEvent_(msg);
        return;
    }
    auto re = msg.find("re");
    if (re == msg.end() || !re->is_number_integer()) return;  // an answer to a frame we never sent
    ReplyHandler h;
    {
        std::lock_guard<std::mutex> l(mu_);
        auto it = pending_.find(re->get<int64_t>());
        if (it == pending_.end()) return;  // already timed out
        h = std::move(it->second.handler);
        pending_.erase(it);
    }
    Reply r;
    if (!msg.value("ok", false)) {
        const json& e = msg.contains("error") && msg["error"].is_object() ? msg["error"] : json::object();
        int code = e.contains("code") && e["code"].is_number_integer() ? e["code"].get<int>() : 500;
        std::string text = e.contains("text") && e["text"].is_string() ? e["text"].get<std::string>() : "error";
        r.error = Error{code, text};
    }
    r.body = std::move(msg);
    r.binary = std::move(binary);
    h(std::move(r));
}

void Connection::readLoop(int fd) {
    readerId_ = std::this_thread::get_id();
    std::string buf;
    char chunk[65536];
    bool broken = false;
    while (!closing_ && !broken) {
        pollfd p{fd, POLLIN, 0};
        int n = ::poll(&p, 1, 100);
        if (n > 0) {
            ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                if (got < 0 && errno == EINTR) continue;
                broken = true;
            } else {
                buf.append(chunk, size_t(got));
                while (buf.size() >= 8) {
                    uint32_t jl = be32(buf, 0), bl = be32(buf, 4);
                    if (jl == 0 || jl > kMaxJson || bl > kMaxBinary) {
                        broken = true;  // not our server
                        break;
                    }
                    size_t total = 8 + size_t(jl) + bl;
                    if (buf.size() < total) break;
                    std::string text = buf.substr(8, jl);
                    std::string bin = buf.substr(8 + jl, bl);
                    buf.erase(0, total);
                    dispatch(text, std::move(bin));
                }
            }
        }
        // Time-outs.
        std::vector<ReplyHandler> expired;
        {
            std::lock_guard<std::mutex> l(mu_);
            auto now = std::chrono::steady_clock::now();
            for (auto it = pending_.begin(); it != pending_.end();) {
                if (it->second.deadline <= now) {
                    expired.push_back(std::move(it->second.handler));
                    it = pending_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& h : expired) h(Reply{{}, {}, Error{kErrorTimeout, "连接服务器超时"}});
    }
    readerId_ = std::thread::id{};
    if (!closing_) {
        open_ = false;
        failAll(connectError());
        if (onClosed_) onClosed_();
    }
}

}  // namespace im
