#pragma once
// The loopback messaging server: framed JSON over TCP (see WireFrame.h), one
// thread polling every connection, the rules and state of MessagingState
// behind one lock. The shared loopback listener accepts; its sockets are
// handed to the polling thread rather than given threads of their own, since
// a request of one session writes to others. A second sign-in of an account ends the first session with
// a "kicked" event; events for users who are not signed in are kept and
// delivered at their next sign-in.
//
// Scripted users live inside the server (no socket): they accept friend
// requests and group invitations and answer one-to-one messages, so the demo
// and the tests have somebody to talk to.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/common/LoopbackListener.h"

namespace sim::messaging {

class MessagingState;
struct Effects;

struct ScriptedUserOptions {
    std::string user;
    std::string password;
    bool acceptFriendRequests = true;
    bool acceptGroupInvitations = true;
    // The answer to a one-to-one message (sender, the message as on the wire);
    // nothing = no answer. Unset: "收到：<text>" for texts, "收到<kind>" otherwise.
    std::function<std::optional<std::string>(const std::string& from, const nlohmann::json& message)> reply;
};

class MessagingServer {
public:
    struct Options {
        std::filesystem::path dataDir;
        uint16_t port = 0;  // 0 = any free port
        // Milliseconds since 1970 for the messages' time stamps; the system clock when empty
        // (a pinned clock makes pictures of the chats come out the same every day).
        std::function<int64_t()> clockMs = nullptr;
    };

    explicit MessagingServer(Options options);
    ~MessagingServer();
    MessagingServer(const MessagingServer&) = delete;
    MessagingServer& operator=(const MessagingServer&) = delete;

    // Listens on 127.0.0.1 and starts the polling thread. Throws std::runtime_error.
    void start();
    // Closes every connection and the listening socket; state stays on disk.
    void stop();
    // The service out of reach for a while: refusing drops every open link unanswered
    // and refuses new ones (the port stays this server's) until refusing ends; accounts,
    // messages and state stay. Call from the thread that starts and stops the server.
    void setRefuse(bool refuse);
    // The answers to one op held back, so a client waits at a known point of an
    // exchange: its request is handled and stored, the answer not yet sent.
    // releaseAnswers sends what was held, in order, to the links still open, and
    // answers at once again.
    void holdAnswers(const std::string& op);
    void releaseAnswers();
    uint16_t port() const { return listener_.port(); }

    // Accounts (the demo seeds the names the platform hands out).
    bool createAccount(const std::string& user, const std::string& password);
    // Ends the account's session with a "removed" event and deletes its data.
    bool removeAccount(const std::string& user);
    bool hasAccount(const std::string& user);
    void addScriptedUser(ScriptedUserOptions options);

    // Test read-outs.
    size_t connectionCount() const;
    bool isSignedIn(const std::string& user) const;
    size_t offlineCount(const std::string& user);
    size_t storedFileCount();
    std::vector<std::string> uploadedLogs(const std::string& user);
    size_t framesHandled() const { return framesHandled_.load(); }

private:
    struct Session;
    void adopt(int fd);
    void closeWakePipe();
    void loop();
    void readRound(const std::vector<Session*>& readable);
    void readFrom(Session& s);
    void writeTo(Session& s);
    void handleFrame(Session& s, const std::string& jsonText, const std::string& binary);
    void sendTo(Session& s, const nlohmann::json& msg, const std::string& binary = {});
    void sendError(Session& s, const nlohmann::json& re, int code, const std::string& text);
    void apply(Session* s, Effects& fx);
    void deliver(const std::string& user, const nlohmann::json& event);
    void signIn(Session& s, const std::string& user);
    void botEvent(Session& bot, const nlohmann::json& event);
    void runDeferred();
    Session* sessionOf(const std::string& user) const;
    void wake();

    Options options_;
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> framesHandled_{0};

    mutable std::mutex mu_;
    std::unique_ptr<MessagingState> state_;
    std::vector<std::unique_ptr<Session>> sessions_;
    std::map<std::string, ScriptedUserOptions> bots_;
    std::deque<std::function<void()>> deferred_;
    bool refusing_ = false;
    std::string heldOp_;
    struct HeldAnswer {
        uint64_t session;
        nlohmann::json reply;
        std::string binary;
    };
    std::vector<HeldAnswer> heldAnswers_;
    uint64_t sessionSerial_ = 0;
    uint64_t round_ = 0;  // read rounds, each stored in one transaction
    LoopbackListener listener_;  // last: it hands sockets to the members above
};

}  // namespace sim::messaging
