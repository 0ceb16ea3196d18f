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
//
// Inside: a facade. Its state sits behind one implementation object
// (ClientImpl.h) that owns the parts each public function forwards to: the
// session, messaging, groups and contacts.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

namespace detail {
class ClientImpl;
}  // namespace detail

class Client : public std::enable_shared_from_this<Client> {
public:
    struct Options {
        std::filesystem::path home;  // the library's folder
        std::string host = "127.0.0.1";
        uint16_t port = 5230;
        double requestTimeout = 10;   // seconds
        double reconnectDelay = 2;    // seconds before the first reconnection attempt
        // Each attempt in a row waits twice as long as the one before, up to this; a
        // link that stayed up this long starts the count again.
        double reconnectDelayMax = 60;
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
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void applicationWillTerminate() {}
    void receivedRemoteNotification(const kit::Dictionary&) {}
    void receivedLocalNotification(const kit::Dictionary&) {}
    bool isInBackground() const;
    // New-message feedback: counted; the sound also goes to the device the
    // application installs (a desktop has no vibration: it is logged).
    void playNewMessageSound();
    void playVibration();
    static void setSoundDevice(std::function<void()> playNewMessageSound);
    int newMessageSoundCount() const;
    int vibrationCount() const;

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
    // The conversation of that name and kind (a user may be named like a group's id).
    bool removeConversation(const std::string& chatter, bool isGroup, bool deleteMessages);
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

    const Options& options() const;

private:
    friend class Conversation;  // its messages are the messaging part's
    explicit Client(Options options);

    std::unique_ptr<detail::ClientImpl> d_;
};

}  // namespace im
