#pragma once
// The library's link to the messaging server: framed JSON over TCP (8-byte
// header with the JSON and binary lengths, big-endian), requests matched to
// answers by id, events handed to a callback. One reader thread per open link
// runs the answer handlers and the event callback; each request's handler
// runs exactly once (answer, time-out or closed link). call() blocks its
// caller and must never run on the reader thread.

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

class Connection {
public:
    struct Reply {
        nlohmann::json body;  // the answer's fields
        std::string binary;
        OptError error;
    };
    using ReplyHandler = std::function<void(Reply)>;
    using EventHandler = std::function<void(const nlohmann::json&)>;
    using ClosedHandler = std::function<void()>;

    Connection(EventHandler onEvent, ClosedHandler onClosed);
    ~Connection();

    // Connects (blocking, bounded by timeout seconds) and starts the reader.
    OptError open(const std::string& host, uint16_t port, double timeout);
    // Closes without calling the closed handler; pending requests fail.
    void close();
    bool isOpen() const { return open_.load(); }
    bool onReaderThread() const { return std::this_thread::get_id() == readerId_.load(); }

    void request(nlohmann::json req, const std::string& binary, double timeout, ReplyHandler handler);
    Reply call(nlohmann::json req, const std::string& binary, double timeout);

private:
    struct Pending {
        ReplyHandler handler;
        std::chrono::steady_clock::time_point deadline;
    };
    void readLoop(int fd);
    void failAll(const Error& e);
    void dispatch(const std::string& jsonText, std::string binary);

    EventHandler onEvent_;
    ClosedHandler onClosed_;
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
