#pragma once
// The client's session: registration, signing in and out, the link to the
// server and its reconnection, the session's settings (automatic sign-in, push
// options, the device token), and the requests every other part sends.
//
// Generations: each sign-in and sign-out starts a new generation; the link's
// events and the reconnection of an older one are dropped. A lost link is made
// again by the reconnection thread, with the credentials of the session it
// belonged to: reconnectDelay seconds after the loss, and twice as long for
// each attempt in a row (a link that failed, or fell again within
// reconnectDelayMax seconds), up to reconnectDelayMax. A server that drops
// every link is not asked again every few seconds for good.
//
// State under the client's lock (ClientImpl::mu); requests answer on the
// link's reader thread, call() blocks and must not run there.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/im/Client.h"
#include "platform/im/WireOps.h"

namespace im {
class Connection;
class LocalStore;
}  // namespace im

namespace im::detail {

class ClientImpl;

class Session {
public:
    using ReplyFn = std::function<void(const nlohmann::json& body, const std::string& binary, OptError)>;

    explicit Session(ClientImpl& d) : d_(d) {}
    // Starts the reconnection thread; shutdown() stops it and closes the link.
    void start();
    void shutdown();

    // Registration and settings.
    void loadSettings();
    void registerApp(const std::string& appKey, const std::string& pushCertName);
    std::string appKey() const;
    std::string pushCertName() const;
    bool isAutoLogin() const;
    void setAutoLogin(bool on);
    bool isAutoFetchContacts() const;
    void setAutoFetchContacts(bool on);
    void setNickName(const std::string& nick);
    PushOptions pushOptions() const;
    void updatePushOptions(const PushOptions& options, Client::Completion completion, kit::DispatchQueue* queue);
    void uploadLog(Client::Completion completion, kit::DispatchQueue* queue);
    void registerDeviceToken(const std::vector<uint8_t>& token);

    // Signing in and out.
    void signIn(const std::string& user, const std::string& password, Client::InfoCompletion completion,
                kit::DispatchQueue* queue);
    void signOut(Client::InfoCompletion completion, kit::DispatchQueue* queue);
    void registerAccount(const std::string& user, const std::string& password,
                         std::function<void(std::string, std::string, OptError)> completion,
                         kit::DispatchQueue* queue);
    // Ends the session here (signing out, or the server ended it): nothing reconnects.
    void endSession();
    std::optional<kit::Dictionary> signInInfo() const;
    std::string currentUsername() const;
    bool isSignedIn() const;
    bool isConnected() const;

    // For the other parts.
    std::shared_ptr<LocalStore> store() const;
    std::shared_ptr<Connection> connection() const;
    OptError requireSession() const;
    // The signed-in user with its store, read together; empty when signed out.
    std::pair<std::string, std::shared_ptr<LocalStore>> signedInUser() const;
    // Whether events of this generation still belong to the signed-in session.
    bool isCurrent(uint64_t generation) const;
    // Waits (bounded) until the session has an open link again; false when
    // it ends or no link comes back in time.
    bool awaitLink(const std::shared_ptr<Connection>& failed);
    // Sends one request; onReply runs once (on the reader thread, or at once
    // when there is no link). A reply the handler cannot read answers 500.
    void request(Op op, nlohmann::json fields, ReplyFn onReply);
    void request(Op op, nlohmann::json fields, const std::string& binary, ReplyFn onReply);
    // Blocks for the answer; refused on the link's own reader thread.
    std::pair<nlohmann::json, OptError> call(Op op, nlohmann::json fields, const std::string& binary = {},
                                             std::string* binaryOut = nullptr);

private:
    std::filesystem::path userDir(const std::string& user) const;
    void saveSettings();
    std::shared_ptr<Connection> makeConnection(uint64_t generation);
    // Also gives the count of push-option edits the request's nick name already reflects.
    nlohmann::json loginRequest(const std::string& user, const std::string& password, uint64_t& pushEdits) const;
    OptError connectAndSignIn(const std::string& user, const std::string& password, uint64_t generation,
                              bool reconnecting);
    struct Install {
        std::string user, password;
        uint64_t generation = 0;
        bool reconnecting = false;
        uint64_t pushEdits = 0;
    };
    OptError installSession(const Install& in, const std::shared_ptr<Connection>& conn);
    OptError openUserStore(const Install& in, std::optional<std::string>& recovery);
    void afterSignIn(uint64_t pushEdits);
    void fetchPushOptions(uint64_t pushEdits);
    void bindDevice(const std::string& token);
    void onConnectionLost(uint64_t generation);
    void reconnectLoop();
    // Told to the listeners only while the session `generation` is still signed in when they
    // hear it: news of a reconnection that arrives after its session ended is no longer true.
    void notifyWhileCurrent(uint64_t generation, std::function<void(ChatDelegate&)> fn);
    static void closeConnection(const std::shared_ptr<Connection>& conn);

    ClientImpl& d_;
    std::string appKey_, certName_;
    std::string user_, password_;
    std::string nickName_;
    bool signedIn_ = false;
    bool autoLogin_ = false;
    bool autoFetchContacts_ = false;
    uint64_t generation_ = 0;  // one per session; late answers of old ones are dropped
    std::shared_ptr<Connection> conn_;
    std::shared_ptr<LocalStore> store_;
    std::vector<uint8_t> deviceToken_;
    PushOptions push_;
    uint64_t pushEdits_ = 0;  // changes of push_ by the application
    // Reconnection.
    std::thread reconnector_;
    std::condition_variable reconnectCv_;
    std::condition_variable linkCv_;  // a link was installed or the session ended
    bool stopping_ = false;
    uint64_t reconnectGeneration_ = 0;  // the session that lost its link; 0 = none
    double nextReconnectWait_ = 0;      // seconds; 0: the first wait
    std::chrono::steady_clock::time_point linkSince_;  // when the current link was installed
};

}  // namespace im::detail
