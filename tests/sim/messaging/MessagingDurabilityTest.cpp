// What the server acknowledged survives it: messages to a recipient who is
// signed in but not reading are in the server's database before the sender
// hears "ok", so a SIGKILL loses none of them, and each reaches the recipient
// once, also when the sender sends every id again.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "tests/sim/messaging/RawClient.h"
#include "tests/sim/messaging/ServerProcess.h"

namespace sim::messaging {
namespace {

using json = nlohmann::json;
using test::RawClient;
using test::textMessage;
using test::ServerProcess;
namespace fs = std::filesystem;

constexpr int kMessages = 500;

std::unique_ptr<RawClient> signIn(uint16_t port, const std::string& user) {
    auto c = std::make_unique<RawClient>(port);
    auto r = c->call({{"op", "login"}, {"user", user}, {"password", "pw"}, {"appKey", "test#app"}});
    EXPECT_TRUE(r.value("ok", false)) << r.dump();
    return c;
}

// Reads bob's events until the sentinel message arrives; counts every
// message id seen on the way (the sentinel excluded).
std::map<std::string, int> readUntilSentinel(RawClient& bob, const std::string& sentinel) {
    std::map<std::string, int> seen;
    for (;;) {
        auto ev = bob.event();
        if (!ev) {
            ADD_FAILURE() << "the sentinel never came";
            return seen;
        }
        json list = json::array();
        if ((*ev)["ev"] == "message") list.push_back((*ev)["message"]);
        if ((*ev)["ev"] == "offline") list = (*ev)["messages"];
        json seqs = json::array();
        bool done = false;
        for (const auto& m : list) {
            seqs.push_back(m["seq"]);
            if (m["id"] == sentinel) done = true;
            else ++seen[m["id"].get<std::string>()];
        }
        if (!seqs.empty()) {
            EXPECT_TRUE(bob.call({{"op", "message.ack"}, {"seqs", seqs}}).value("ok", false));
        }
        if (done) return seen;
    }
}

struct Row {
    const char* name;
    int stopSignal;
    bool resendBeforeRecipient;  // the sender sends every id again after the restart, before bob signs in
    bool resendAfterRecipient;   // ... or after bob has signed in and read them
};

TEST(MessagingDurabilityTest, AcknowledgedMessagesSurviveAKilledServerAndArriveOnce) {
    const Row rows[] = {
        {"SIGKILL", SIGKILL, false, false},
        {"SIGKILL, every id sent again before the recipient signs in", SIGKILL, true, false},
        {"SIGKILL, every id sent again after the recipient signed in", SIGKILL, false, true},
        {"a clean stop", SIGTERM, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::path data = fs::temp_directory_path() / ("im-durable-" + std::to_string(std::random_device{}()));
        fs::create_directories(data);
        std::set<std::string> ids;
        {
            ServerProcess server(data, {"alice:pw", "bob:pw"});
            auto bob = signIn(server.port(), "bob");  // signed in, never reads from here on
            auto alice = signIn(server.port(), "alice");
            for (int i = 0; i < kMessages; ++i) {
                std::string id = "m" + std::to_string(i);
                ids.insert(id);
                auto r = alice->call(textMessage(id, "bob", "text " + std::to_string(i)));
                ASSERT_TRUE(r.value("ok", false)) << r.dump();
            }
            server.stop(row.stopSignal);
        }
        ServerProcess server(data, {});
        auto alice = signIn(server.port(), "alice");
        auto resendAll = [&] {
            for (const auto& id : ids) {
                auto r = alice->call(textMessage(id, "bob", "again"));
                ASSERT_TRUE(r.value("ok", false)) << r.dump();
            }
        };
        if (row.resendBeforeRecipient) resendAll();
        auto bob = signIn(server.port(), "bob");
        if (row.resendAfterRecipient) resendAll();
        ASSERT_TRUE(alice->call(textMessage("sentinel", "bob", "last")).value("ok", false));
        auto seen = readUntilSentinel(*bob, "sentinel");
        EXPECT_EQ(seen.size(), ids.size());
        for (const auto& id : ids) EXPECT_EQ(seen[id], 1) << id;
        fs::remove_all(data);
        fs::remove(data.string() + ".ready");
    }
}

TEST(MessagingDurabilityTest, UnacknowledgedMessagesComeAgainAtTheNextSignInAndAcknowledgedOnesDoNot) {
    fs::path data = fs::temp_directory_path() / ("im-durable-" + std::to_string(std::random_device{}()));
    fs::create_directories(data);
    ServerProcess server(data, {"alice:pw", "bob:pw"});
    auto alice = signIn(server.port(), "alice");
    {
        auto bob = signIn(server.port(), "bob");
        ASSERT_TRUE(alice->call(textMessage("kept", "bob", "read, not acknowledged")).value("ok", false));
        auto ev = bob->event();
        ASSERT_TRUE(ev);
        EXPECT_EQ((*ev)["message"]["id"], "kept");
    }
    server.stop(SIGKILL);
    ServerProcess again(data, {});
    alice = signIn(again.port(), "alice");
    auto bob = signIn(again.port(), "bob");
    ASSERT_TRUE(alice->call(textMessage("sentinel", "bob", "last")).value("ok", false));
    EXPECT_EQ(readUntilSentinel(*bob, "sentinel"), (std::map<std::string, int>{{"kept", 1}}));
    // All acknowledged now: a new session hears only a new sentinel.
    bob = signIn(again.port(), "bob");
    ASSERT_TRUE(alice->call(textMessage("sentinel2", "bob", "last")).value("ok", false));
    EXPECT_TRUE(readUntilSentinel(*bob, "sentinel2").empty());
    fs::remove_all(data);
    fs::remove(data.string() + ".ready");
}

// Sends that do not wait for their answers are taken in batches: an answer
// "ok" goes out only once its batch is stored, so whatever was answered before
// a SIGKILL is there after it, once.
TEST(MessagingDurabilityTest, PipelinedSendsAnsweredBeforeAKillSurviveIt) {
    fs::path data = fs::temp_directory_path() / ("im-durable-" + std::to_string(std::random_device{}()));
    fs::create_directories(data);
    constexpr int kSent = 3000;
    std::set<std::string> answered;
    {
        ServerProcess server(data, {"alice:pw", "bob:pw"});
        auto bob = signIn(server.port(), "bob");  // signed in, never reads from here on
        auto alice = signIn(server.port(), "alice");
        std::string frames;
        for (int i = 0; i < kSent; ++i) {
            json req = textMessage("p" + std::to_string(i), "bob", "text " + std::to_string(i));
            req["id"] = 1000 + i;
            frames += encodeFrame(req.dump(), {});
        }
        alice->sendBytes(frames);
        // Killed once some are answered, while more are on their way.
        while (answered.size() < kSent / 4) {
            auto r = alice->nextJson();
            ASSERT_TRUE(r) << "the answers stopped";
            if (!r->contains("re")) continue;
            ASSERT_TRUE(r->value("ok", false)) << r->dump();
            answered.insert("p" + std::to_string((*r)["re"].get<int>() - 1000));
        }
        server.stop(SIGKILL);
    }
    ServerProcess server(data, {});
    auto alice = signIn(server.port(), "alice");
    auto bob = signIn(server.port(), "bob");
    ASSERT_TRUE(alice->call(textMessage("sentinel", "bob", "last")).value("ok", false));
    auto seen = readUntilSentinel(*bob, "sentinel");
    for (const auto& [id, times] : seen) EXPECT_EQ(times, 1) << id;
    for (const auto& id : answered) EXPECT_EQ(seen[id], 1) << id;
    fs::remove_all(data);
    fs::remove(data.string() + ".ready");
}

}  // namespace
}  // namespace sim::messaging
