#pragma once
// The messaging service's rules and stored state, without sockets: accounts,
// contacts and friend requests, block lists, groups with their rules, messages
// with attachment files, push options, and what waits for users who are not
// signed in. Every request field from a client is checked here; a bad one
// throws OpFailure and changes nothing.
//
// Not thread-safe: the server calls it under its own lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim::messaging {

class SqlDatabase;

// Codes on the wire. The sign-in and registration codes are the client
// library's own; the others follow HTTP's meaning.
enum ErrorCode : int {
    kBadRequest = 400,
    kNotSignedIn = 401,
    kForbidden = 403,
    kNotFound = 404,
    kConflict = 409,
    kTooLarge = 413,
    kServerError = 500,
    kWrongCredentials = 1005,
    kUserExists = 1007,
};

struct OpFailure {
    int code;
    std::string text;
};

// What a handled request causes besides its reply.
struct Effects {
    std::vector<std::pair<std::string, nlohmann::json>> events;  // (user, event) to deliver
    std::string signedInUser;                                    // set by "login"
    bool signedOut = false;                                      // set by "logout"
    std::vector<int64_t> acknowledged;                           // set by "message.ack"
};

class MessagingState {
public:
    explicit MessagingState(const std::filesystem::path& dataDir, std::function<int64_t()> clockMs = nullptr);
    ~MessagingState();

    // Handles one request of `user` (empty before sign-in). Returns the reply's
    // fields; binary data of the reply goes to outBinary. Throws OpFailure.
    nlohmann::json handle(const std::string& user, const std::string& op, const nlohmann::json& req,
                          const std::string& binary, std::string& outBinary, Effects& fx);

    // Keeps an event for a user who is not signed in. Messages need nothing:
    // they wait in the inbox from the start; the other events go to the
    // pending events; a few need no keeping.
    void keepForLater(const std::string& user, const nlohmann::json& event);
    // Everything waiting for a user who just signed in, in delivery order: the
    // friend requests still open, the kept events (taken out of the store),
    // then the inbox as one "offline" event. The inbox stays until the user's
    // client acknowledges its messages ("message.ack").
    std::vector<nlohmann::json> takePending(const std::string& user);
    // Removes messages from a user's inbox (the scripted users read at once).
    void acknowledge(const std::string& user, const std::vector<int64_t>& seqs);

    bool createAccount(const std::string& user, const std::string& password);
    bool removeAccount(const std::string& user);
    bool hasAccount(const std::string& user);
    // Test read-outs.
    size_t offlineCount(const std::string& user);
    size_t storedFileCount();
    // The logs the user uploaded, oldest first.
    std::vector<std::string> uploadedLogs(const std::string& user);

private:
    nlohmann::json groupJson(const std::string& gid, const std::string& forUser);
    std::vector<std::string> members(const std::string& gid);
    bool isMember(const std::string& gid, const std::string& user);
    void requireGroup(const std::string& gid);
    std::string owner(const std::string& gid);
    void notifyMembers(Effects& fx, const std::string& gid, const std::string& except);
    nlohmann::json contactsOf(const std::string& user);
    nlohmann::json sendMessage(const std::string& user, const nlohmann::json& req, Effects& fx);
    nlohmann::json handleGroup(const std::string& user, const std::string& op, const nlohmann::json& req,
                               Effects& fx);
    nlohmann::json handleContact(const std::string& user, const std::string& op, const nlohmann::json& req,
                                 Effects& fx);
    nlohmann::json pushOptions(const std::string& user);
    int64_t nowMs() const;

    std::filesystem::path dataDir_;
    std::function<int64_t()> clockMs_;
    std::unique_ptr<SqlDatabase> db_;
    int64_t lastStamp_ = 0;
};

}  // namespace sim::messaging
