// The client against a server that misbehaves: every row must end in a
// defined result (an error for the caller, or a dropped and re-made link)
// within a bounded time, with bounded memory and without a crash.
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>

#include "tests/platform/im/HostileServer.h"
#include "tests/platform/im/ImTestSupport.h"

namespace im::test {
namespace {

using json = nlohmann::json;

long residentKb() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

json loginId(const json& login) { return login.is_object() && login.contains("id") ? login["id"] : json(0); }

void answerLogin(HostileServer& s, int fd, const json& login) {
    s.write(fd, HostileServer::frame(json{{"re", loginId(login)}, {"ok", true}, {"user", "alice"}}.dump()));
}

struct HostileSignInRow {
    const char* name;
    HostileServer::Script script;
    bool readLogin;
    std::vector<int> codes;  // any of these
};

class ImHostileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::mainLoop().bindToCurrentThread();
        home_ = fs::temp_directory_path() / ("im-hostile-" + std::to_string(std::random_device{}()));
    }
    void TearDown() override { fs::remove_all(home_); }
    // A short request time-out where the row waits it out; elsewhere one for a
    // busy machine, so a slow answer cannot end in a time-out instead of its own code.
    static constexpr double kShortTimeout = 0.5;
    static constexpr double kBusyMachineTimeout = 30;
    Client::Options options(uint16_t port, double requestTimeout) {
        Client::Options o;
        o.home = home_;
        o.port = port;
        o.requestTimeout = requestTimeout;
        o.reconnectDelay = 0.05;
        return o;
    }
    fs::path home_;
};

TEST_F(ImHostileServerTest, EverySignInReplyEndsInAnErrorWithinBoundedTimeAndMemory) {
    const std::string garbage = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
    const HostileSignInRow rows[] = {
        {"no reply", [](HostileServer& s, int fd, const json&, int) { s.idle(fd); }, true, {kErrorTimeout}},
        {"a partial reply",
         [](HostileServer& s, int fd, const json& login, int) {
             std::string f = HostileServer::frame(json{{"re", loginId(login)}, {"ok", true}}.dump());
             s.write(fd, f.substr(0, f.size() / 2));
             s.idle(fd);
         },
         true, {kErrorTimeout}},
        {"garbage",
         [garbage](HostileServer& s, int fd, const json&, int) {
             s.write(fd, garbage);
             s.idle(fd);
         },
         true, {kErrorConnectFailed}},
        {"a frame that is not JSON",
         [](HostileServer& s, int fd, const json&, int) {
             s.write(fd, HostileServer::frame("{\"re\": 1, \"ok\": tru"));
             s.idle(fd);
         },
         true, {kErrorConnectFailed}},
        {"'ok' as a text",
         [](HostileServer& s, int fd, const json& login, int) {
             s.write(fd, HostileServer::frame(json{{"re", loginId(login)}, {"ok", "true"}}.dump()));
             s.idle(fd);
         },
         true, {500}},
        {"'re' as a text",
         [](HostileServer& s, int fd, const json& login, int) {
             s.write(fd, HostileServer::frame(json{{"re", loginId(login).dump()}, {"ok", true}}.dump()));
             s.idle(fd);
         },
         true, {kErrorConnectFailed}},
        {"an error whose code is a text",
         [](HostileServer& s, int fd, const json& login, int) {
             s.write(fd, HostileServer::frame(
                             json{{"re", loginId(login)}, {"ok", false}, {"error", {{"code", "1005"}, {"text", 7}}}}.dump()));
             s.idle(fd);
         },
         true, {500}},
        {"a huge length",
         [](HostileServer& s, int fd, const json&, int) {
             s.write(fd, HostileServer::header(0xffffffffu, 0xffffffffu));
             s.idle(fd);
         },
         true, {kErrorConnectFailed}},
        {"an endless reply",
         [](HostileServer& s, int fd, const json&, int) {
             s.write(fd, HostileServer::header(4u << 20, 0));
             std::string zeros(64 << 10, '\0');
             while (s.write(fd, zeros)) {
             }
         },
         true, {kErrorConnectFailed, kErrorTimeout}},
        {"a trickled reply",
         [](HostileServer& s, int fd, const json& login, int) {
             std::string f = HostileServer::frame(json{{"re", loginId(login)}, {"ok", true}, {"pad", std::string(4096, 'x')}}.dump());
             for (char c : f) {
                 if (!s.write(fd, std::string(1, c))) return;
                 std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the server's pace, not the test's
             }
         },
         true, {kErrorTimeout}},
        {"a close", [](HostileServer&, int, const json&, int) {}, true, {kErrorConnectFailed}},
        {"a stall that never reads", [](HostileServer& s, int, const json&, int) {
             while (!s.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
         },
         false, {kErrorTimeout}},
    };
    long before = residentKb();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HostileServer server(row.script, row.readLogin);
        const bool waitsOut = std::find(row.codes.begin(), row.codes.end(), kErrorTimeout) != row.codes.end();
        auto client = Client::create(options(server.port(), waitsOut ? kShortTimeout : kBusyMachineTimeout));
        client->registerApp("key#app", "cert");
        int calls = 0;
        OptError error;
        client->signIn("alice", "pw", [&](std::optional<kit::Dictionary>, OptError e) {
            ++calls;
            error = e;
        });
        ASSERT_TRUE(waitUntil([&] { return calls > 0; }, 2 * kBusyMachineTimeout));
        ASSERT_TRUE(error);
        EXPECT_NE(std::find(row.codes.begin(), row.codes.end(), error->code), row.codes.end()) << error->code;
        EXPECT_FALSE(client->isSignedIn());
        client.reset();
    }
    EXPECT_LT(residentKb() - before, 256 * 1024) << "memory grew by more than 256 MB";
}

struct HostileEventRow {
    const char* name;
    std::string bytes;  // sent after a successful sign-in
};

TEST_F(ImHostileServerTest, AMalformedPushAfterSignInDropsTheLinkAndTheClientReconnects) {
    const HostileEventRow rows[] = {
        {"a message event whose message is a text", HostileServer::frame(json{{"ev", "message"}, {"message", "hi"}}.dump())},
        {"an offline event whose list is an object", HostileServer::frame(json{{"ev", "offline"}, {"messages", json::object()}}.dump())},
        {"a friend request from a number", HostileServer::frame(json{{"ev", "friend.request"}, {"from", 3}}.dump())},
        {"group.left without a group", HostileServer::frame(json{{"ev", "group.left"}, {"reason", "two"}}.dump())},
        {"an event named by a number", HostileServer::frame(json{{"ev", 12}}.dump())},
        {"a late reply with 'ok' as a text", HostileServer::frame(json{{"re", 99999}, {"ok", "yes"}}.dump())},
        {"a frame that is not an object", HostileServer::frame("[1,2,3]")},
        {"a huge length", HostileServer::header(0x7fffffffu, 0)},
        {"a message whose ext is nested a million deep",
         HostileServer::frame(R"({"ev":"message","message":{"id":"m1","from":"bob","to":"alice","bodies":[{"type":"text",)"
                              R"("text":"x"}],"ext":{"a":)" +
                              std::string(1000000, '[') + std::string(1000000, ']') + "}}}")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HostileServer server([&row](HostileServer& s, int fd, const json& login, int connection) {
            answerLogin(s, fd, login);
            if (connection == 0) s.write(fd, row.bytes);
            s.idle(fd);
        });
        auto client = Client::create(options(server.port(), kBusyMachineTimeout));
        auto log = std::make_shared<EventLog>();
        client->addDelegate(log);
        client->registerApp("key#app", "cert");
        bool done = false;
        OptError error;
        client->signIn("alice", "pw", [&](std::optional<kit::Dictionary>, OptError e) {
            error = e;
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        ASSERT_FALSE(error) << error->description;
        // The second connection is the reconnection after the protocol error; the
        // million-deep frame alone takes seconds to refuse under the sanitizers,
        // far more on a busy machine.
        ASSERT_TRUE(waitUntil([&] { return server.connections() >= 2 && log->count("reconnected") > 0; }, 240));
        EXPECT_EQ(log->last("reconnected")->args.at(0), "");
        EXPECT_TRUE(client->isSignedIn());
        EXPECT_EQ(log->count("messageReceived"), 0);
        client.reset();
    }
}

// Each frame the client sends, read whole on one connection (none lost when several come in one read).
class FrameReader {
public:
    FrameReader(HostileServer& s, int fd) : s_(s), fd_(fd) {}
    json next() {
        for (;;) {
            if (buf_.size() >= 8) {
                auto be = [&](size_t at) {
                    return uint32_t(uint8_t(buf_[at])) << 24 | uint32_t(uint8_t(buf_[at + 1])) << 16 |
                           uint32_t(uint8_t(buf_[at + 2])) << 8 | uint32_t(uint8_t(buf_[at + 3]));
                };
                const size_t total = 8 + size_t(be(0)) + be(4);
                if (buf_.size() >= total) {
                    json j = json::parse(buf_.substr(8, be(0)), nullptr, false);
                    buf_.erase(0, total);
                    return j;
                }
            }
            if (!s_.waitReadable(fd_)) return nullptr;
            char chunk[4096];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return nullptr;
            buf_.append(chunk, size_t(n));
        }
    }

private:
    HostileServer& s_;
    int fd_;
    std::string buf_;
};

json nested(int levels) {
    json inner = json::object();
    for (int i = 0; i < levels - 1; ++i) inner = json{{"a", inner}};
    return inner;
}

json textMessage(const std::string& id, int64_t seq, json ext = nullptr) {
    json m = {{"id", id},         {"from", "bob"}, {"to", "alice"}, {"seq", seq},
              {"timestamp", seq}, {"bodies", json::array({{{"type", "text"}, {"text", id}}})}};
    if (!ext.is_null()) m["ext"] = std::move(ext);
    return m;
}

// One malformed message among others: it is refused alone and acknowledged, so
// the server never offers it again; the others are stored; the link stays.
TEST_F(ImHostileServerTest, AMalformedMessageIsRefusedAloneAndTheLinkStays) {
    json badId = textMessage("x", 1);
    badId["id"] = 7;
    json badBody = textMessage("y", 4);
    badBody["bodies"] = json::array({{{"type", "text"}, {"text", 5}}});
    // The deepest a server passes in a request (ext 62 deep), inside the list of an offline event.
    json deepest = textMessage("deepest", 3, nested(62));
    // Deeper than any record: its frame is read, the message is not.
    json tooDeep = textMessage("too-deep", 5, nested(64));
    const std::vector<std::string> frames = {
        json{{"ev", "offline"}, {"messages", json::array({badId, textMessage("first", 2), deepest, badBody})}}.dump(),
        json{{"ev", "message"}, {"message", tooDeep}}.dump(),
        json{{"ev", "message"}, {"message", textMessage("last", 6)}}.dump(),
    };
    std::mutex mu;
    std::set<int64_t> acknowledged;
    HostileServer server([&](HostileServer& s, int fd, const json& login, int) {
        answerLogin(s, fd, login);
        for (const auto& f : frames) s.write(fd, HostileServer::frame(f));
        FrameReader reader(s, fd);
        for (json req = reader.next(); !req.is_null(); req = reader.next()) {
            if (req.value("op", "") != "message.ack") continue;
            std::lock_guard<std::mutex> l(mu);
            for (const auto& seq : req["seqs"]) acknowledged.insert(seq.get<int64_t>());
        }
    });
    auto client = Client::create(options(server.port(), kBusyMachineTimeout));
    auto log = std::make_shared<EventLog>();
    client->addDelegate(log);
    client->registerApp("key#app", "cert");
    bool done = false;
    client->signIn("alice", "pw", [&](std::optional<kit::Dictionary>, OptError e) {
        EXPECT_FALSE(e);
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    auto all = [&] {
        std::lock_guard<std::mutex> l(mu);
        return acknowledged == std::set<int64_t>{1, 2, 3, 4, 5, 6};
    };
    ASSERT_TRUE(waitUntil([&] { return all() && log->received.size() == 3; }, 60));
    std::vector<std::string> ids;
    for (const auto& m : log->received) ids.push_back(m->messageId());
    EXPECT_EQ(ids, (std::vector<std::string>{"first", "deepest", "last"}));
    auto history = client->conversation("bob", false)->loadMessages(10, INT64_MAX);
    EXPECT_EQ(history.size(), 3u);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(log->count("willReconnect"), 0);
    EXPECT_TRUE(client->isSignedIn());
    client.reset();
}

// A server that drops every link is asked again later each time: the wait
// doubles from the first delay up to the longest.
TEST_F(ImHostileServerTest, AServerThatDropsEveryLinkIsAskedLessAndLessOften) {
    std::mutex mu;
    std::vector<std::chrono::steady_clock::time_point> starts;
    HostileServer server([&](HostileServer& s, int fd, const json& login, int) {
        {
            std::lock_guard<std::mutex> l(mu);
            starts.push_back(std::chrono::steady_clock::now());
        }
        answerLogin(s, fd, login);
        s.write(fd, HostileServer::frame("[1,2,3]"));  // not ours: the client drops the link
        s.idle(fd);
    });
    auto o = options(server.port(), kBusyMachineTimeout);
    o.reconnectDelay = 0.1;
    o.reconnectDelayMax = 0.8;
    auto client = Client::create(o);
    client->registerApp("key#app", "cert");
    bool done = false;
    client->signIn("alice", "pw", [&](std::optional<kit::Dictionary>, OptError) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(waitUntil([&] { return server.connections() >= 7; }, 60));
    client.reset();
    std::lock_guard<std::mutex> l(mu);
    const double least[] = {0.1, 0.2, 0.4, 0.8, 0.8, 0.8};
    for (size_t i = 0; i < std::size(least); ++i) {
        const double gap = std::chrono::duration<double>(starts[i + 1] - starts[i]).count();
        EXPECT_GE(gap, least[i]) << "between connections " << i << " and " << i + 1;
    }
}

}  // namespace
}  // namespace im::test
