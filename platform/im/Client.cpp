// The facade: each public function forwards to the part that owns it
// (ClientImpl.h lists them); only the process-wide client, the application's
// events and the audio device's switches are answered here.
#include "platform/im/Client.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/im/ClientImpl.h"
#include "platform/im/LocalStore.h"
#include "platform/kit/runtime/Log.h"

namespace im {

namespace fs = std::filesystem;

namespace {
// Guards both gShared and gSharedOptions, so options cannot change while the shared client is
// being made from them.
std::mutex gSharedMu;
// Nothing resets this reference, so once made the shared client stays until the process's statics
// are destroyed.
std::shared_ptr<Client> gShared;
// Empty until configureShared() is called; shared() then falls back to the environment.
std::optional<Client::Options> gSharedOptions;
}  // namespace

// ---- creation -------------------------------------------------------------------

std::shared_ptr<Client> Client::create(Options options) {
    // The last reference may go away in a handler on one of the library's own
    // threads, which the teardown joins: that teardown runs on a thread of its own.
    std::shared_ptr<Client> c(new Client(std::move(options)), [](Client* client) {
        // This deleter runs on whichever thread drops the last reference. A library thread cannot
        // join itself, so there the delete moves to a detached thread and the drop returns before
        // teardown is finished; on other threads the drop waits for it.
        if (client->d_->onOwnThread())
            std::thread([client] { delete client; }).detach();
        else
            delete client;
    });
    // Started here and not in the constructor: by now d_ is set and the client has its owner with
    // the special deleter, so work begun by the session finds a complete client.
    c->d_->session.start();
    return c;
}

// The implementation receives *this while d_ is still empty. Its constructor may keep the
// reference but must not call the client's forwarding functions, which all go through d_.
Client::Client(Options options) : d_(std::make_unique<detail::ClientImpl>(*this, std::move(options))) {}

// The body runs before d_ is destroyed, so the session shuts down while the contacts, groups,
// messaging and audio parts still exist.
Client::~Client() { d_->session.shutdown(); }

// Has an effect only before the first shared() call; after that the options are stored but the
// existing client keeps its own.
void Client::configureShared(Options options) {
    std::lock_guard<std::mutex> l(gSharedMu);
    gSharedOptions = std::move(options);
}

// Holding the lock across the creation means that two threads arriving together get the same
// client. The mutex is not recursive, so nothing that create() runs on this thread may call
// shared() or configureShared().
std::shared_ptr<Client> Client::shared() {
    std::lock_guard<std::mutex> l(gSharedMu);
    if (!gShared) gShared = create(gSharedOptions ? *gSharedOptions : environmentOptions());
    return gShared;
}

Client::Options Client::environmentOptions() {
    Options o;
    const char* home = std::getenv("VYR_HOME");
    // An unset or empty VYR_HOME falls back to a folder under HOME, and under /tmp when HOME is
    // unset. VYR_HOME=/data gives /data/im; with only HOME=/home/u the result is
    // /home/u/.local/share/vyr-client/im.
    o.home = fs::path(home && *home ? home
                                    : (std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") +
                                       "/.local/share/vyr-client")) /
             "im";
    // Host and port keep the defaults of Options unless their variables are set.
    if (const char* h = std::getenv("VYR_IM_HOST")) o.host = h;
    if (const char* p = std::getenv("VYR_IM_PORT")) o.port = uint16_t(std::atoi(p));
    return o;
}

const Client::Options& Client::options() const { return d_->options; }

// ---- delegates ------------------------------------------------------------------

void Client::addDelegate(const std::shared_ptr<ChatDelegate>& delegate, kit::DispatchQueue* queue) {
    d_->addDelegate(delegate, queue);
}
// Takes a plain pointer, so a delegate can name itself with this and needs no shared_ptr to
// itself.
void Client::removeDelegate(const ChatDelegate* delegate) { d_->removeDelegate(delegate); }
void Client::addDeviceDelegate(const std::shared_ptr<DeviceDelegate>& delegate, kit::DispatchQueue* queue) {
    d_->addDeviceDelegate(delegate, queue);
}
void Client::removeDeviceDelegate(const DeviceDelegate* delegate) { d_->removeDeviceDelegate(delegate); }

// ---- session --------------------------------------------------------------------

void Client::registerApp(const std::string& appKey, const std::string& pushCertName) {
    d_->session.registerApp(appKey, pushCertName);
}
std::string Client::appKey() const { return d_->session.appKey(); }
std::string Client::pushCertName() const { return d_->session.pushCertName(); }
// Here and in the other calls with a completion, the callback is moved on to the part that does
// the work, so it must not be used after the forwarding call.
void Client::signIn(const std::string& user, const std::string& password, InfoCompletion completion,
                    kit::DispatchQueue* queue) {
    d_->session.signIn(user, password, std::move(completion), queue);
}
void Client::signOut(InfoCompletion completion, kit::DispatchQueue* queue) {
    d_->session.signOut(std::move(completion), queue);
}
void Client::registerAccount(const std::string& user, const std::string& password,
                             std::function<void(std::string, std::string, OptError)> completion,
                             kit::DispatchQueue* queue) {
    d_->session.registerAccount(user, password, std::move(completion), queue);
}
std::optional<kit::Dictionary> Client::signInInfo() const { return d_->session.signInInfo(); }
std::string Client::currentUsername() const { return d_->session.currentUsername(); }
// The session getters keep no copy here; each asks the session anew. Two calls in a row, such as
// isSignedIn() and then currentUsername(), are not one snapshot and can fall on either side of a
// change.
bool Client::isSignedIn() const { return d_->session.isSignedIn(); }
bool Client::isConnected() const { return d_->session.isConnected(); }
bool Client::isAutoLogin() const { return d_->session.isAutoLogin(); }
void Client::setAutoLogin(bool on) { d_->session.setAutoLogin(on); }
bool Client::isAutoFetchContacts() const { return d_->session.isAutoFetchContacts(); }
void Client::setAutoFetchContacts(bool on) { d_->session.setAutoFetchContacts(on); }
void Client::setNickName(const std::string& nick) { d_->session.setNickName(nick); }
PushOptions Client::pushOptions() const { return d_->session.pushOptions(); }
void Client::updatePushOptions(const PushOptions& options, Completion completion, kit::DispatchQueue* queue) {
    d_->session.updatePushOptions(options, std::move(completion), queue);
}
std::string Client::version() const { return "1.0.0"; }
void Client::uploadLog(Completion completion, kit::DispatchQueue* queue) {
    d_->session.uploadLog(std::move(completion), queue);
}
// Answered by the groups part, which also handles ignoreGroupPushNotification(), and not by the
// session like its neighbours.
std::vector<std::string> Client::ignoredGroupIds() const { return d_->groups.ignoredGroupIds(); }

// ---- application events ---------------------------------------------------------

void Client::registerDeviceToken(const std::vector<uint8_t>& token) { d_->session.registerDeviceToken(token); }
// Only logged: no delegate is told from here, and the session's token is left as it was.
void Client::deviceTokenRegistrationFailed(const Error& error) { d_->log("device token failed: " + error.description); }

// A running recording is cancelled, not stopped, so its samples are dropped and no voice file is
// made. A stopRecording() that comes later answers with the error for a recording that was not
// started.
void Client::applicationDidEnterBackground() {
    d_->background = true;
    // The microphone is not kept open behind the user's back.
    if (d_->audio.isRecording()) d_->audio.cancelRecording();
}
// Both this and applicationDidBecomeActive() clear the flag, so either event alone is enough and
// their order does not matter.
void Client::applicationWillEnterForeground() { d_->background = false; }
void Client::applicationDidBecomeActive() { d_->background = false; }
bool Client::isInBackground() const { return d_->background.load(); }

namespace {
std::mutex soundDeviceMu;
// A static inside the function is built at first use, so it is ready even for a call made while
// other statics are being set up. The result is a reference to shared state: hold soundDeviceMu
// while reading or assigning it.
std::function<void()>& soundDevice() {
    static std::function<void()> device;
    return device;
}
}  // namespace

// The sound device belongs to the process, not to one client, so the last one set serves all
// clients. An empty function turns the sound off while the counting goes on.
void Client::setSoundDevice(std::function<void()> playNewMessageSound) {
    std::lock_guard<std::mutex> l(soundDeviceMu);
    soundDevice() = std::move(playNewMessageSound);
}

void Client::playNewMessageSound() {
    // Counted before looking for a device, so newMessageSoundCount() tells how often a sound was
    // asked for, even where nothing could be heard.
    ++d_->soundCount;
    std::function<void()> device;
    {
        std::lock_guard<std::mutex> l(soundDeviceMu);
        // Copied under the lock and called after its release. A device that itself calls
        // setSoundDevice() would otherwise deadlock, and a slow one would hold up other threads.
        device = soundDevice();
    }
    if (device) device();
}

void Client::playVibration() {
    // The request is counted and logged in place of a real vibration.
    ++d_->vibrationCount;
    kit::logLine("messaging: vibration (none on this device)");
}
int Client::newMessageSoundCount() const { return d_->soundCount.load(); }
int Client::vibrationCount() const { return d_->vibrationCount.load(); }

// ---- contacts -------------------------------------------------------------------

std::vector<Contact> Client::contacts() const { return d_->contacts.contacts(); }
void Client::fetchContacts(std::function<void(std::vector<Contact>, OptError)> completion, kit::DispatchQueue* queue) {
    d_->contacts.fetchContacts(std::move(completion), queue);
}
// The contact changes report through the returned error, where an empty value means success; only
// fetchContacts() answers through a completion.
OptError Client::sendFriendRequest(const std::string& user, const std::string& message) {
    return d_->contacts.sendFriendRequest(user, message);
}
OptError Client::acceptFriendRequest(const std::string& user) { return d_->contacts.acceptFriendRequest(user); }
OptError Client::rejectFriendRequest(const std::string& user, const std::string& reason) {
    return d_->contacts.rejectFriendRequest(user, reason);
}
OptError Client::removeContact(const std::string& user, bool removeFromServer) {
    return d_->contacts.removeContact(user, removeFromServer);
}
std::vector<std::string> Client::blockedUsers() const { return d_->contacts.blockedUsers(); }
// The unnamed second argument does not reach the contacts part, so its value makes no difference
// to the block.
OptError Client::blockUser(const std::string& user, int) { return d_->contacts.blockUser(user); }
OptError Client::unblockUser(const std::string& user) { return d_->contacts.unblockUser(user); }

// ---- conversations and messages ---------------------------------------------------

std::vector<ConversationPtr> Client::conversations() const { return d_->messaging.conversations(); }
ConversationPtr Client::conversation(const std::string& chatter, bool isGroup) {
    return d_->messaging.conversation(chatter, isGroup);
}
bool Client::removeConversation(const std::string& chatter, bool isGroup, bool deleteMessages) {
    return d_->messaging.removeConversation(chatter, isGroup, deleteMessages);
}
int Client::unreadMessagesCount() const { return d_->messaging.unreadMessagesCount(); }
MessagePtr Client::sendMessage(const MessagePtr& message) { return d_->messaging.sendMessage(message); }
MessagePtr Client::resendMessage(const MessagePtr& message) { return d_->messaging.resendMessage(message); }
bool Client::updateMessage(const MessagePtr& message) { return d_->messaging.updateMessage(message); }
void Client::fetchAttachment(const MessagePtr& message, MessageCompletion completion, kit::DispatchQueue* queue) {
    d_->messaging.fetchAttachment(message, std::move(completion), queue);
}
void Client::fetchThumbnail(const MessagePtr& message, MessageCompletion completion, kit::DispatchQueue* queue) {
    d_->messaging.fetchThumbnail(message, std::move(completion), queue);
}

// ---- groups -----------------------------------------------------------------------

std::vector<GroupPtr> Client::groups() const { return d_->groups.groups(); }
void Client::fetchMyGroups(GroupsCompletion completion, kit::DispatchQueue* queue) {
    d_->groups.fetchMyGroups(std::move(completion), queue);
}
void Client::fetchPublicGroups(GroupsCompletion completion, kit::DispatchQueue* queue) {
    d_->groups.fetchPublicGroups(std::move(completion), queue);
}
void Client::fetchGroupInfo(const std::string& groupId, GroupCompletion completion, kit::DispatchQueue* queue) {
    d_->groups.fetchGroupInfo(groupId, std::move(completion), queue);
}
void Client::createGroup(const std::string& subject, const std::string& description,
                         const std::vector<std::string>& invitees, const std::string& welcomeMessage,
                         GroupStyleSetting setting, GroupCompletion completion, kit::DispatchQueue* queue) {
    d_->groups.createGroup(subject, description, invitees, welcomeMessage, setting, std::move(completion), queue);
}
void Client::joinPublicGroup(const std::string& groupId, GroupCompletion completion, kit::DispatchQueue* queue) {
    d_->groups.joinPublicGroup(groupId, std::move(completion), queue);
}
void Client::applyJoinPublicGroup(const std::string& groupId, const std::string& groupName, const std::string& message,
                                  GroupCompletion completion, kit::DispatchQueue* queue) {
    d_->groups.applyJoinPublicGroup(groupId, groupName, message, std::move(completion), queue);
}
// The group is found by groupId alone; the third argument is not passed on. The same holds for the
// third argument of rejectJoinApplication(), whose reason does go along.
OptError Client::acceptJoinApplication(const std::string& groupId, const std::string& applicant, const std::string&) {
    return d_->groups.acceptJoinApplication(groupId, applicant);
}
OptError Client::rejectJoinApplication(const std::string& groupId, const std::string& applicant, const std::string&,
                                       const std::string& reason) {
    return d_->groups.rejectJoinApplication(groupId, applicant, reason);
}
// Unlike the join calls, this one hands back the group and the error together as its return value,
// with no completion or queue.
std::pair<GroupPtr, OptError> Client::acceptInvitation(const std::string& groupId) {
    return d_->groups.acceptInvitation(groupId);
}
OptError Client::rejectInvitation(const std::string& groupId, const std::string& inviter, const std::string& reason) {
    return d_->groups.rejectInvitation(groupId, inviter, reason);
}
std::pair<GroupPtr, OptError> Client::addOccupants(const std::vector<std::string>& users, const std::string& groupId,
                                                   const std::string& welcomeMessage) {
    return d_->groups.addOccupants(users, groupId, welcomeMessage);
}
void Client::removeOccupants(const std::vector<std::string>& users, const std::string& groupId,
                             GroupCompletion completion, kit::DispatchQueue* queue) {
    d_->groups.removeOccupants(users, groupId, std::move(completion), queue);
}
void Client::leaveGroup(const std::string& groupId, LeaveCompletion completion, kit::DispatchQueue* queue) {
    // Leaving and dissolving share one routine in the groups part. They differ in the operation
    // requested and in the reason given, LeftByUser here and Dissolved below.
    d_->groups.leave(Op::GroupLeave, groupId, GroupLeaveReason::LeftByUser, std::move(completion), queue);
}
void Client::dissolveGroup(const std::string& groupId, LeaveCompletion completion, kit::DispatchQueue* queue) {
    d_->groups.leave(Op::GroupDissolve, groupId, GroupLeaveReason::Dissolved, std::move(completion), queue);
}
void Client::blockGroup(const std::string& groupId, GroupCompletion completion, kit::DispatchQueue* queue) {
    // Blocking and unblocking are one operation with a flag, so a change to setBlocked() touches
    // both.
    d_->groups.setBlocked(groupId, true, std::move(completion), queue);
}
void Client::unblockGroup(const std::string& groupId, GroupCompletion completion, kit::DispatchQueue* queue) {
    d_->groups.setBlocked(groupId, false, std::move(completion), queue);
}
void Client::ignoreGroupPushNotification(const std::string& groupId, bool ignore,
                                         std::function<void(std::vector<std::string>, OptError)> completion,
                                         kit::DispatchQueue* queue) {
    d_->groups.ignorePush(groupId, ignore, std::move(completion), queue);
}

// ---- audio ----------------------------------------------------------------------

void Client::setRecordingSource(AudioSource source) { d_->audio.setSource(std::move(source)); }
void Client::setAudioCapture(std::shared_ptr<kit::AudioCapture> capture) { d_->audio.setCapture(std::move(capture)); }
void Client::setAudioPlayback(std::shared_ptr<kit::AudioPlayback> playback) {
    d_->audio.setPlayback(std::move(playback));
}

OptError Client::startRecording() {
    auto st = d_->store();
    // With a store, recordings go to the files folder of its user directory; without one they go
    // under the client's home, so recording works in both cases. A home of /data/im gives
    // /data/im/recordings. The audio device makes the folder when the recording starts.
    fs::path folder = st ? st->userDir() / "files" : d_->options.home / "recordings";
    return d_->audio.startRecording(folder.string());
}

void Client::cancelRecording() { d_->audio.cancelRecording(); }
void Client::stopRecording(std::function<void(VoicePtr, OptError)> completion) {
    d_->audio.stopRecording(std::move(completion));
}
// Not const, because asking for the level also reads the newest block and adds it to the
// recording. A meter that polls this function therefore takes part in collecting the samples.
double Client::recorderLevel() { return d_->audio.level(); }
bool Client::isRecording() const { return d_->audio.isRecording(); }

void Client::interruptRecording() {
    // Cancelled before the delegates hear of it, so a delegate that asks isRecording() gets false.
    // The notice goes out even if nothing was being recorded, since the cancel is then simply a
    // no-op.
    d_->audio.cancelRecording();
    d_->notifyDevice([](DeviceDelegate& d) { d.recordingInterrupted(); });
}

// Starting goes through the messaging part, while stopping and the playing state below go straight
// to the audio device.
void Client::playAudio(const VoicePtr& voice, Completion completion) {
    d_->messaging.playAudio(voice, std::move(completion));
}
// The completion of a voice cut short here still runs, later on the main queue and without an
// error.
void Client::stopPlayingAudio() { d_->audio.stopPlaying(); }
bool Client::isPlayingAudio() const { return d_->audio.isPlaying(); }
void Client::enableProximitySensor() { d_->audio.proximityEnabled = true; }
void Client::disableProximitySensor() { d_->audio.proximityEnabled = false; }
bool Client::isProximitySensorEnabled() const { return d_->audio.proximityEnabled; }

void Client::setProximityState(bool isCloseToUser) {
    // The state is stored even while the sensor is disabled, but delegates are told only while it
    // is enabled. Enabling it later does not announce the stored state; the next call here does.
    d_->audio.isCloseToUser = isCloseToUser;
    if (d_->audio.proximityEnabled)
        d_->notifyDevice([isCloseToUser](DeviceDelegate& d) { d.proximityChanged(isCloseToUser); });
}

// Anything but 0 becomes 1, the speaker: a value of 5 is stored as 1, so audioOutputDevice()
// returns one of the two known routes after a switch.
void Client::switchAudioOutput(int device) { d_->audio.outputDevice = device == 0 ? 0 : 1; }
int Client::audioOutputDevice() const { return d_->audio.outputDevice; }

}  // namespace im
