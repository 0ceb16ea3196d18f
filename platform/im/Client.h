#pragma once
// The messaging library's main object. The application uses one process-wide
// client (shared()); tests make several, each with its own home folder.
//
// Threads: asynchronous operations answer exactly once, posted to the main
// queue (or the delegate's queue), never inline. Synchronous operations may be
// called from any thread: the client's state has its own lock and no
// synchronous call waits for the main thread. Blocking operations (those that
// ask the server) must not be called from inside the library's own answers.
//
// Files: <home>/users/<user>/store.sqlite and <home>/users/<user>/files/...;
// folder and file names are made by the library and never leave the home.
//
// Groups: invitees (at creation or added later) become members when they
// accept the invitation; the service's default size is 200 members.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Declarations only: json.hpp is heavy and every screen that talks to the client includes this header.
#include <nlohmann/json_fwd.hpp>

#include "platform/im/AudioDevice.h"
#include "platform/im/ClientDelegate.h"
#include "platform/im/Contact.h"
#include "platform/im/Conversation.h"
#include "platform/im/Error.h"
#include "platform/im/Group.h"
#include "platform/im/Message.h"
#include "platform/im/PushOptions.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/Value.h"

namespace im {

class Connection;
class LocalStore;

class Client : public std::enable_shared_from_this<Client> {
public:
    struct Options {
        std::filesystem::path home;  // the library's folder
        std::string host = "127.0.0.1";
        uint16_t port = 5230;
        double requestTimeout = 10;   // seconds
        double reconnectDelay = 2;    // seconds between reconnection attempts
        // Milliseconds since 1970 for the messages sent from here; empty: the system clock.
        std::function<int64_t()> clock;
    };

    using Completion = std::function<void(OptError)>;
    using InfoCompletion = std::function<void(std::optional<kit::Dictionary>, OptError)>;
    using MessageCompletion = std::function<void(MessagePtr, OptError)>;
    using GroupCompletion = std::function<void(GroupPtr, OptError)>;
    using GroupsCompletion = std::function<void(std::vector<GroupPtr>, OptError)>;
    using LeaveCompletion = std::function<void(GroupPtr, GroupLeaveReason, OptError)>;

    static std::shared_ptr<Client> create(Options options);
    // The process-wide client; configureShared (before the first use) sets its
    // options, else environmentOptions() gives them. The library does not know
    // the application's home: an application that lets the user choose it
    // (--home) configures the library's folder inside it.
    static std::shared_ptr<Client> shared();
    static void configureShared(Options options);
    // Host and port from VYR_IM_HOST / VYR_IM_PORT; the folder is
    // $VYR_HOME/im, else ~/.local/share/vyr-client/im.
    static Options environmentOptions();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // ---- delegates -----------------------------------------------------------
    // Held weakly; adding twice registers once. queue == nullptr: main queue.
    void addDelegate(const std::shared_ptr<ChatDelegate>& delegate, kit::DispatchQueue* queue = nullptr);
    void removeDelegate(const ChatDelegate* delegate);
    void addDeviceDelegate(const std::shared_ptr<DeviceDelegate>& delegate, kit::DispatchQueue* queue = nullptr);
    void removeDeviceDelegate(const DeviceDelegate* delegate);

    // ---- session -------------------------------------------------------------
    void registerApp(const std::string& appKey, const std::string& pushCertName);
    std::string appKey() const;
    std::string pushCertName() const;
    void signIn(const std::string& user, const std::string& password, InfoCompletion completion,
                kit::DispatchQueue* queue = nullptr);
    void signOut(InfoCompletion completion, kit::DispatchQueue* queue = nullptr);
    void registerAccount(const std::string& user, const std::string& password,
                         std::function<void(std::string, std::string, OptError)> completion,
                         kit::DispatchQueue* queue = nullptr);
    // {"username": ...} while signed in; nothing when signed out.
    std::optional<kit::Dictionary> signInInfo() const;
    std::string currentUsername() const;
    bool isSignedIn() const;
    bool isConnected() const;
    bool isAutoLogin() const;
    void setAutoLogin(bool on);
    bool isAutoFetchContacts() const;
    void setAutoFetchContacts(bool on);
    void setNickName(const std::string& nick);
    PushOptions pushOptions() const;
    void updatePushOptions(const PushOptions& options, Completion completion = nullptr,
                           kit::DispatchQueue* queue = nullptr);
    std::string version() const;
    void uploadLog(Completion completion, kit::DispatchQueue* queue = nullptr);
    std::vector<std::string> ignoredGroupIds() const;

    // Application events handed over by the application delegate.
    void registerDeviceToken(const std::vector<uint8_t>& token);
    void deviceTokenRegistrationFailed(const Error& error);
    void applicationWillResignActive() {}
    void applicationDidEnterBackground();
    void applicationWillEnterForeground() { background_ = false; }
    void applicationDidBecomeActive() { background_ = false; }
    void applicationWillTerminate() {}
    void receivedRemoteNotification(const kit::Dictionary&) {}
    void receivedLocalNotification(const kit::Dictionary&) {}
    bool isInBackground() const { return background_.load(); }
    // New-message feedback: counted; the sound also goes to the device the
    // application installs (a desktop has no vibration: it is logged).
    void playNewMessageSound();
    void playVibration();
    static void setSoundDevice(std::function<void()> playNewMessageSound);
    int newMessageSoundCount() const { return soundCount_.load(); }
    int vibrationCount() const { return vibrationCount_.load(); }

    // ---- contacts ------------------------------------------------------------
    std::vector<Contact> contacts() const;
    // The local list is updated before the completion runs.
    void fetchContacts(std::function<void(std::vector<Contact>, OptError)> completion,
                       kit::DispatchQueue* queue = nullptr);
    OptError sendFriendRequest(const std::string& user, const std::string& message);
    OptError acceptFriendRequest(const std::string& user);
    OptError rejectFriendRequest(const std::string& user, const std::string& reason);
    OptError removeContact(const std::string& user, bool removeFromServer);
    std::vector<std::string> blockedUsers() const;
    OptError blockUser(const std::string& user, int relationship = 0);
    OptError unblockUser(const std::string& user);

    // ---- conversations and messages -------------------------------------------
    std::vector<ConversationPtr> conversations() const;
    ConversationPtr conversation(const std::string& chatter, bool isGroup);
    bool removeConversation(const std::string& chatter, bool deleteMessages);
    int unreadMessagesCount() const;
    // Returns the record at once (delivering); one messageSent event follows.
    MessagePtr sendMessage(const MessagePtr& message);
    MessagePtr resendMessage(const MessagePtr& message);
    bool updateMessage(const MessagePtr& message);  // stores ext and flags
    void fetchAttachment(const MessagePtr& message, MessageCompletion completion, kit::DispatchQueue* queue = nullptr);
    void fetchThumbnail(const MessagePtr& message, MessageCompletion completion, kit::DispatchQueue* queue = nullptr);

    // ---- groups ----------------------------------------------------------------
    std::vector<GroupPtr> groups() const;  // the user's groups as held locally
    void fetchMyGroups(GroupsCompletion completion, kit::DispatchQueue* queue = nullptr);
    void fetchPublicGroups(GroupsCompletion completion, kit::DispatchQueue* queue = nullptr);
    void fetchGroupInfo(const std::string& groupId, GroupCompletion completion, kit::DispatchQueue* queue = nullptr);
    void createGroup(const std::string& subject, const std::string& description,
                     const std::vector<std::string>& invitees, const std::string& welcomeMessage,
                     GroupStyleSetting setting, GroupCompletion completion, kit::DispatchQueue* queue = nullptr);
    void joinPublicGroup(const std::string& groupId, GroupCompletion completion, kit::DispatchQueue* queue = nullptr);
    void applyJoinPublicGroup(const std::string& groupId, const std::string& groupName, const std::string& message,
                              GroupCompletion completion, kit::DispatchQueue* queue = nullptr);
    OptError acceptJoinApplication(const std::string& groupId, const std::string& applicant,
                                   const std::string& groupSubject);
    OptError rejectJoinApplication(const std::string& groupId, const std::string& applicant,
                                   const std::string& groupSubject, const std::string& reason);
    std::pair<GroupPtr, OptError> acceptInvitation(const std::string& groupId);
    OptError rejectInvitation(const std::string& groupId, const std::string& inviter, const std::string& reason);
    // Invites the users (they join when they accept); blocks the caller.
    std::pair<GroupPtr, OptError> addOccupants(const std::vector<std::string>& users, const std::string& groupId,
                                               const std::string& welcomeMessage);
    void removeOccupants(const std::vector<std::string>& users, const std::string& groupId,
                         GroupCompletion completion, kit::DispatchQueue* queue = nullptr);
    void leaveGroup(const std::string& groupId, LeaveCompletion completion, kit::DispatchQueue* queue = nullptr);
    void dissolveGroup(const std::string& groupId, LeaveCompletion completion, kit::DispatchQueue* queue = nullptr);
    void blockGroup(const std::string& groupId, GroupCompletion completion, kit::DispatchQueue* queue = nullptr);
    void unblockGroup(const std::string& groupId, GroupCompletion completion, kit::DispatchQueue* queue = nullptr);
    void ignoreGroupPushNotification(const std::string& groupId, bool ignore,
                                     std::function<void(std::vector<std::string>, OptError)> completion,
                                     kit::DispatchQueue* queue = nullptr);

    // ---- audio -------------------------------------------------------------------
    // The recorder's and the player's streams: the process's devices unless
    // given here (a generated source, a recording sink).
    void setRecordingSource(AudioSource source);
    void setAudioCapture(std::shared_ptr<kit::AudioCapture> capture);
    void setAudioPlayback(std::shared_ptr<kit::AudioPlayback> playback);
    OptError startRecording();
    void cancelRecording();
    void stopRecording(std::function<void(VoicePtr, OptError)> completion);
    double recorderLevel();
    bool isRecording() const;
    // Ends the recording as the system would (a call comes in): the device
    // delegates hear "recording interrupted".
    void interruptRecording();
    // Plays a voice; a voice not yet downloaded is fetched first.
    void playAudio(const VoicePtr& voice, Completion completion);
    void stopPlayingAudio();
    bool isPlayingAudio() const;
    void enableProximitySensor();
    void disableProximitySensor();
    bool isProximitySensorEnabled() const;
    // What the sensor reports (tests and the demo); heard while enabled.
    void setProximityState(bool isCloseToUser);
    void switchAudioOutput(int device);
    int audioOutputDevice() const;

    const Options& options() const { return options_; }

private:
    friend class Conversation;
    explicit Client(Options options);
    // The one live object of a conversation, made when none is alive; the store is not touched.
    ConversationPtr liveConversation(const std::string& chatter, bool isGroup);

    struct Delegate {
        std::weak_ptr<ChatDelegate> chat;
        const ChatDelegate* chatKey = nullptr;
        std::weak_ptr<DeviceDelegate> device;
        const DeviceDelegate* deviceKey = nullptr;
        kit::DispatchQueue* queue = nullptr;
    };

    // Posting.
    static void answer(kit::DispatchQueue* queue, std::function<void()> fn);
    void notify(std::function<void(ChatDelegate&)> fn);
    void notifyDevice(std::function<void(DeviceDelegate&)> fn);
    template <class D>
    void addListener(const std::shared_ptr<D>& delegate, kit::DispatchQueue* queue, std::weak_ptr<D> Delegate::*ptr,
                     const D* Delegate::*key);
    template <class D>
    void notifyListeners(std::function<void(D&)> fn, std::weak_ptr<D> Delegate::*ptr, const D* Delegate::*key);

    // Session internals.
    std::shared_ptr<LocalStore> store() const;
    std::shared_ptr<Connection> connection() const;
    OptError requireSession() const;
    // Also gives the count of push-option edits the request's nick name already reflects.
    nlohmann::json loginRequest(const std::string& user, const std::string& password, uint64_t& pushEdits) const;
    void endSession();
    static void closeConnection(const std::shared_ptr<Connection>& conn);
    void afterSignIn(uint64_t pushEdits);
    // False when the event is malformed: the link is then dropped.
    bool onEvent(uint64_t generation, const nlohmann::json& ev);
    OptError installSession(const std::string& user, const std::string& password, uint64_t generation,
                            const std::shared_ptr<Connection>& conn, bool reconnecting, uint64_t pushEdits);
    void onConnectionLost(uint64_t generation);
    void reconnectLoop();
    OptError connectAndSignIn(const std::string& user, const std::string& password, uint64_t generation,
                              bool reconnecting);
    void saveSettings();
    void log(const std::string& line);
    // Runs a write to the local store; what it throws (a full disk, a failing
    // file) is logged and returned as the reason instead of reaching the caller.
    std::optional<std::string> storeQuietly(const std::function<void()>& write);
    void loadSettings();
    std::filesystem::path userDir(const std::string& user) const;

    // Requests.
    using ReplyFn = std::function<void(const nlohmann::json& body, const std::string& binary, OptError)>;
    void request(nlohmann::json req, const std::string& binary, ReplyFn onReply);
    std::pair<nlohmann::json, OptError> call(nlohmann::json req, const std::string& binary = {},
                                             std::string* binaryOut = nullptr);

    // Messages.
    MessagePtr canonical(const MessagePtr& m);
    MessagePtr fromWire(const nlohmann::json& wire, const std::string& me);
    nlohmann::json toWire(const Message& m) const;
    OptError prepareAttachments(const MessagePtr& m);
    void deliver(const MessagePtr& m);
    // Uploads the attachments the server lacks, then sends; blocks (send queue).
    OptError sendOnce(Message& message);
    // Waits (bounded) until the session has an open link again; false when
    // it ends or no link comes back in time.
    bool awaitLink(const std::shared_ptr<Connection>& failed);
    void receiveMessages(const std::vector<nlohmann::json>& wire, bool offline);
    void autoDownload(const MessagePtr& m);
    OptError download(const MessagePtr& m, bool thumbnail);
    std::vector<MessagePtr> loadMessages(const std::string& chatter, bool isGroup, int count, int64_t beforeMs);
    MessagePtr latestMessage(const std::string& chatter, bool isGroup);
    int unreadCount(const std::string& chatter, bool isGroup) const;
    bool markAllRead(const std::string& chatter, bool isGroup);
    bool removeMessage(const std::string& chatter, bool isGroup, const std::string& id);
    bool removeAllMessages(const std::string& chatter, bool isGroup);

    // Groups.
    GroupPtr groupFromJson(const nlohmann::json& g);
    void storeMyGroups(const nlohmann::json& list);
    void storeGroup(const nlohmann::json& g, bool mine);
    void forgetGroup(const std::string& id);
    void groupCall(const std::string& op, nlohmann::json req, GroupCompletion completion, kit::DispatchQueue* queue,
                   std::function<void(const nlohmann::json&)> after = nullptr);
    void leaveCall(const std::string& op, const std::string& groupId, GroupLeaveReason reason,
                   LeaveCompletion completion, kit::DispatchQueue* queue);

    Options options_;
    mutable std::mutex mu_;
    std::vector<Delegate> delegates_;
    // Session (mu_).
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
    std::map<std::string, std::weak_ptr<Message>> liveMessages_;
    std::map<std::string, std::weak_ptr<Group>> liveGroups_;
    std::map<std::pair<std::string, bool>, std::weak_ptr<Conversation>> liveConversations_;
    // Reconnection.
    std::thread reconnector_;
    std::condition_variable reconnectCv_;
    std::condition_variable linkCv_;  // a link was installed or the session ended
    bool stopping_ = false;
    uint64_t reconnectGeneration_ = 0;  // the session that lost its link; 0 = none
    std::vector<std::string> log_;
    // Work off the caller's thread: sending and downloading.
    std::shared_ptr<kit::DispatchQueue> sendQueue_;
    std::shared_ptr<kit::DispatchQueue> downloadQueue_;
    // Audio (main thread).
    AudioDevice audio_;
    std::atomic<bool> background_{false};
    std::atomic<int> soundCount_{0};
    std::atomic<int> vibrationCount_{0};
};

}  // namespace im
