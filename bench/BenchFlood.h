#pragma once
// What the benchmarks that flood a chat share: "bob" sending texts to "alice"
// on a link of his own, as fast as the server takes them, and a count of the
// rows of bob's chat in alice's store, read on a connection of its own.
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/im/Connection.h"
#include "platform/im/WireOps.h"

namespace bench {

// Bob's side: signs in on a link of his own and sends `count` messages (message(i) for the
// i-th), at most 256 unanswered. A failure to connect or sign in is told by error().
class FloodSender {
public:
    FloodSender(uint16_t port, int count, std::function<nlohmann::json(int)> message)
        : count_(count), message_(std::move(message)) {
        if (auto e = link_.open("127.0.0.1", port, 10)) {
            error_ = "bob cannot connect: " + e->description;
            return;
        }
        auto r = link_.call(im::wireRequest(im::Op::Login, {{"user", "bob"}, {"password", "pw"}, {"appKey", "bench#vyr"}}),
                            {}, 10);
        if (r.error) {
            error_ = "bob cannot sign in: " + r.error->description;
            return;
        }
        thread_ = std::thread([this] { run(); });
    }
    ~FloodSender() {
        stop_ = true;
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        link_.close();
    }
    const std::string& error() const { return error_; }
    int refused() const { return refused_.load(); }
    // Sends the server answered (taken or refused).
    int answered() const { return answered_.load(); }

private:
    void run() {
        for (int i = 0; i < count_ && !stop_; ++i) {
            {
                std::unique_lock<std::mutex> l(mu_);
                cv_.wait(l, [&] { return inFlight_ < 256 || stop_; });
                ++inFlight_;
            }
            link_.request(im::wireRequest(im::Op::MessageSend, {{"message", message_(i)}}), {}, 60,
                          [this](im::Connection::Reply r) {
                              if (r.error) ++refused_;
                              ++answered_;
                              std::lock_guard<std::mutex> l(mu_);
                              --inFlight_;
                              cv_.notify_all();
                          });
        }
    }

    im::Connection link_{[](const nlohmann::json&) { return true; }, [] {}};
    const int count_;
    std::function<nlohmann::json(int)> message_;
    std::string error_;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    int inFlight_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> refused_{0};
    std::atomic<int> answered_{0};
};

// The rows of bob's chat in alice's store; count() is -1 when the store cannot be read.
class StoreCount {
public:
    explicit StoreCount(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
        sqlite3_busy_timeout(db_, 1000);
    }
    ~StoreCount() { sqlite3_close(db_); }
    int count() {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM messages WHERE chatter='bob'", -1, &st, nullptr) != SQLITE_OK)
            return -1;
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace bench
