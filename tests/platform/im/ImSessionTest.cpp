/*
 * Walks a client through the life of a session: signing in with good and bad credentials,
 * registering, being displaced or removed, losing the link, signing out and coming back. Each test
 * starts a call or changes the server directly, pumps the main loop until a completion or a logged
 * event shows up, then checks the client's state. The two table tests settle or drain the loop
 * before they count, because a duplicate would come after the first answer. Server, accounts and
 * home folders are made anew by the fixture for each test, but rows within one test share them.
 */
#include "tests/platform/im/ImTestSupport.h"

namespace im::test {
namespace {

class ImSessionTest : public TwoClientTest {};

// The two flags set the scene before the call; code also selects which checks run, success for 0
// and failure for the rest.
struct SignInRow {
    const char* name;
    bool registered;
    bool reachable;
    const char* user;
    const char* password;
    int code;  // 0: success
};

TEST_F(ImSessionTest, SignInAnswersOnceOnTheMainQueueNeverInline) {
    const SignInRow rows[] = {
        {"success", true, true, "alice", "pw", 0},
        {"wrong password", true, true, "alice", "nope", kErrorWrongCredentials},
        {"unknown user", true, true, "nobody", "pw", kErrorWrongCredentials},
        {"empty password", true, true, "alice", "", kErrorWrongCredentials},
        {"application not registered", false, true, "alice", "pw", kErrorNotRegistered},
        {"server unreachable", true, false, "alice", "pw", kErrorConnectFailed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows open alice's one home folder, so the failing rows also show that the sign-in of
        // the first row does not linger in signInInfo().
        auto options = optionsFor("alice");
        if (!row.reachable) options.port = 1;  // nothing listens there
        auto client = Client::create(options);
        if (row.registered) client->registerApp("key#app", "cert");
        int calls = 0;
        bool returned = false, inline_ = false, onMain = false;
        std::optional<kit::Dictionary> info;
        OptError error;
        client->signIn(row.user, row.password, [&](std::optional<kit::Dictionary> i, OptError e) {
            ++calls;
            // returned turns true only after signIn() has come back, so a completion run from
            // inside the call finds it false and is marked inline.
            inline_ = !returned;
            onMain = kit::RunLoop::isMainThread();
            info = i;
            error = e;
        });
        returned = true;
        ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
        // The wait above stops at the first answer; a second one could still be under way, so the
        // count is compared only after this.
        ASSERT_TRUE(settle(*client));
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(inline_);
        EXPECT_TRUE(onMain);
        if (row.code == 0) {
            // The streamed text is evaluated only when the assertion fails, which is when error
            // holds a value to dereference.
            ASSERT_FALSE(error) << error->description;
            ASSERT_TRUE(info);
            EXPECT_EQ(info->at("username").asText(), row.user);
            EXPECT_EQ(client->currentUsername(), row.user);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, row.code);
            EXPECT_FALSE(info);
            EXPECT_FALSE(client->signInInfo());
        }
    }
}

// Both registrations go out without waiting in between, and neither needs a sign-in. Which of them
// wins is left open: sorting puts the 0 of the success first, whatever order the answers came in.
TEST_F(ImSessionTest, RegisteringAnExistingAccountFailsWith1007) {
    auto p = makePeer("dave");
    std::vector<int> codes;
    for (int i = 0; i < 2; ++i)
        p.client->registerAccount("dave", "secret", [&](std::string, std::string, OptError e) {
            codes.push_back(e ? e->code : 0);
        });
    ASSERT_TRUE(waitUntil([&] { return codes.size() == 2; }));
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, kErrorUserExists}));
    EXPECT_TRUE(server_->hasAccount("dave"));
}

// Both clients are built from the same options and so share one home folder; the server has to
// tell them apart by their sign-ins.
TEST_F(ImSessionTest, SecondSignInOfTheSameAccountEndsTheFirst) {
    Peer& first = signIn("alice");
    Peer& second = signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return first.log->count("signedInOnAnotherDevice") == 1; }));
    EXPECT_FALSE(first.client->isSignedIn());
    EXPECT_TRUE(second.client->isSignedIn());
    EXPECT_EQ(second.log->count("signedInOnAnotherDevice"), 0);
    // What the application does next: sign out, which still answers.
    signOut(first);
    // No error here means the second session outlived the first client's sign-out; without a
    // session the call returns kErrorNotSignedIn.
    EXPECT_FALSE(second.client->sendFriendRequest("bob", "hi"));
    EXPECT_TRUE(first.log->allOnMain());
}

TEST_F(ImSessionTest, RemovalFromTheServerIsReported) {
    Peer& bob = signIn("bob");
    server_->removeAccount("bob");
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("removedFromServer") == 1; }));
    EXPECT_FALSE(bob.client->isSignedIn());
}

// The new server gets the old port and folder, so alice's client finds it with the options it
// already has. The accounts are not created again here.
TEST_F(ImSessionTest, ReconnectsWhenTheServerComesBack) {
    Peer& alice = signIn("alice");
    ASSERT_TRUE(alice.client->isConnected());
    restartServer();
    ASSERT_TRUE(waitUntil([&] { return alice.log->count("willReconnect") > 0; }));
    // A failed attempt is logged under the same name with its error code in args[0], so the wait
    // goes on until the latest entry has an empty one.
    ASSERT_TRUE(waitUntil([&] {
        auto e = alice.log->last("reconnected");
        return e && e->args[0].empty();
    }));
    EXPECT_TRUE(alice.client->isConnected());
    EXPECT_EQ(alice.client->currentUsername(), "alice");
    EXPECT_FALSE(alice.client->sendFriendRequest("bob", "after the restart"));
}

// However a signed-in session ends, its listeners hear it once; a reconnection it had
// going tells them nothing after that.
TEST_F(ImSessionTest, EveryEndOfASessionIsToldOnceAndItsReconnectionFallsSilent) {
    struct Row {
        const char* name;
        std::function<void(Peer&)> end;
    };
    const Row rows[] = {
        {"signing out", [&](Peer& p) { signOut(p); }},
        {"signing out while reconnecting",
         [&](Peer& p) {
             // The refusal is lifted only after the sign-out has answered, so the session ends
             // while its reconnection is still going, and later rows can connect again.
             server_->setRefuse(true);
             ASSERT_TRUE(waitUntil([&] { return p.log->count("willReconnect") > 0; }));
             signOut(p);
             server_->setRefuse(false);
         }},
        {"signed in on another device", [&](Peer& p) { signIn(p.user); }},
        {"removed from the server", [&](Peer& p) { server_->removeAccount(p.user); }},
        {"signing in as another user",
         [&](Peer& p) {
             // signInAndWait() reads the user at the time of the call, so the same client and log
             // go on as bob while alice's session ends.
             p.user = "bob";
             signInAndWait(p);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row that removes the account leaves none for the row after it, so each row asks for
        // it again.
        server_->createAccount("alice", "pw");
        Peer& alice = signIn("alice");
        row.end(alice);
        ASSERT_TRUE(waitUntil([&] { return alice.log->count("sessionEnded") == 1; }));
        // Runs what was posted along with the end, so that a late reconnection event is in the log
        // before it is searched.
        ASSERT_TRUE(drainMain());
        // The wait above has seen one such entry, so the search cannot come back empty.
        auto ended = std::find_if(alice.log->entries.begin(), alice.log->entries.end(),
                                  [](const EventLog::Entry& e) { return e.name == "sessionEnded"; });
        for (auto e = ended; e != alice.log->entries.end(); ++e)
            EXPECT_TRUE(e->name != "willReconnect" && e->name != "reconnected") << e->name << " after the end";
        // Signing out again ends only a session that is there.
        const int ends = alice.client->isSignedIn() ? 2 : 1;
        // Only the row that signed in as bob still has a session here, which takes the count to 2;
        // elsewhere it stays at 1, though signOut() must still answer.
        signOut(alice);
        ASSERT_TRUE(drainMain());
        EXPECT_EQ(alice.log->count("sessionEnded"), ends);
        EXPECT_TRUE(alice.log->allOnMain());
    }
}

TEST_F(ImSessionTest, SignOutForgetsTheSessionAndAnswersOnce) {
    Peer& alice = signIn("alice");
    int calls = 0;
    alice.client->signOut([&](std::optional<kit::Dictionary>, OptError e) {
        EXPECT_FALSE(e);
        ++calls;
    });
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    EXPECT_FALSE(alice.client->signInInfo());
    EXPECT_EQ(alice.client->currentUsername(), "");
    EXPECT_TRUE(alice.client->contacts().empty());
    // The refusal comes back as the return value, so there is nothing to wait for.
    auto err = alice.client->sendFriendRequest("bob", "x");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, kErrorNotSignedIn);
}

TEST_F(ImSessionTest, PushOptionsAndSettingsPersist) {
    Peer& alice = signIn("alice");
    PushOptions o;
    o.nickName = "Alice";
    o.displayStyle = 1;
    o.noDisturbing = true;
    o.noDisturbingStartH = 22;
    o.noDisturbingEndH = 7;
    bool done = false;
    alice.client->updatePushOptions(o, [&](OptError e) {
        EXPECT_FALSE(e);
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    alice.client->setAutoLogin(true);
    signOut(alice);

    // A new client on the same home folder and account: what it knows was kept by the folder or
    // the server, not by the first object.
    Peer& again = signIn("alice");
    EXPECT_TRUE(again.client->isAutoLogin());
    // Signing in answers before the push options are sure to be in, so the test waits for one
    // known field and then compares the whole set.
    ASSERT_TRUE(waitUntil([&] { return again.client->pushOptions().noDisturbingStartH == 22; }));
    EXPECT_EQ(again.client->pushOptions(), o);
    EXPECT_FALSE(again.client->version().empty());
    bool uploaded = false;
    again.client->uploadLog([&](OptError e) {
        EXPECT_FALSE(e);
        uploaded = true;
    });
    EXPECT_TRUE(waitUntil([&] { return uploaded; }));
}

}  // namespace
}  // namespace im::test
