#pragma once
// The library's link to the messaging server: framed JSON over TCP (8-byte
// header with the JSON and binary lengths, big-endian), requests matched to
// answers by id, events handed to a callback. One reader thread per open link
// runs the answer handlers and the event callback; each request's handler
// runs exactly once (answer, time-out or closed link). call() blocks its
// caller and must never run on the reader thread.
//
// Nothing from the wire is trusted: a frame that is not JSON, a reply without
// a boolean "ok", an event the event handler refuses (it returns false) or a
// length beyond the limits is a protocol error: it is logged, the link is
// dropped (the closed handler runs, so the client reconnects) and every
// waiting request fails. Handlers never see an exception from the reader.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/im/Error.h"

namespace im {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    struct Reply {
        nlohmann::json body;  // the answer's fields
        std::string binary;
        OptError error;
    };
    using ReplyHandler = std::function<void(Reply)>;
    // Returns false when the event is malformed (a protocol error).
    using EventHandler = std::function<bool(const nlohmann::json&)>;
    using ClosedHandler = std::function<void()>;
    using LogHandler = std::function<void(const std::string&)>;

    Connection(EventHandler onEvent, ClosedHandler onClosed, LogHandler onLog = nullptr);
    ~Connection();
    // Runs on the reader thread once the frames of one read are dispatched,
    // and before a reply is: what an event handler put off (to do the events
    // of a read together) is done before anything that came after it. Set
    // before open().
    void setOnFramesHandled(std::function<void()> handler) { onFramesHandled_ = std::move(handler); }

    // Connects (blocking, bounded by timeout seconds) and starts the reader. A
    // link held by a shared pointer lives at least until its reader returns.
    OptError open(const std::string& host, uint16_t port, double timeout);
    // Closes without calling the closed handler; pending requests fail.
    void close();
    bool isOpen() const { return open_.load(); }
    bool onReaderThread() const { return std::this_thread::get_id() == readerId_.load(); }

    void request(nlohmann::json req, const std::string& binary, double timeout, ReplyHandler handler);
    Reply call(nlohmann::json req, const std::string& binary, double timeout);

    // The reader's step without a socket: cuts the frames out of bytes as they
    // came from the server and dispatches them. False on a protocol error
    // (the link must then be dropped); the fuzzers feed it directly.
    bool receive(const char* data, size_t size);
    static constexpr uint32_t kMaxJson = 4u << 20;
    static constexpr uint32_t kMaxBinary = 64u << 20;

private:
    struct Pending {
        ReplyHandler handler;
        std::chrono::steady_clock::time_point deadline;
    };
    void readLoop(int fd);
    void failAll(const Error& e);
    bool dispatch(const std::string& jsonText, std::string binary);
    bool dispatchEvent(const nlohmann::json& msg);
    bool dispatchReply(nlohmann::json msg, std::string binary);
    ReplyHandler takePending(const nlohmann::json& re);
    static Error refusal(const nlohmann::json& msg);
    void protocolError(const std::string& what);
    void framesHandled();

    EventHandler onEvent_;
    ClosedHandler onClosed_;
    LogHandler onLog_;
    std::function<void()> onFramesHandled_;
    std::string inbox_;  // bytes read, not yet a whole frame (reader thread)
    std::mutex writeMu_;
    std::mutex mu_;
    int fd_ = -1;
    std::atomic<bool> open_{false};
    std::atomic<bool> closing_{false};
    std::atomic<std::thread::id> readerId_{};
    std::thread reader_;
    int64_t nextId_ = 0;
    std::map<int64_t, Pending> pending_;
};

}  // namespace im
