#pragma once
// The messaging service's rules and stored state, without sockets: accounts,
// contacts and friend requests, block lists, groups with their rules, messages
// with attachment files, push options, and what waits for users who are not
// signed in. A request goes to its op's handler (MessagingOps.h) once the op
// table's checks pass; every field from a client is checked there, and a bad
// one throws OpFailure and changes nothing.
//
// Not thread-safe: the server calls it under its own lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/messaging/MessagingEvents.h"
#include "sim/messaging/RequestFields.h"

namespace sim::messaging {

class MessagingStore;
class Ops;

class MessagingState {
public:
    explicit MessagingState(const std::filesystem::path& dataDir, std::function<int64_t()> clockMs = nullptr);
    ~MessagingState();

    // Handles one request of `user` (empty before sign-in). Returns the reply's
    // fields; binary data of the reply goes to outBinary. Throws OpFailure.
    nlohmann::json handle(const std::string& user, const std::string& op, const nlohmann::json& req,
                          const std::string& binary, std::string& outBinary, Effects& fx);

    // Runs fn in one transaction: the requests handled in it are stored
    // together when it returns, each one still all or nothing. Throws
    // (SqlError) when they could not be stored; then none of them is.
    void batch(const std::function<void()>& fn);

    // Keeps an event for a user who is not signed in. Messages need nothing:
    // they wait in the inbox from the start; the other events go to the
    // pending events; a few need no keeping.
    void keepForLater(const std::string& user, const nlohmann::json& event);
    // Everything waiting for a user who just signed in, in delivery order: the
    // friend requests still open, the kept events (taken out of the store),
    // then the inbox as "offline" events. The inbox stays until the user's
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
    std::unique_ptr<MessagingStore> store_;
    std::unique_ptr<Ops> ops_;
};

}  // namespace sim::messaging
