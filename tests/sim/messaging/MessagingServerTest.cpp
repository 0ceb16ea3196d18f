/*
 * Drives a MessagingServer inside the test's own process over real connections and checks its
 * replies, the events it pushes and what its store keeps. The fixture gives each test a new folder
 * and three accounts. RawClient objects sign in, send requests or raw bytes and read events, while
 * calls on the server object show state that no reply carries, such as the inbox count. Restart
 * tests destroy the server and build another on the same folder and port. Two tests open the
 * SQLite file themselves while no server has it open, and the last one does without the fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "sim/messaging/MessagingSchema.h"
#include "sim/messaging/MessagingServer.h"
#include "sim/messaging/SqlDatabase.h"
#include "tests/sim/messaging/RawClient.h"

namespace sim::messaging {
namespace {

using json = nlohmann::json;
using test::RawClient;
using test::textMessage;
namespace fs = std::filesystem;

// Builds the eight bytes before a frame's content: the JSON length, then the binary length, each
// with its highest byte first. header(100, 0) gives 00 00 00 64 00 00 00 00. Made by hand so that
// a test can announce lengths that the bytes behind it do not match.
std::string header(uint32_t jsonLen, uint32_t binLen) {
    std::string h;
    for (uint32_t v : {jsonLen, binLen})
        for (int shift = 24; shift >= 0; shift -= 8) h.push_back(char((v >> shift) & 0xff));
    return h;
}

// Runs one server per test on a folder of its own. The folder outlives the server object, which is
// what lets a test restart the server and find the same data.
class MessagingServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps test processes that run side by side out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("im-server-" + std::to_string(std::random_device{}()));
        startServer();
        for (const char* u : {"alice", "bob", "carol"}) server_->createAccount(u, "pw");
    }
    void TearDown() override {
        // The server goes first, so that nothing has the database open when its folder is deleted.
        server_.reset();
        fs::remove_all(dir_);
    }
    // With port 0 the server ends up on a port the test does not choose, so tests ask
    // server_->port() for it. Accounts are not made here: after a restart they have to come from
    // the folder.
    void startServer(uint16_t port = 0) {
        server_ = std::make_unique<MessagingServer>(MessagingServer::Options{dir_, port});
        server_->start();
    }
    // The port is read while the old server still exists. That server must be gone before the new
    // one starts, since both use the same folder and port. Clients from before lose their
    // connection and have to sign in again.
    void restartServer() {
        uint16_t port = server_->port();
        server_.reset();
        startServer(port);
    }
    // Opens a new connection for each call and signs in with the password that SetUp gave every
    // account. A refused login marks the test as failed but still returns the client, so the test
    // runs on.
    std::unique_ptr<RawClient> signIn(const std::string& user) {
        auto c = std::make_unique<RawClient>(server_->port());
        auto r = c->call({{"op", "login"}, {"user", user}, {"password", "pw"}, {"appKey", "test#app"}});
        EXPECT_TRUE(r.value("ok", false)) << r.dump();
        return c;
    }
    // A reply without an error gives 0, so a 0 in the expectations below stands for success.
    static int code(const json& reply) { return reply.contains("error") ? reply["error"]["code"].get<int>() : 0; }

    fs::path dir_;
    std::unique_ptr<MessagingServer> server_;
};

// One row of the table: what the client sends, the code and the exact text of the error it must
// get, and whether the server then hangs up.
struct BadInput {
    const char* name;
    std::function<void(RawClient&)> send;
    int code;
    const char* text;
    // True for the rows where the frame is cut short, empty or announced too long. False where a
    // whole frame arrived and only its content is refused: the connection must then go on working.
    bool closes;
};

// bob stays signed in through the whole table as the bystander. Each row gets a new alice, because
// some rows cost her the connection. At the end the file count and bob's inbox must be as they
// were, so no refused request left anything in the store.
TEST_F(MessagingServerTest, BadInputGetsAClearErrorAndHarmsNobodyElse) {
    auto bob = signIn("bob");
    size_t filesBefore = server_->storedFileCount();
    // The truncated frame announces 100 bytes of JSON, sends 6 and shuts its writing side, so the
    // server learns that the rest will not come. The two huge lengths have next to nothing behind
    // them, so their answer has to come from the header alone.
    const BadInput rows[] = {
        {"truncated frame", [](RawClient& c) { c.sendBytes(header(100, 0) + "{\"op\":"); c.shutdownWrite(); },
         400, "truncated frame", true},
        {"huge JSON length", [](RawClient& c) { c.sendBytes(header(0x7fffffff, 0)); }, 413,
         "frame length beyond the limit", true},
        {"huge binary length", [](RawClient& c) { c.sendBytes(header(2, 0xffffffffu) + "{}"); }, 413,
         "frame length beyond the limit", true},
        {"empty frame", [](RawClient& c) { c.sendBytes(header(0, 0)); }, 400, "empty frame", true},
        {"not JSON", [](RawClient& c) { c.sendBytes(encodeFrame("hello")); }, 400, "the frame is not JSON", false},
        {"not an object", [](RawClient& c) { c.sendBytes(encodeFrame("[1,2]")); }, 400,
         "the frame is not a JSON object", false},
        {"nested too deeply",
         [](RawClient& c) {
             // The brackets balance, so the frame is well-formed JSON and is refused for its depth
             // alone. Code that recurses once per level could run out of stack on 300000 of them.
             std::string ext = std::string(300000, '[') + std::string(300000, ']');
             c.sendBytes(encodeFrame(R"({"id":1,"op":"message.send","message":{"id":"deep","to":"bob","group":false,)"
                                     R"("bodies":[{"type":"text","text":"x"}],"ext":{"a":)" + ext + "}}}"));
         },
         400, "the frame is nested too deeply", false},
        {"acknowledgement list of the wrong type",
         [](RawClient& c) { c.sendJson({{"id", 1}, {"op", "message.ack"}, {"seqs", "1,2"}}); }, 400,
         "field 'seqs' must be a list of at most 10000", false},
        {"acknowledgement of a text",
         [](RawClient& c) { c.sendJson({{"id", 1}, {"op", "message.ack"}, {"seqs", {1, "2"}}}); }, 400,
         "field 'seqs' must hold whole numbers", false},
        {"id of the wrong type", [](RawClient& c) { c.sendJson({{"id", "x"}, {"op", "contacts"}}); }, 400,
         "field 'id' must be an integer", false},
        {"op of the wrong type", [](RawClient& c) { c.sendJson({{"id", 1}, {"op", 5}}); }, 400,
         "field 'op' must be a text", false},
        {"unknown operation", [](RawClient& c) { c.sendJson({{"id", 1}, {"op", "fly"}}); }, 400,
         "unknown operation 'fly'", false},
        {"user of the wrong type", [](RawClient& c) { c.sendJson({{"id", 1}, {"op", "contact.request"}, {"user", 42}}); },
         400, "field 'user' must be a text", false},
        {"style out of range",
         [](RawClient& c) {
             // The other fields are well formed, so only the style can be refused; GroupRules
             // below uses 0 to 3.
             c.sendJson({{"id", 1}, {"op", "group.create"}, {"subject", "x"}, {"invitees", json::array()}, {"style", 9}});
         },
         400, "field 'style' is out of range", false},
        {"attachment name with ../",
         [](RawClient& c) { c.sendJson({{"id", 1}, {"op", "file.put"}, {"name", "../../etc/passwd"}}, "data"); }, 400,
         "bad file name", false},
        {"download key with ../",
         [](RawClient& c) { c.sendJson({{"id", 1}, {"op", "file.get"}, {"key", "../store.sqlite"}}); }, 400,
         "field 'key' is not a file key", false},
        {"message id with ../",
         [](RawClient& c) {
             // The request's own id is a number and passes. The refusal is about the id inside the
             // message, which is a text with rules of its own.
             c.sendJson({{"id", 1},
                         {"op", "message.send"},
                         {"message", {{"id", "../m"}, {"to", "bob"}, {"group", false},
                                      {"bodies", {{{"type", "text"}, {"text", "hi"}}}}}}});
         },
         400, "field 'id' is not a message id", false},
        {"bodies of the wrong type",
         [](RawClient& c) {
             c.sendJson({{"id", 1},
                         {"op", "message.send"},
                         {"message", {{"id", "m3"}, {"to", "bob"}, {"group", false}, {"bodies", "hi"}}}});
         },
         400, "field 'bodies' must hold 1 to 8 bodies", false},
        {"attachment of somebody else",
         [](RawClient& c) {
             // Thirty-two letters have the form of a file key, unlike the row with ../ above. The
             // request therefore gets as far as looking for the file and ends in 404, not 400.
             c.sendJson({{"id", 1},
                         {"op", "message.send"},
                         {"message",
                          {{"id", "m1"},
                           {"to", "bob"},
                           {"group", false},
                           {"bodies", {{{"type", "voice"}, {"key", std::string(32, 'a')}, {"name", "a.wav"}, {"duration", 1}}}}}}});
         },
         404, "no such file", false},
        {"ext that is not an object",
         [](RawClient& c) {
             c.sendJson({{"id", 1},
                         {"op", "message.send"},
                         {"message",
                          {{"id", "m2"}, {"to", "bob"}, {"group", false}, {"ext", "x"},
                           {"bodies", {{{"type", "text"}, {"text", "hi"}}}}}}});
         },
         400, "field 'ext' must be an object", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto alice = signIn("alice");
        row.send(*alice);
        // Generous: the deeply nested frame takes seconds to refuse under the sanitizers.
        auto reply = alice->nextJson();
        ASSERT_TRUE(reply) << "no answer";
        EXPECT_EQ(code(*reply), row.code);
        EXPECT_EQ((*reply)["error"].value("text", ""), row.text);
        if (row.closes) {
            EXPECT_TRUE(alice->closedByServer());
        } else {
            // contacts is answered only to a signed-in user, so an ok shows that the session
            // survived along with the connection.
            EXPECT_TRUE(alice->call({{"op", "contacts"}}).value("ok", false)) << "connection did not survive";
        }
        EXPECT_TRUE(bob->call({{"op", "contacts"}}).value("ok", false)) << "another client was affected";
    }
    EXPECT_EQ(server_->storedFileCount(), filesBefore);
    EXPECT_EQ(server_->offlineCount("bob"), 0u);
}

// Everything runs on one connection, so each refusal also shows that the connection stays usable
// after it. The order counts: contacts is tried before any sign-in, and dave must be registered
// before the name can be taken or signed in.
TEST_F(MessagingServerTest, AccountsAndSignInRules) {
    RawClient c(server_->port());
    EXPECT_EQ(code(c.call({{"op", "contacts"}})), 401);
    EXPECT_EQ(code(c.call({{"op", "register"}, {"user", "dave"}, {"password", "pw"}})), 0);
    EXPECT_EQ(code(c.call({{"op", "register"}, {"user", "dave"}, {"password", "x"}})), 1007);
    EXPECT_EQ(code(c.call({{"op", "register"}, {"user", "../x"}, {"password", "x"}})), 400);
    // A wrong password and an unknown user get the same code, so the answer does not tell whether
    // the account exists.
    EXPECT_EQ(code(c.call({{"op", "login"}, {"user", "dave"}, {"password", "bad"}, {"appKey", "k"}})), 1005);
    EXPECT_EQ(code(c.call({{"op", "login"}, {"user", "nobody"}, {"password", "pw"}, {"appKey", "k"}})), 1005);
    // The password is right here; the login is refused for the missing appKey.
    EXPECT_EQ(code(c.call({{"op", "login"}, {"user", "dave"}, {"password", "pw"}})), 400);
    EXPECT_EQ(code(c.call({{"op", "login"}, {"user", "dave"}, {"password", "pw"}, {"appKey", "k"}})), 0);
    EXPECT_TRUE(server_->isSignedIn("dave"));
}

TEST_F(MessagingServerTest, SecondSignInEndsTheFirstSession) {
    auto first = signIn("alice");
    auto second = signIn("alice");
    // The event has to reach the first client before its connection is closed, or it could not
    // tell being replaced from a lost link.
    auto ev = first->event();
    ASSERT_TRUE(ev);
    EXPECT_EQ((*ev)["ev"], "kicked");
    EXPECT_TRUE(first->closedByServer());
    EXPECT_TRUE(second->call({{"op", "contacts"}}).value("ok", false));
}

TEST_F(MessagingServerTest, RemovedAccountIsToldAndGone) {
    auto alice = signIn("alice");
    // Removed through the server object while alice is connected. She must hear of it before the
    // close, as with a second sign-in.
    EXPECT_TRUE(server_->removeAccount("alice"));
    auto ev = alice->event();
    ASSERT_TRUE(ev);
    EXPECT_EQ((*ev)["ev"], "removed");
    EXPECT_TRUE(alice->closedByServer());
    EXPECT_FALSE(server_->hasAccount("alice"));
}

TEST_F(MessagingServerTest, RefusingDropsTheLinksAndTakesNoneUntilItEnds) {
    auto alice = signIn("alice");
    const uint16_t port = server_->port();
    server_->setRefuse(true);
    EXPECT_TRUE(alice->closedByServer());
    // The dropped link must end the session on the server's side too, or alice would still count
    // as signed in with no connection behind her.
    EXPECT_FALSE(server_->isSignedIn("alice"));
    // A refused connect does not throw here: the client object is made all the same and reports
    // that it is not connected.
    EXPECT_FALSE(RawClient(port).connected());
    server_->setRefuse(false);
    // The same port and the same accounts.
    EXPECT_EQ(server_->port(), port);
    auto again = signIn("alice");
    EXPECT_TRUE(again->call({{"op", "contacts"}}).value("ok", false));
}

// A held op is handled at once (bob hears the request) and answered only when
// released; the answers to other requests meanwhile go out as usual.
TEST_F(MessagingServerTest, AHeldAnswerGoesOutWhenReleasedAndNothingElseWaits) {
    auto alice = signIn("alice");
    auto bob = signIn("bob");
    server_->holdAnswers("contact.request");
    // The test picks the id itself, so that it can recognise the late answer by its re field.
    // sendJson does not wait for an answer, where call would block on the one being held.
    alice->sendJson({{"id", 900}, {"op", "contact.request"}, {"user", "bob"}, {"message", "hi"}});
    auto request = bob->event();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->value("ev", ""), "friend.request");
    // Sent after the held one and answered before it.
    auto contacts = alice->call({{"op", "contacts"}});
    EXPECT_TRUE(contacts.value("ok", false));
    EXPECT_NE(contacts.value("re", 0), 900);
    server_->releaseAnswers();
    auto held = alice->nextJson();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->value("re", 0), 900);
    EXPECT_TRUE(held->value("ok", false));
    // Answered at once again.
    EXPECT_EQ(code(alice->call({{"op", "contact.request"}, {"user", "carol"}, {"message", "hi"}})), 0);
}

// One restart lies between the request and bob's first sign-in, another between alice's messages
// and his second. What he receives after each can therefore come only from the store.
TEST_F(MessagingServerTest, FriendsRequestsAndOfflineMessagesSurviveARestart) {
    {
        auto alice = signIn("alice");
        EXPECT_EQ(code(alice->call({{"op", "contact.request"}, {"user", "bob"}, {"message", "hi bob"}})), 0);
        auto contacts = alice->call({{"op", "contacts"}})["contacts"];
        ASSERT_EQ(contacts.size(), 1u);
        // bob is in alice's list before he has answered, marked as pending.
        EXPECT_EQ(contacts[0], (json{{"user", "bob"}, {"follow", 0}, {"pending", true}}));
    }
    restartServer();
    auto bob = signIn("bob");
    auto req = bob->event();
    ASSERT_TRUE(req);
    // The whole event is compared, so a missing, changed or additional field fails here.
    EXPECT_EQ(*req, (json{{"ev", "friend.request"}, {"from", "alice"}, {"message", "hi bob"}}));
    EXPECT_EQ(code(bob->call({{"op", "contact.accept"}, {"user", "alice"}})), 0);
    // Accepting uses the request up, so a second accept finds none and gets 404.
    EXPECT_EQ(code(bob->call({{"op", "contact.accept"}, {"user", "alice"}})), 404);
    // Signed out so that alice's messages below find bob away and wait in his inbox.
    bob->call({{"op", "logout"}});

    auto alice = signIn("alice");
    auto accepted = alice->event();
    ASSERT_TRUE(accepted);
    // alice had no session when bob accepted, so this event waited for her sign-in.
    EXPECT_EQ(*accepted, (json{{"ev", "friend.accepted"}, {"user", "bob"}}));
    for (int i = 0; i < 3; ++i) {
        auto r = alice->call({{"op", "message.send"},
                              {"message",
                               {{"id", "m" + std::to_string(i)},
                                {"to", "bob"},
                                {"group", false},
                                {"bodies", {{{"type", "text"}, {"text", "n" + std::to_string(i)}}}}}}});
        EXPECT_TRUE(r.value("ok", false)) << r.dump();
    }
    EXPECT_EQ(server_->offlineCount("bob"), 3u);
    restartServer();
    bob = signIn("bob");
    auto offline = bob->event();
    ASSERT_TRUE(offline);
    ASSERT_EQ((*offline)["ev"], "offline");
    ASSERT_EQ((*offline)["messages"].size(), 3u);
    // The last of the three is n2, so the inbox keeps the order in which they were sent.
    EXPECT_EQ((*offline)["messages"][2]["bodies"][0]["text"], "n2");
    // They stay in the inbox until the client says it holds them.
    EXPECT_EQ(server_->offlineCount("bob"), 3u);
    // Acknowledging works by the seq each message carried, not by its id, so the numbers are
    // collected from the event itself.
    json seqs = json::array();
    for (const auto& m : (*offline)["messages"]) seqs.push_back(m["seq"]);
    EXPECT_EQ(code(bob->call({{"op", "message.ack"}, {"seqs", seqs}})), 0);
    EXPECT_EQ(server_->offlineCount("bob"), 0u);
    EXPECT_EQ(bob->call({{"op", "contacts"}})["contacts"][0]["user"], "alice");
}

// Sending the key in a message is what opens the file to bob. carol is signed in and uses the same
// valid key, so her 403 comes from who she is and not from what she asks.
TEST_F(MessagingServerTest, AttachmentsAreReadableBySenderAndReceiversOnly) {
    auto alice = signIn("alice");
    auto bob = signIn("bob");
    auto carol = signIn("carol");
    auto put = alice->call({{"op", "file.put"}, {"name", "image.jpg"}}, "JPEGDATA");
    ASSERT_TRUE(put.value("ok", false));
    // The server names the stored file; the name image.jpg given by the client is not the key to
    // fetch it by.
    std::string key = put["key"];
    auto sent = alice->call({{"op", "message.send"},
                             {"message",
                              {{"id", "img1"},
                               {"to", "bob"},
                               {"group", false},
                               {"bodies", {{{"type", "image"}, {"key", key}, {"name", "image.jpg"}, {"width", 4}, {"height", 3}}}}}}});
    ASSERT_TRUE(sent.value("ok", false)) << sent.dump();
    auto ev = bob->event();
    ASSERT_TRUE(ev);
    EXPECT_EQ((*ev)["message"]["bodies"][0]["key"], key);
    EXPECT_TRUE(bob->call({{"op", "file.get"}, {"key", key}}).value("ok", false));
    // The file's bytes travel behind the JSON of the reply, and the client keeps them here.
    EXPECT_EQ(bob->lastBinary, "JPEGDATA");
    EXPECT_EQ(code(carol->call({{"op", "file.get"}, {"key", key}})), 403);
    // A key of the wrong form gets 400 even from somebody who has no right to any file here: the
    // form is judged, not the access.
    EXPECT_EQ(code(carol->call({{"op", "file.get"}, {"key", "../../x"}})), 400);
}

// No client signs in as echo: the server plays that user itself. It accepts the contact request
// unasked and sends each text back behind the prefix 收到：, as the last line checks for one message.
TEST_F(MessagingServerTest, ScriptedUserAcceptsAndAnswers) {
    ScriptedUserOptions echo;
    echo.user = "echo";
    echo.password = "pw";
    server_->addScriptedUser(echo);
    auto alice = signIn("alice");
    alice->call({{"op", "contact.request"}, {"user", "echo"}, {"message", ""}});
    auto accepted = alice->event();
    ASSERT_TRUE(accepted);
    EXPECT_EQ((*accepted)["ev"], "friend.accepted");
    alice->call({{"op", "message.send"},
                 {"message", {{"id", "q1"}, {"to", "echo"}, {"group", false}, {"bodies", {{{"type", "text"}, {"text", "你好"}}}}}}});
    auto answer = alice->event();
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["message"]["from"], "echo");
    EXPECT_EQ((*answer)["message"]["bodies"][0]["text"], "收到：你好");
}

// Four groups, one of each style, go through a table whose rows share them. A row relies on what
// the earlier ones did, so rows cannot be moved or dropped one at a time.
TEST_F(MessagingServerTest, GroupRules) {
    auto alice = signIn("alice");
    auto bob = signIn("bob");
    auto carol = signIn("carol");
    // Makes a group as alice, who becomes its owner, with bob invited, and returns its id. The
    // subject carries the style: create(2) makes S2.
    auto create = [&](int style) {
        auto r = alice->call({{"op", "group.create"}, {"subject", "S" + std::to_string(style)}, {"description", "d"},
                              {"invitees", {"bob"}}, {"message", "alice 邀请你加入群组'S'"}, {"style", style}});
        EXPECT_TRUE(r.value("ok", false)) << r.dump();
        return r["group"]["id"].get<std::string>();
    };
    std::string g0 = create(0), g1 = create(1), g2 = create(2), g3 = create(3);
    auto inv = bob->event();
    ASSERT_TRUE(inv);
    EXPECT_EQ((*inv)["ev"], "group.invitation");
    EXPECT_EQ((*inv)["inviter"], "alice");
    // bob was invited to all four groups and only the first invitation is checked. This drops the
    // events the client has queued so far; one that comes later is passed over by findEvent.
    bob->events.clear();

    // who points into the clients above, which live until the end of the test.
    struct Row {
        const char* name;
        RawClient* who;
        json req;
        int code;
    };
    // What the rows leave behind: bob joins g0 and is removed from it. He joins g1 and invites
    // carol, and then g1 is dissolved. carol applies to g2 and is accepted. She joins g3 and
    // leaves it. The checks after the loop build on exactly this outcome.
    const Row rows[] = {
        {"bob accepts the invitation to the private group", bob.get(), {{"op", "group.acceptInvitation"}, {"gid", g0}}, 0},
        {"accepting twice finds no invitation", bob.get(), {{"op", "group.acceptInvitation"}, {"gid", g0}}, 404},
        {"members of style 0 cannot invite", bob.get(), {{"op", "group.add"}, {"gid", g0}, {"users", {"carol"}}}, 403},
        {"bob joins style 1 by invitation", bob.get(), {{"op", "group.acceptInvitation"}, {"gid", g1}}, 0},
        {"members of style 1 may invite", bob.get(), {{"op", "group.add"}, {"gid", g1}, {"users", {"carol"}}}, 0},
        {"private groups cannot be joined", carol.get(), {{"op", "group.join"}, {"gid", g0}}, 403},
        {"style 3 is joined at once", carol.get(), {{"op", "group.join"}, {"gid", g3}}, 0},
        {"style 3 takes no applications", carol.get(), {{"op", "group.apply"}, {"gid", g3}}, 403},
        {"style 2 is not joined at once", carol.get(), {{"op", "group.join"}, {"gid", g2}}, 403},
        {"style 2 takes an application", carol.get(), {{"op", "group.apply"}, {"gid", g2}, {"message", "让我进"}}, 0},
        {"only the owner decides", bob.get(), {{"op", "group.acceptApplication"}, {"gid", g2}, {"user", "carol"}}, 403},
        {"the owner accepts", alice.get(), {{"op", "group.acceptApplication"}, {"gid", g2}, {"user", "carol"}}, 0},
        {"the owner cannot leave", alice.get(), {{"op", "group.leave"}, {"gid", g3}}, 403},
        {"only the owner removes", carol.get(), {{"op", "group.remove"}, {"gid", g0}, {"users", {"bob"}}}, 403},
        {"the owner removes bob", alice.get(), {{"op", "group.remove"}, {"gid", g0}, {"users", {"bob"}}}, 0},
        {"carol leaves", carol.get(), {{"op", "group.leave"}, {"gid", g3}}, 0},
        {"only the owner dissolves", bob.get(), {{"op", "group.dissolve"}, {"gid", g1}}, 403},
        {"the owner dissolves", alice.get(), {{"op", "group.dissolve"}, {"gid", g1}}, 0},
        {"a dissolved group is gone", bob.get(), {{"op", "group.info"}, {"gid", g1}}, 404},
        {"a group id that is not one", bob.get(), {{"op", "group.info"}, {"gid", "../1"}}, 400},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(code(row.who->call(row.req)), row.code);
    }
    // Reads on until an event of that name comes and throws away those before it. Calls for one
    // client must therefore follow the order of its events: bob's removal from g0 is looked for
    // before the end of g1. A null value means that no further event came.
    auto findEvent = [](RawClient& c, const std::string& name) -> json {
        for (;;) {
            auto e = c.event();
            if (!e) return {};
            if ((*e)["ev"] == name) return *e;
        }
    };
    auto app = findEvent(*alice, "group.application");
    EXPECT_EQ(app.value("applicant", ""), "carol");
    EXPECT_EQ(app.value("reason", ""), "让我进");
    EXPECT_EQ(findEvent(*carol, "group.applicationAccepted").value("gid", ""), g2);
    auto removed = findEvent(*bob, "group.left");
    // Leaving by removal and by dissolution arrive as the same event; the reason tells them apart,
    // 1 for the first and 2 for the second.
    EXPECT_EQ(removed.value("reason", 0), 1);
    EXPECT_EQ(removed["group"].value("id", ""), g0);
    auto dissolved = findEvent(*bob, "group.left");
    EXPECT_EQ(dissolved.value("reason", 0), 2);
    EXPECT_EQ(dissolved["group"].value("id", ""), g1);

    auto mine = bob->call({{"op", "groups.mine"}})["groups"];
    // bob was removed from g0, and g1 is gone. His invitations to g2 and g3 were never accepted,
    // and an open invitation does not make him a member.
    EXPECT_TRUE(mine.empty()) << mine.dump();
    auto pub = carol->call({{"op", "groups.public"}})["groups"];
    // g0 is private and g1 dissolved, which leaves g2 and g3.
    ASSERT_EQ(pub.size(), 2u);
    EXPECT_EQ(pub[0]["id"], g2);
    EXPECT_EQ(pub[0]["members"], (json{"alice", "carol"}));
}

// An ext whose arrays and objects nest `levels` deep (at least 2).
json nestedExt(size_t levels) {
    // The object and the empty array in it are already two levels, and each turn wraps one more
    // array around. nestedExt(4) turns twice, for i = 2 and 3, and gives {"a":[[[]]]}: one object
    // and three arrays. A number below 2 still gives two levels.
    json v = json::array();
    for (size_t i = 2; i < levels; ++i) v = json::array({v});
    return {{"a", v}};
}

// A long absence: the inbox comes in several frames, each one a client reads,
// and nothing is lost or sent twice.
TEST_F(MessagingServerTest, SeventyLongTextsWaitingAtSignInComeInFramesAClientReads) {
    auto alice = signIn("alice");
    // Seventy texts of 61440 bytes make 4300800 bytes, which the test expects to be more than one
    // frame may carry.
    const std::string text(60 * 1024, 'x');
    for (int i = 0; i < 70; ++i) {
        auto r = alice->call(textMessage("long" + std::to_string(i), "bob", text));
        ASSERT_TRUE(r.value("ok", false)) << r.dump();
    }
    ASSERT_EQ(server_->offlineCount("bob"), 70u);

    auto bob = signIn("bob");
    std::vector<std::string> ids;
    json seqs = json::array();
    size_t frames = 0;
    // Counts messages and not frames: where the server cuts the inbox is its own affair, as long
    // as it takes more than one frame and each stays within the client's limit.
    while (ids.size() < 70) {
        auto f = bob->next();  // a frame longer than a client reads never comes out
        ASSERT_TRUE(f) << "after " << ids.size() << " messages";
        EXPECT_LE(f->json.size(), kClientMaxJsonBytes);
        json ev = json::parse(f->json);
        ASSERT_EQ(ev["ev"], "offline");
        ++frames;
        for (const auto& m : ev["messages"]) {
            EXPECT_EQ(m["bodies"][0]["text"], text);
            ids.push_back(m["id"]);
            seqs.push_back(m["seq"]);
        }
    }
    EXPECT_GT(frames, 1u);
    // The texts are all alike, so the ids show the order. A message lost, repeated or out of place
    // between two frames would shift them and fail here.
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], "long" + std::to_string(i));
    // One acknowledgement may cover messages that came in different frames.
    EXPECT_EQ(code(bob->call({{"op", "message.ack"}, {"seqs", seqs}})), 0);
    EXPECT_EQ(server_->offlineCount("bob"), 0u);
}

// A message is checked as it goes out: at most two levels down, in an offline
// event's list, where the frame may nest no deeper than a request.
TEST_F(MessagingServerTest, AMessageIsRefusedWhenItWouldGoOutNestedDeeperThanAFrameMayBe) {
    struct Row {
        const char* name;
        size_t extLevels;
        bool accepted;
    };
    // With E levels in ext, the message has E + 1. The request around it has E + 2, and so has a
    // live event. An offline event has E + 3, since its list adds a level. So there is one depth
    // at which a request still passes while the offline event would be too deep, and the middle
    // row is that one.
    const Row rows[] = {
        {"the deepest a message goes out", kMaxMessageNesting - 1, true},
        {"a level deeper: the request passes, the offline event would not", kMaxMessageNesting, false},
        {"deeper than a request may be", kMaxMessageNesting + 1, false},
    };
    auto alice = signIn("alice");
    auto bob = signIn("bob");
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string id = "deep" + std::to_string(++n);
        json ext = nestedExt(row.extLevels);
        // Bob is signed in (a live event), carol is not (the inbox).
        for (const char* to : {"bob", "carol"}) {
            // Each recipient's message has an id of its own, so that the second is not taken for a
            // repeat of the first.
            auto r = alice->call(textMessage(id + "-" + to, to, "x", ext));
            if (row.accepted) {
                EXPECT_TRUE(r.value("ok", false)) << r.dump();
            } else {
                EXPECT_EQ(code(r), 400);
                EXPECT_EQ(r["error"].value("text", ""), "the frame is nested too deeply");
            }
        }
        // A shallow message behind it: whatever bob got before it is all he gets.
        std::string after = id + "-after";
        ASSERT_TRUE(alice->call(textMessage(after, "bob", "after")).value("ok", false));
        std::vector<std::string> live;
        // Events reach bob in the order alice sent the messages, so once the shallow one is here a
        // deep one cannot still be on its way.
        while (live.empty() || live.back() != after) {
            auto f = bob->next();
            ASSERT_TRUE(f);
            json ev = json::parse(f->json);
            EXPECT_TRUE(nestedAtMost(ev, kMaxNesting)) << "a frame deeper than a client reads";
            ASSERT_EQ(ev["ev"], "message");
            live.push_back(ev["message"]["id"]);
            if (live.back() == id + "-bob") {
                EXPECT_EQ(ev["message"]["ext"], ext);
            }
        }
        // Two when the row is accepted, the deep message and the shallow one; only the shallow one
        // when it is refused.
        EXPECT_EQ(live.size(), row.accepted ? 2u : 1u);

        // A refused message must not be in the inbox either, where it would come out at a later
        // sign-in.
        ASSERT_EQ(server_->offlineCount("carol"), row.accepted ? 1u : 0u);
        if (row.accepted) {
            auto carol = signIn("carol");
            auto f = carol->next();
            ASSERT_TRUE(f);
            json ev = json::parse(f->json);
            EXPECT_TRUE(nestedAtMost(ev, kMaxNesting)) << "a frame deeper than a client reads";
            ASSERT_EQ(ev["ev"], "offline");
            ASSERT_EQ(ev["messages"].size(), 1u);
            EXPECT_EQ(ev["messages"][0]["ext"], ext);
            // Empties the inbox again, since the next row counts from nothing. carol's client goes
            // at the end of this block, so she is away when that row sends to her.
            EXPECT_EQ(code(carol->call({{"op", "message.ack"}, {"seqs", {ev["messages"][0]["seq"]}}})), 0);
            EXPECT_EQ(server_->offlineCount("carol"), 0u);
        }
    }
}

// A store written before messages were checked as they go out may hold one
// too deep for an offline event's list: it goes alone, so that a client that
// refuses it refuses none of the others.
TEST_F(MessagingServerTest, AStoredMessageTooDeepForABatchGoesAloneAndTheOthersAsBefore) {
    auto alice = signIn("alice");
    for (const char* id : {"m1", "m2", "m3"}) ASSERT_TRUE(alice->call(textMessage(id, "bob", id)).value("ok", false));
    alice.reset();
    // The server must be gone before the file is edited, so that the edit meets no other user of
    // the database and the next server reads the changed row.
    server_.reset();
    json deep = json::parse(R"({"id":"m2","from":"alice","to":"bob","group":false,"bodies":[{"type":"text","text":"m2"}]})");
    deep["ext"] = nestedExt(kMaxMessageNesting);  // what a request could carry before
    // Only the body changes, so m2 keeps its place between m1 and m3. The JSON goes into the SQL
    // between single quotes, which works because it holds none itself. The database object is a
    // temporary and is gone before the server starts.
    SqlDatabase(dir_ / "messaging.sqlite").execScript("UPDATE messages SET body = '" + deep.dump() + "' WHERE msgid = 'm2';");
    startServer();

    auto bob = signIn("bob");
    std::vector<std::vector<std::string>> batches;
    json seqs = json::array();
    while (batches.size() < 3) {
        auto ev = bob->event();
        ASSERT_TRUE(ev);
        ASSERT_EQ((*ev)["ev"], "offline");
        batches.emplace_back();
        for (const auto& m : (*ev)["messages"]) {
            batches.back().push_back(m["id"]);
            seqs.push_back(m["seq"]);
        }
    }
    // Three batches and not two: m1 and m3 cannot share a frame without one of them passing m2,
    // and the order must hold.
    EXPECT_EQ(batches, (std::vector<std::vector<std::string>>{{"m1"}, {"m2"}, {"m3"}}));
    EXPECT_EQ(code(bob->call({{"op", "message.ack"}, {"seqs", seqs}})), 0);
    EXPECT_EQ(server_->offlineCount("bob"), 0u);
}

TEST(MessagingStoreVersion, OlderStoresAreTakenAndANewerOneIsRefused) {
    // A store from before versions has this table and no version set; SQLite then reports
    // user_version as 0.
    const char* oldAccounts =
        "CREATE TABLE accounts(user TEXT PRIMARY KEY, password TEXT NOT NULL, created INTEGER);"
        "INSERT INTO accounts VALUES('old', 'pw', 1);";
    struct Row {
        const char* name;
        std::string before;  // SQL run on the folder's store first
        bool opens;
        // The version in the file once the server is done with it. A store that is taken moves up
        // to kSchemaVersion; a refused one must keep its 99.
        int64_t versionAfter;
    };
    const Row rows[] = {
        {"a new folder", "", true, kSchemaVersion},
        {"a store from before versions", oldAccounts, true, kSchemaVersion},
        {"a store from a newer server", std::string(oldAccounts) + "PRAGMA user_version = 99;", false, 99},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::path dir = fs::temp_directory_path() / ("im-store-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        // For the new folder no file is made at all, so the server has to create the database
        // itself.
        if (!row.before.empty()) SqlDatabase(dir / "messaging.sqlite").execScript(row.before);
        if (row.opens) {
            MessagingServer server(MessagingServer::Options{dir});
            server.start();
            // Only the new folder needs this account made. In the older store it must come from
            // the planted table, and the login below would fail if taking the store over had lost
            // it.
            if (row.before.empty()) server.createAccount("old", "pw");
            server.createAccount("bob", "pw");
            // Signs in and sends: every table is there, the accounts it had are kept.
            RawClient c(server.port());
            EXPECT_TRUE(c.call({{"op", "login"}, {"user", "old"}, {"password", "pw"}, {"appKey", "k"}}).value("ok", false));
            auto sent = c.call({{"op", "message.send"},
                                {"message", {{"id", "m1"}, {"to", "bob"}, {"group", false},
                                             {"bodies", {{{"type", "text"}, {"text", "hi"}}}}}}});
            EXPECT_TRUE(sent.value("ok", false)) << sent.dump();
            EXPECT_EQ(server.offlineCount("bob"), 1u);
        } else {
            // The constructor itself throws, so a server on a store it does not know never gets as
            // far as start.
            EXPECT_THROW(MessagingServer(MessagingServer::Options{dir}), SqlError);
        }
        // Read through a new connection after the server's scope has ended, so this is what the
        // file holds and not what a running server believes.
        EXPECT_EQ(SqlDatabase(dir / "messaging.sqlite").query("PRAGMA user_version").at(0).integer(0), row.versionAfter);
        fs::remove_all(dir);
    }
}

}  // namespace
}  // namespace sim::messaging
