/*
 * Gives each test a running server, three accounts and clients whose callbacks are written down
 * for later checks. A test signs peers in, starts calls, pumps the main loop until the log or a
 * completion shows the result, and reads the log between waits. The log takes no lock: it counts
 * on events arriving on the thread that pumps and reads, and notes the thread of each one so that
 * a test can check this. The main loop is bound before a client exists, and at the end clients go
 * before the server, and the server before the folder.
 */
#pragma once
// Two (or more) real clients against an in-process messaging server on a
// loopback port, each with its own home folder; a delegate that records every
// event with the thread it arrived on.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/im/Client.h"
#include "platform/im/MediaCodec.h"
#include "platform/kit/runtime/RunLoop.h"
#include "sim/messaging/MessagingServer.h"
#include "tests/support/im/ImWorld.h"
#include "tests/support/Wait.h"

namespace im::test {

namespace fs = std::filesystem;

using vyrtest::drainMain;
using vyrtest::settle;
struct EventLog : ChatDelegate, DeviceDelegate {
    struct Entry {
        std::string name;
        std::vector<std::string> args;
        bool onMain;
    };
    std::vector<Entry> entries;
    // Live and offline messages end up here together in order of arrival. An offline batch of
    // three adds three messages here but one entry, with "3" as its argument.
    std::vector<MessagePtr> received;
    std::vector<MessagePtr> sent;
    // Runs parallel to sent: the error at index i belongs to the message at index i, so the two
    // must grow and shrink together.
    std::vector<OptError> sentErrors;
    std::vector<MessagePtr> attachmentChanges;

    // The thread is looked up here, so this has to be called directly from the callback, not from
    // something posted later.
    void add(std::string name, std::vector<std::string> args = {}) {
        entries.push_back({std::move(name), std::move(args), kit::RunLoop::isMainThread()});
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& e : entries) n += e.name == name;
        return n;
    }
    // Searches from the newest entry back and returns null when there is none. The pointer leads
    // into entries, so the next event may invalidate it; use it before pumping again.
    const Entry* last(const std::string& name) const {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }
    // Also true for an empty log, so it says something only once an event has been waited for.
    bool allOnMain() const {
        for (const auto& e : entries)
            if (!e.onMain) return false;
        return true;
    }

    void messageReceived(const MessagePtr& m) override {
        received.push_back(m);
        add("messageReceived", {m->messageId()});
    }
    // Called for failed sends too; args[1] then holds the error code as text.
    void messageSent(const MessagePtr& m, const OptError& e) override {
        sent.push_back(m);
        sentErrors.push_back(e);
        add("messageSent", {m->messageId(), e ? std::to_string(e->code) : ""});
    }
    // Unlike messageSent, this logs the description of the error, not its code.
    void attachmentStateChanged(const MessagePtr& m, const OptError& e) override {
        attachmentChanges.push_back(m);
        add("attachmentStateChanged", {m->messageId(), e ? e->description : ""});
    }
    void attachmentProgress(const MessagePtr&, double) override { add("attachmentProgress"); }
    void unreadCountChanged() override { add("unreadCountChanged"); }
    void conversationListChanged(const std::vector<ConversationPtr>&) override { add("conversationListChanged"); }
    void offlineMessagesWillArrive() override { add("offlineMessagesWillArrive"); }
    void offlineMessagesReceived(const std::vector<MessagePtr>& list) override {
        received.insert(received.end(), list.begin(), list.end());
        add("offlineMessagesReceived", {std::to_string(list.size())});
    }
    void friendRequestReceived(const std::string& u, const std::optional<std::string>& m) override {
        add("friendRequestReceived", {u, m.value_or("<none>")});
    }
    void friendRequestAccepted(const std::string& u) override { add("friendRequestAccepted", {u}); }
    void friendRequestRejected(const std::string& u) override { add("friendRequestRejected", {u}); }
    void contactRemovedYou(const std::string& u) override { add("contactRemovedYou", {u}); }
    void contactListChanged() override { add("contactListChanged"); }
    // The error is dropped, so the entry alone does not tell whether the fetch succeeded.
    void groupListUpdated(const std::vector<GroupPtr>& g, const OptError&) override {
        add("groupListUpdated", {std::to_string(g.size())});
    }
    void groupUpdated(const GroupPtr& g, const OptError&) override { add("groupUpdated", {g->groupId()}); }
    void leftGroup(const GroupPtr& g, GroupLeaveReason r, const OptError&) override {
        add("leftGroup", {g->groupId(), std::to_string(int(r)), g->subject()});
    }
    void groupInvitationReceived(const std::string& gid, const std::string& inviter,
                                 const std::optional<std::string>& m) override {
        add("groupInvitationReceived", {gid, inviter, m.value_or("<none>")});
    }
    void groupInvitationRejected(const std::string& gid, const std::string& invitee, const std::string& r) override {
        add("groupInvitationRejected", {gid, invitee, r});
    }
    void joinApplicationReceived(const std::string& gid, const std::string& name, const std::string& applicant,
                                 const std::string& reason, const OptError&) override {
        add("joinApplicationReceived", {gid, name, applicant, reason});
    }
    void joinApplicationAccepted(const std::string& gid, const std::string& name) override {
        add("joinApplicationAccepted", {gid, name});
    }
    void joinApplicationRejected(const std::string& gid, const std::string& name, const std::string& r) override {
        add("joinApplicationRejected", {gid, name, r});
    }
    // The ids themselves become the arguments, so args is empty when no group is ignored.
    void ignoredGroupsChanged(const std::vector<std::string>& ids, const OptError&) override {
        add("ignoredGroupsChanged", ids);
    }
    void signInResult(const std::optional<kit::Dictionary>& info, const OptError& e) override {
        add("signInResult", {info ? "info" : "", e ? std::to_string(e->code) : ""});
    }
    void signedInOnAnotherDevice() override { add("signedInOnAnotherDevice"); }
    void removedFromServer() override { add("removedFromServer"); }
    void sessionEnded() override { add("sessionEnded"); }
    void deviceBound(const OptError& e) override { add("deviceBound", {e ? e->description : ""}); }
    void willReconnect() override { add("willReconnect"); }
    void reconnected(const OptError& e) override { add("reconnected", {e ? std::to_string(e->code) : ""}); }
    void recordingInterrupted() override { add("recordingInterrupted"); }
    void proximityChanged(bool close) override { add("proximityChanged", {close ? "close" : "far"}); }
};

// Copies share the same client and log. The user is read when signing in, so a test may change it
// to sign the same client in as someone else.
struct Peer {
    std::shared_ptr<Client> client;
    std::shared_ptr<EventLog> log;
    std::string user;
};

// Signs the peer's client in as its user (password "pw") and pumps until it answers.
inline void signInAndWait(Peer& p, double seconds = vyrtest::kWaitSeconds) {
    bool done = false;
    OptError error;
    p.client->signIn(p.user, "pw", [&](std::optional<kit::Dictionary>, OptError e) {
        error = e;
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }, seconds));
    // After a timeout error is still empty, so only the wait above reports the failure.
    EXPECT_FALSE(error) << error->description;
}

// Fixture that owns the server and the signed-in peers. Helpers that return a value use EXPECT and
// carry on after a failure; those using ASSERT leave only the helper, not the test that called it.
class TwoClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because completions and events are delivered through this loop, and the
        // waits pump it from the test's thread.
        kit::mainLoop().bindToCurrentThread();
        // The random suffix keeps test processes running at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() / ("im-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(root_);
        startServer();
        for (const char* u : {"alice", "bob", "carol"}) server_->createAccount(u, "pw");
    }
    void TearDown() override {
        // Clients go while the server is still up; the other way round they would notice the loss
        // and begin to reconnect.
        peers_.clear();
        // What the clients posted before they went runs now, not in the next test.
        drainMain();
        server_.reset();
        // A client's store may still be closing on its own thread (SQLite drops its
        // -shm file then): a file gone under the removal is no failure of the test.
        std::error_code ignored;
        // This overload reports a failure through its argument where the other one would throw.
        fs::remove_all(root_, ignored);
    }
    void startServer(uint16_t port = 0) {
        // With port 0 the system picks a free port, which server_->port() then tells. The new
        // server is built before the assignment releases an old one, so a caller that reuses a
        // port must reset server_ first.
        server_ = std::make_unique<sim::messaging::MessagingServer>(
            sim::messaging::MessagingServer::Options{root_ / "server", port});
        server_->start();
    }
    void restartServer() {
        // Read before the reset, since clients keep the port they were created with.
        uint16_t port = server_->port();
        server_.reset();
        startServer(port);
    }
    Client::Options optionsFor(const std::string& user) {
        Client::Options o;
        // Named after the user alone: a later client of the same user finds what an earlier one
        // saved, and two at once share the folder.
        o.home = root_ / ("home-" + user);
        // Taken from the running server, so options can only be made after startServer().
        o.port = server_->port();
        // Short, so that tests of reconnection need not wait long.
        o.reconnectDelay = 0.2;
        // Room for a slow answer on a busy machine; a send made while the server
        // is away waits this long for the link before it fails.
        o.requestTimeout = 20;
        return o;
    }
    Peer makePeer(const std::string& user) { return makePeer(user, optionsFor(user)); }
    Peer makePeer(const std::string& user, Client::Options options) {
        Peer p{Client::create(std::move(options)), std::make_shared<EventLog>(), user};
        // Signing in without this step fails with kErrorNotRegistered.
        p.client->registerApp("wexhalmor#pivrastelukobe482", "TarnixPush_Orvella_Production");
        // One log serves both interfaces, which puts chat and device events into a single order.
        // It is attached before signing in, so events of the sign-in are caught too.
        p.client->addDelegate(p.log);
        p.client->addDeviceDelegate(p.log);
        return p;
    }
    Peer& signIn(const std::string& user) {
        // The vector holds pointers, so the returned reference stays good while more peers are
        // added; it ends with peers_.clear().
        peers_.push_back(std::make_unique<Peer>(makePeer(user)));
        signInAndWait(*peers_.back());
        return *peers_.back();
    }
    void signOut(Peer& p) {
        bool done = false;
        // The error is ignored because tests also sign out clients whose session has already
        // ended; only the answer counts. The peer stays in peers_.
        p.client->signOut([&](std::optional<kit::Dictionary>, OptError) { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done; }));
    }
    // Sends one more message from `from` to `to` and pumps until `to` has it:
    // whatever the server sent `to` before has arrived as well. The sentinel
    // is then taken out of both logs, so counts stay about the test's own.
    void sentinel(Peer& from, Peer& to) {
        auto m = Message::create(to.user, {std::make_shared<TextBody>("sentinel")});
        std::string id = m->messageId();
        from.client->sendMessage(m);
        auto has = [&](const std::vector<MessagePtr>& list) {
            return std::any_of(list.begin(), list.end(), [&](const MessagePtr& x) { return x->messageId() == id; });
        };
        // Waits for both ends, as the sender's confirmation and the receiver's message may come in
        // either order.
        ASSERT_TRUE(waitUntil([&] { return has(to.log->received) && has(from.log->sent); })) << "the sentinel never came";
        ASSERT_TRUE(drainMain());
        // Goes backwards so that erasing does not shift entries still to be looked at: with three
        // messages i runs 2, 1, 0.
        for (size_t i = from.log->sent.size(); i-- > 0;)
            if (from.log->sent[i]->messageId() == id) {
                from.log->sent.erase(from.log->sent.begin() + long(i));
                from.log->sentErrors.erase(from.log->sentErrors.begin() + long(i));
            }
        std::erase_if(to.log->received, [&](const MessagePtr& x) { return x->messageId() == id; });
        // Only entries carrying the sentinel's id go. Others it may have set off, such as
        // unreadCountChanged, have no id and remain in the count.
        for (EventLog* log : {from.log.get(), to.log.get()})
            std::erase_if(log->entries, [&](const EventLog::Entry& e) {
                return (e.name == "messageReceived" || e.name == "messageSent") && !e.args.empty() && e.args[0] == id;
            });
    }
    // The n-th message `p` has received (1-based), once it has come.
    MessagePtr waitReceived(Peer& p, size_t n) {
        EXPECT_TRUE(waitUntil([&] { return p.log->received.size() >= n; }));
        // Null after a timeout, so callers should check before using it. n must be at least 1, as
        // n - 1 would wrap for 0.
        return p.log->received.size() >= n ? p.log->received[n - 1] : nullptr;
    }
    // A WAV file of a steady tone lasting `seconds`, for voice messages.
    std::string voiceFile(int seconds) {
        // 8000 samples a second, so two seconds make 16000, all at the same level of 1000. The
        // file name holds only the duration, so a second call with the same one writes the same
        // path.
        std::vector<int16_t> samples(size_t(8000 * seconds), 1000);
        std::string path = (root_ / ("voice-" + std::to_string(seconds) + ".wav")).string();
        EXPECT_TRUE(MediaCodec::writeWav(path, samples, 8000));
        return path;
    }
    // Makes a and b contacts of each other.
    void befriend(Peer& a, Peer& b) {
        ASSERT_FALSE(a.client->sendFriendRequest(b.user, "hi"));
        // Any earlier request in b's log would satisfy this at once, so the helper is meant for
        // peers that have not exchanged requests yet.
        ASSERT_TRUE(waitUntil([&] { return b.log->count("friendRequestReceived") > 0; }));
        ASSERT_FALSE(b.client->acceptFriendRequest(a.user));
        ASSERT_TRUE(waitUntil([&] { return a.log->count("friendRequestAccepted") > 0; }));
    }

    fs::path root_;
    std::unique_ptr<sim::messaging::MessagingServer> server_;
    std::vector<std::unique_ptr<Peer>> peers_;
};

}  // namespace im::test
