/*
 * Carries framed JSON requests and their answers over one TCP socket, with a reader thread per
 * link. request() files a handler in pending_ under a fresh id and writes the frame from the
 * calling thread; the reader collects bytes in inbox_, receive() cuts them into frames, and
 * dispatch() passes each to the event or the reply path. A handler is taken out of pending_ under
 * mu_ and run after the lock is released, so whoever removes it is the one that runs it. A false
 * result travels from the dispatch methods through receive() to readLoop(), which ends the link.
 * writeMu_ guards only the sending of frames.
 */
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

#include "platform/im/LibraryThread.h"
#include "platform/im/WireJson.h"

namespace im {

using json = nlohmann::json;

namespace {
// Packs two lengths big-endian, high byte first: header(300, 5) gives 00 00 01 2c 00 00 00 05.
std::string header(uint32_t a, uint32_t b) {
    std::string h(8, '\0');
    for (int i = 0; i < 4; ++i) {
        h[size_t(i)] = char((a >> (24 - 8 * i)) & 0xff);
        h[size_t(4 + i)] = char((b >> (24 - 8 * i)) & 0xff);
    }
    return h;
}
// The inverse of header() for one length; the caller guarantees four bytes from at. The uint8_t
// casts keep a byte of 0x80 or more from being sign-extended where char is signed.
uint32_t be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint32_t(uint8_t(s[at + 3]));
}
Error connectError() { return Error{kErrorConnectFailed, "连接服务器失败"}; }
}  // namespace

Connection::Connection(EventHandler onEvent, ClosedHandler onClosed, LogHandler onLog)
    : onEvent_(std::move(onEvent)), onClosed_(std::move(onClosed)), onLog_(std::move(onLog)) {}

// Only logs. The link goes down because the dispatch methods return false afterwards.
void Connection::protocolError(const std::string& what) {
    if (onLog_) onLog_("protocol error, dropping the link: " + what);
}

// When the reader's own reference is the last one, this runs on the reader thread, and close()
// then detaches instead of joining.
Connection::~Connection() { close(); }

// Ends any earlier link first, so one object can be opened again. host must be a dotted IPv4
// address: names are not resolved and give the connect error. nextId_ is not reset, so ids stay
// unique across links.
OptError Connection::open(const std::string& host, uint16_t port, double timeout) {
    close();
    // Non-blocking for the connect only, so that poll() below can bound the wait.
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
        // A timeout of 2.5 waits at most 2500 ms. n == 0 is the time-out; a negative n ends as a
        // connect error.
        pollfd p{fd, POLLOUT, 0};
        int n = ::poll(&p, 1, int(timeout * 1000));
        if (n == 0) {
            ::close(fd);
            return Error{kErrorTimeout, "连接服务器超时"};
        }
        // The socket turns writable on a failed connect too; SO_ERROR tells which it was.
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
    // close() above left closing_ true, and a reader started now would leave its loop at once.
    // Both flags must be set before the thread starts.
    closing_ = false;
    open_ = true;
    // The reader keeps the link alive until it returns: a handler may let go of
    // the last other reference, and the loop goes on after it.
    reader_ = std::thread([this, self = weak_from_this().lock(), fd] {
        detail::LibraryThread mark;
        readLoop(fd);
    });
    return std::nullopt;
}

// Harmless on a link that was never opened or is already closed. Waiting handlers run on the
// calling thread, through failAll().
void Connection::close() {
    closing_ = true;
    int fd;
    {
        std::lock_guard<std::mutex> l(mu_);
        fd = fd_;
    }
    // Wakes a reader waiting in poll() or recv(). The descriptor is closed only after the join, so
    // that its number cannot be reused while the reader still works with it.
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

// Swaps the whole map out under the lock and runs the handlers without it, since a handler may
// call request(), which takes mu_ again. One that throws does not keep the rest from running.
void Connection::failAll(const Error& e) {
    std::map<int64_t, Pending> gone;
    {
        std::lock_guard<std::mutex> l(mu_);
        gone.swap(pending_);
    }
    for (auto& [id, p] : gone) {
        try {
            p.handler(Reply{{}, {}, e});
        } catch (const std::exception& ex) {
            if (onLog_) onLog_(std::string("a reply handler failed: ") + ex.what());
        }
    }
}

// Can be called from several threads. With no open link, or when sending fails, the handler may
// run on the calling thread before this returns.
void Connection::request(json req, const std::string& binary, double timeout, ReplyHandler handler) {
    int64_t id;
    int fd;
    {
        std::lock_guard<std::mutex> l(mu_);
        fd = fd_;
        // Tested under mu_: open_ goes false before failAll() takes the map, so a request is
        // either in that map or refused here, and none is left waiting without a reader.
        if (fd < 0 || !open_) {
            fd = -1;
            id = 0;
        } else {
            id = ++nextId_;
            // Filed before sending, as the answer can arrive before send() returns. The deadline
            // therefore also covers the wait for writeMu_ and the sending.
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
    // Invalid UTF-8 is replaced instead of throwing, which would leave the handler filed for a
    // request never sent.
    std::string text = req.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string frame = header(uint32_t(text.size()), uint32_t(binary.size())) + text;
    bool ok = true;
    {
        // Held for the whole frame, or two threads' bytes would mix. It is not mu_, so a slow send
        // does not hold up the reader's matching of replies.
        std::lock_guard<std::mutex> w(writeMu_);
        for (const std::string* part : {static_cast<const std::string*>(&frame), &binary}) {
            size_t off = 0;
            while (ok && off < part->size()) {
                // May take only part of the data, hence the offset. MSG_NOSIGNAL turns a broken
                // link into an error instead of SIGPIPE; a send that runs into the 30-second limit
                // also ends here as a failure.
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
            // The reader may already have taken the handler for a time-out or a closed link; then
            // it must not run again. The shutdown follows either way, because a half-sent frame
            // leaves the stream out of step.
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
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    request(std::move(req), binary, timeout, [promise](Reply r) { promise->set_value(std::move(r)); });
    return future.get();
}

bool Connection::dispatch(const std::string& jsonText, std::string binary) {
    json msg = json::parse(jsonText, nullptr, false);
    if (msg.is_discarded() || !msg.is_object()) {
        protocolError("a frame that is not a JSON object");
        return false;
    }
    if (!wire::depthWithin(msg, wire::kMaxFrameDepth)) {
        protocolError("a frame nested too deeply");
        return false;
    }
    if (msg.contains("ev")) return dispatchEvent(msg);
    // For an event, an event and a reply in one read, the put-off work runs here before the
    // reply's handler, and once more at the end of receive().
    framesHandled();
    return dispatchReply(std::move(msg), std::move(binary));
}

bool Connection::dispatchEvent(const json& msg) {
    bool wellFormed = false;
    try {
        // The caller has checked that "ev" exists, which indexing a const object requires. Without
        // an event handler, every event counts as malformed.
        wellFormed = msg["ev"].is_string() && onEvent_ && onEvent_(msg);
    } catch (const std::exception& e) {
        protocolError(std::string("an event handler failed: ") + e.what());
        return false;
    }
    if (!wellFormed) protocolError("a malformed event");
    return wellFormed;
}

// Gives an empty handler when no request waits under that id, as after a time-out. Ids start at 1,
// so zero and negative numbers match nothing.
Connection::ReplyHandler Connection::takePending(const json& re) {
    std::lock_guard<std::mutex> l(mu_);
    // Parsed non-negative numbers are unsigned; ids beyond int64 match nothing.
    int64_t id = re.is_number_unsigned() ? (re.get<uint64_t>() > uint64_t(INT64_MAX) ? -1 : int64_t(re.get<uint64_t>()))
                                         : re.get<int64_t>();
    ReplyHandler h;
    auto it = pending_.find(id);
    if (it != pending_.end()) {
        h = std::move(it->second.handler);
        pending_.erase(it);
    }
    return h;
}

// The server's refusal: its code (500 when it gave none that fits) and its text.
Error Connection::refusal(const json& msg) {
    const json& e = msg.contains("error") && msg["error"].is_object() ? msg["error"] : json::object();
    // 404 is kept; 5000000000, "404" and 404.0 all become 500.
    int code = e.contains("code") && e["code"].is_number_integer() && e["code"].get<int64_t>() >= INT32_MIN &&
                       e["code"].get<int64_t>() <= INT32_MAX
                   ? int(e["code"].get<int64_t>())
                   : 500;
    std::string text = e.contains("text") && e["text"].is_string() ? e["text"].get<std::string>() : "error";
    return Error{code, text};
}

bool Connection::dispatchReply(json msg, std::string binary) {
    auto re = msg.find("re");
    if (re == msg.end() || !re->is_number_integer()) {
        // The server answers a frame it could not read with "re": null; the
        // request it belonged to times out. Anything else is not our server.
        if (re != msg.end() && re->is_null()) return true;
        protocolError("a reply without a request id");
        return false;
    }
    auto ok = msg.find("ok");
    bool wellFormed = ok != msg.end() && ok->is_boolean();
    // Taken before the reply is judged, so a malformed one still fails its request at once instead
    // of leaving it to time out.
    ReplyHandler h = takePending(*re);
    Reply r;
    if (!wellFormed) {
        protocolError("a reply without a boolean 'ok'");
        r.error = Error{500, "服务器应答无效"};
    } else if (!ok->get<bool>()) {
        r.error = refusal(msg);
    }
    if (!h) return wellFormed;  // already timed out
    if (wellFormed) {
        // A refused request gets its body as well as the error. The iterators re and ok point into
        // msg and are not to be used after this move.
        r.body = std::move(msg);
        r.binary = std::move(binary);
    }
    try {
        h(std::move(r));
    } catch (const std::exception& e) {
        protocolError(std::string("a reply handler failed: ") + e.what());
        return false;
    }
    return wellFormed;
}

// Bytes may end anywhere in a frame; the rest stays in inbox_ for the next call. With lengths 20
// and 0, a frame takes 28 bytes, so 30 bytes yield one frame and leave 2.
bool Connection::receive(const char* data, size_t size) {
    inbox_.append(data, size);
    size_t at = 0;
    bool ok = true;
    while (ok && inbox_.size() - at >= 8) {
        uint32_t jl = be32(inbox_, at), bl = be32(inbox_, at + 4);
        // Checked from the header alone, before any body is awaited, which bounds a frame to 8 + 4
        // MiB + 64 MiB. Both limits are inclusive; the JSON part may not be empty.
        if (jl == 0 || jl > kMaxJson || bl > kMaxBinary) {
            protocolError("a frame length beyond the limits");
            ok = false;
            break;
        }
        size_t total = 8 + size_t(jl) + bl;
        if (inbox_.size() - at < total) break;
        std::string text = inbox_.substr(at + 8, jl);
        std::string bin = inbox_.substr(at + 8 + jl, bl);
        at += total;
        ok = dispatch(text, std::move(bin));
    }
    // Removed once per call, not per frame, to avoid shifting the remaining bytes each time.
    inbox_.erase(0, at);
    if (!ok) inbox_.clear();
    // Also reached after a protocol error, so events accepted earlier in the read are still
    // finished.
    framesHandled();
    return ok;
}

// Also called when a read completed no frame, so the handler must cope with having nothing to do.
void Connection::framesHandled() {
    if (!onFramesHandled_) return;
    try {
        onFramesHandled_();
    } catch (const std::exception& e) {
        protocolError(std::string("the frames' handler failed: ") + e.what());
    }
}

void Connection::readLoop(int fd) {
    readerId_ = std::this_thread::get_id();
    // Drops a partial frame left by an earlier link, which would misalign this one.
    inbox_.clear();
    // Up to a megabyte a read: the events of one read are stored in one
    // commit, so a link that fell behind catches up in fewer, larger commits.
    std::vector<char> chunk(size_t(1) << 20);
    bool broken = false;
    while (!closing_ && !broken) {
        pollfd p{fd, POLLIN, 0};
        // The 100 ms limit is how often an idle link looks at deadlines and closing_, so a
        // time-out can come about that much late.
        int n = ::poll(&p, 1, 100);
        if (n > 0) {
            ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
            // Zero means the peer has closed or the socket was shut down.
            if (got <= 0) {
                if (got < 0 && errno == EINTR) continue;
                broken = true;
            } else if (!receive(chunk.data(), size_t(got))) {
                broken = true;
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
        for (auto& h : expired) {
            try {
                h(Reply{{}, {}, Error{kErrorTimeout, "连接服务器超时"}});
            } catch (const std::exception& e) {
                protocolError(std::string("a reply handler failed: ") + e.what());
            }
        }
    }
    readerId_ = std::thread::id{};
    // When close() ended the loop, it fails the requests itself and the closed handler stays
    // silent. Otherwise open_ goes false first, so a handler that sends again is refused at once.
    // The descriptor stays open until close().
    if (!closing_) {
        open_ = false;
        failAll(connectError());
        if (onClosed_) onClosed_();
    }
}

}  // namespace im
