// What the application hands the library around sign-in: the nick name and
// push options (set before the session exists or while its first answers are
// still on their way), the device token (before or after sign-in) and
// automatic fetching of the contact list.
#include "tests/platform/im/HeldLink.h"
#include "tests/platform/im/ImTestSupport.h"

namespace im::test {
namespace {

class ImSessionSettingsTest : public TwoClientTest {};

struct SettingsRow {
    const char* name;
    std::function<void(Client&)> beforeSignIn;
    std::function<void(Client&)> afterSignIn;
    std::function<bool(Peer&)> holds;  // pumped until true
};

TEST_F(ImSessionSettingsTest, WhatIsHandedOverAroundSignInTakesEffect) {
    {
        // bob already is alice's contact on the server, so a fetched list is not empty.
        Peer& alice = signIn("alice");
        Peer& bob = signIn("bob");
        befriend(alice, bob);
        signOut(alice);
        signOut(bob);
        peers_.clear();
    }
    const std::vector<uint8_t> token = {0xde, 0xad, 0xbe, 0xef};
    const SettingsRow rows[] = {
        {"nick name set before signing in is kept", [](Client& c) { c.setNickName("小明"); }, nullptr,
         [](Peer& p) { return p.client->pushOptions().nickName == "小明"; }},
        {"nick name set while signed in is kept", nullptr, [](Client& c) { c.setNickName("小红"); },
         [](Peer& p) { return p.client->pushOptions().nickName == "小红"; }},
        {"push options updated right after signing in are kept", nullptr,
         [](Client& c) {
             PushOptions o;
             o.displayStyle = 1;
             o.noDisturbing = true;
             o.noDisturbingStartH = 23;
             o.noDisturbingEndH = 6;
             c.updatePushOptions(o);
         },
         [](Peer& p) { return p.client->pushOptions().noDisturbingStartH == 23 && p.client->pushOptions().displayStyle == 1; }},
        {"device token before signing in is bound after it",
         [&](Client& c) { c.registerDeviceToken(token); }, nullptr,
         [](Peer& p) { return p.log->count("deviceBound") == 1 && p.log->last("deviceBound")->args[0].empty(); }},
        {"device token while signed in is bound at once", nullptr, [&](Client& c) { c.registerDeviceToken(token); },
         [](Peer& p) { return p.log->count("deviceBound") == 1 && p.log->last("deviceBound")->args[0].empty(); }},
        {"automatic contact fetch fills the local list",
         [](Client& c) { c.setAutoFetchContacts(true); }, nullptr,
         [](Peer& p) {
             return p.log->count("contactListChanged") >= 1 && p.client->contacts().size() == 1 &&
                    p.client->contacts()[0].username == "bob";
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        peers_.push_back(std::make_unique<Peer>(makePeer("alice")));
        Peer& p = *peers_.back();
        if (row.beforeSignIn) row.beforeSignIn(*p.client);
        bool done = false;
        p.client->signIn("alice", "pw", [&](std::optional<kit::Dictionary>, OptError e) {
            EXPECT_FALSE(e);
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        if (row.afterSignIn) row.afterSignIn(*p.client);
        // The answers of sign-in (push options, lists) are in before judging.
        ASSERT_TRUE(settle(*p.client));
        EXPECT_TRUE(waitUntil([&] { return row.holds(p); }, 60));
        signOut(p);
        peers_.clear();
    }
}

TEST_F(ImSessionSettingsTest, OptionsSetAfterTheSignInRequestWentOutAreNewerThanTheServersAnswer) {
    {
        // The server keeps a nick name and a display style for alice.
        Peer& alice = signIn("alice");
        PushOptions o;
        o.nickName = "小明";
        o.displayStyle = 1;
        bool saved = false;
        alice.client->updatePushOptions(o, [&](OptError e) {
            EXPECT_FALSE(e);
            saved = true;
        });
        ASSERT_TRUE(waitUntil([&] { return saved; }));
        signOut(alice);
        peers_.clear();
    }
    struct Row {
        const char* name;
        std::function<void(Client&)> whileAnswerHeld;
        std::function<bool(const PushOptions&)> expected;
    };
    const Row rows[] = {
        {"nothing set: the server's options are taken", nullptr,
         [](const PushOptions& o) { return o.nickName == "小明" && o.displayStyle == 1; }},
        {"nick name set after the request left without it is kept", [](Client& c) { c.setNickName("小红"); },
         [](const PushOptions& o) { return o.nickName == "小红"; }},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HeldLink link(server_->port());
        link.hold(true);
        Client::Options options = optionsFor("alice");
        options.home = root_ / ("home-held-" + std::to_string(index++));  // nothing saved from earlier sign-ins
        options.port = link.port();
        peers_.push_back(std::make_unique<Peer>(makePeer("alice", options)));
        Peer& p = *peers_.back();
        bool done = false;
        p.client->signIn("alice", "pw", [&](std::optional<kit::Dictionary>, OptError e) {
            EXPECT_FALSE(e);
            done = true;
        });
        // The server has answered the sign-in; the answer waits in the link.
        ASSERT_TRUE(waitUntil([&] { return link.bytesFromClient() > 0 && link.bytesFromServer() > 0; }));
        if (row.whileAnswerHeld) row.whileAnswerHeld(*p.client);
        link.hold(false);
        ASSERT_TRUE(waitUntil([&] { return done; }));
        // The group list is asked for after the push options, on the same link:
        // once it is in, so is the push options' answer.
        ASSERT_TRUE(waitUntil([&] { return p.log->count("groupListUpdated") > 0; }));
        const PushOptions o = p.client->pushOptions();
        EXPECT_TRUE(row.expected(o)) << "nick " << o.nickName << ", style " << o.displayStyle;
        signOut(p);
        peers_.clear();
    }
}

}  // namespace
}  // namespace im::test
