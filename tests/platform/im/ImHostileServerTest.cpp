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
    // Alice signed in on the server at `port`, her events in `log`.
    std::shared_ptr<Client> signedIn(uint16_t port, const std::shared_ptr<EventLog>& log) {
        return signedIn(options(port, kBusyMachineTimeout), log);
    }
    std::shared_ptr<Client> signedIn(Client::Options o, const std::shared_ptr<EventLog>& log = nullptr) {
        auto client = Client::create(std::move(o));
        if (log) client->addDelegate(log);
        client->registerApp("key#app", "cert");
        bool done = false;
        client->signIn("alice", "pw", [&](std::optional<kit::Dictionary>, OptError e) {
            EXPECT_FALSE(e);
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return client;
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
                    binary = buf_.substr(8 + be(0), be(4));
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
    std::string binary;  // of the frame next() returned last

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
    auto log = std::make_shared<EventLog>();
    auto client = signedIn(server.port(), log);
    ASSERT_TRUE(client->isSignedIn());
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

// A well-formed message the client does not store is acknowledged like a
// malformed one, and the log says why, one line each: nothing is dropped unseen.
TEST_F(ImHostileServerTest, AMessageTheClientDoesNotStoreIsAcknowledgedAndLoggedWithItsReason) {
    struct Row {
        int64_t seq;
        json message;
        const char* logged;  // in the log line of that seq
    };
    json fromMe = textMessage("from-me", 3);
    fromMe["from"] = "alice";
    json noBody = textMessage("no-body", 4);
    noBody["bodies"] = json::array({{{"type", "sticker"}}});
    json noSender = textMessage("no-sender", 5);
    noSender["from"] = "";
    const Row rows[] = {
        {1, textMessage(std::string(65, 'x'), 1), "field 'id' is not a message id (65 characters)"},
        {2, textMessage("", 2), "field 'id' is not a message id (0 characters)"},
        {3, fromMe, "sent by this account"},
        {4, noBody, "no body this client reads"},
        {5, noSender, "field 'from' is empty"},
    };
    json list = json::array();
    for (const auto& r : rows) list.push_back(r.message);
    list.push_back(textMessage(std::string(64, 'y'), 6));  // the longest id: stored
    std::mutex mu;
    std::set<int64_t> acknowledged;
    std::string uploaded;
    HostileServer server([&](HostileServer& s, int fd, const json& login, int) {
        answerLogin(s, fd, login);
        s.write(fd, HostileServer::frame(json{{"ev", "offline"}, {"messages", list}}.dump()));
        FrameReader reader(s, fd);
        for (json req = reader.next(); !req.is_null(); req = reader.next()) {
            std::lock_guard<std::mutex> l(mu);
            if (req.value("op", "") == "message.ack")
                for (const auto& seq : req["seqs"]) acknowledged.insert(seq.get<int64_t>());
            if (req.value("op", "") == "log.upload") {
                uploaded = reader.binary;
                s.write(fd, HostileServer::frame(json{{"re", req["id"]}, {"ok", true}}.dump()));
            }
        }
    });
    auto log = std::make_shared<EventLog>();
    auto client = signedIn(server.port(), log);
    ASSERT_TRUE(client->isSignedIn());
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> l(mu);
        return acknowledged == std::set<int64_t>{1, 2, 3, 4, 5, 6};
    }, 60));
    ASSERT_TRUE(waitUntil([&] { return log->received.size() == 1; }, 60));
    EXPECT_EQ(log->received[0]->messageId(), std::string(64, 'y'));
    bool sent = false;
    client->uploadLog([&](OptError e) {
        EXPECT_FALSE(e);
        sent = true;
    });
    ASSERT_TRUE(waitUntil([&] { return sent; }, 60));
    std::string text;
    {
        std::lock_guard<std::mutex> l(mu);
        text = uploaded;
    }
    for (const auto& r : rows) {
        SCOPED_TRACE(r.logged);
        const std::string line = "a received message (" + std::to_string(r.seq) + ")";
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_NE(text.substr(at, text.find('\n', at) - at).find(r.logged), std::string::npos) << text;
    }
    EXPECT_TRUE(client->isSignedIn());
    client.reset();
}

// More messages in one read than one acknowledgement may name: they are
// acknowledged in several requests, each within what the server takes.
TEST_F(ImHostileServerTest, AReadOfMoreMessagesThanOneAcknowledgementTakesIsAcknowledgedWhole) {
    constexpr int64_t kCount = 10001;
    json list = json::array();
    for (int64_t seq = 1; seq <= kCount; ++seq) list.push_back(textMessage("m" + std::to_string(seq), seq));
    std::mutex mu;
    std::set<int64_t> acknowledged;
    size_t largest = 0;
    HostileServer server([&](HostileServer& s, int fd, const json& login, int) {
        answerLogin(s, fd, login);
        s.write(fd, HostileServer::frame(json{{"ev", "offline"}, {"messages", list}}.dump()));
        FrameReader reader(s, fd);
        for (json req = reader.next(); !req.is_null(); req = reader.next()) {
            if (req.value("op", "") != "message.ack") continue;
            std::lock_guard<std::mutex> l(mu);
            largest = std::max(largest, req["seqs"].size());
            for (const auto& seq : req["seqs"]) acknowledged.insert(seq.get<int64_t>());
        }
    });
    auto client = signedIn(server.port(), std::make_shared<EventLog>());
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> l(mu);
        return acknowledged.size() == size_t(kCount);
    }, 120));
    std::lock_guard<std::mutex> l(mu);
    EXPECT_LE(largest, 10000u);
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


// The application may let go of the client at any time, also while one of the
// library's own threads holds it for a moment: the link's reader in a reply
// handler, or failing what waited when the link fell, or the download queue
// fetching an attachment. The teardown then must not run on that thread, which
// it joins (or, on the reader, frees the link under its loop). Each row lets go
// on the main thread while that thread works with the client, many times over.
// What the scripted server saw and is told, for one round.
struct LetGoServer {
    std::mutex mu;
    int groupRequests = 0;
    int fileRequests = 0;
    bool drop = false;     // close the link
    bool answer = false;   // answer what waits
    bool answered = false;
    int count(int LetGoServer::*field) {
        std::lock_guard<std::mutex> l(mu);
        return this->*field;
    }
    void set(bool LetGoServer::*flag) {
        std::lock_guard<std::mutex> l(mu);
        this->*flag = true;
    }
    bool is(bool LetGoServer::*flag) {
        std::lock_guard<std::mutex> l(mu);
        return this->*flag;
    }
};

struct LetGoRow {
    const char* name;
    int rounds;
    // Given the server's side of the round; brings the client to where the
    // thread holds it, lets go of `client`, and lets the thread finish.
    std::function<void(std::shared_ptr<Client>& client, LetGoServer& server)> letGo;
};

// The next whole frame's JSON cut off the front of `bytes`; null when none is whole.
json takeFrame(std::string& bytes) {
    if (bytes.size() < 8) return nullptr;
    auto be = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    const size_t total = 8 + size_t(be(0)) + be(4);
    if (bytes.size() < total) return nullptr;
    json j = json::parse(bytes.substr(8, be(0)), nullptr, false);
    bytes.erase(0, total);
    return j.is_discarded() ? json::object() : j;
}

json groupsAnswer(const json& id) {
    json groups = json::array();
    for (int g = 0; g < 20; ++g) groups.push_back({{"id", "g" + std::to_string(g)}, {"name", "group"}, {"owner", "bob"}});
    return {{"re", id}, {"ok", true}, {"groups", groups}};
}

TEST_F(ImHostileServerTest, TheLastReferenceLetGoWhileALibraryThreadHoldsTheClientIsTornDownElsewhere) {
    constexpr int kRequests = 300;
    const LetGoRow rows[] = {
        {"failing what waited when the link fell", 25,
         [](std::shared_ptr<Client>& client, LetGoServer& server) {
             for (int i = 0; i < kRequests; ++i) client->fetchMyGroups([](std::vector<GroupPtr>, OptError) {});
             ASSERT_TRUE(waitUntil([&] { return server.count(&LetGoServer::groupRequests) > kRequests; }));
             server.set(&LetGoServer::drop);
             // The reader marks the link closed, then fails every waiting request.
             const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             while (client->isConnected() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
             client.reset();
         }},
        {"answers on the link's reader", 25,
         [](std::shared_ptr<Client>& client, LetGoServer& server) {
             for (int i = 0; i < kRequests; ++i) client->fetchMyGroups([](std::vector<GroupPtr>, OptError) {});
             ASSERT_TRUE(waitUntil([&] { return server.count(&LetGoServer::groupRequests) > kRequests; }));
             server.set(&LetGoServer::answer);
             // Each answer stores the groups on the reader, one after the other.
             ASSERT_TRUE(waitUntil([&] { return server.is(&LetGoServer::answered); }));
             client.reset();
         }},
        {"an attachment's download", 10,
         [](std::shared_ptr<Client>& client, LetGoServer& server) {
             // The picture's thumbnail is fetched on the download queue, which
             // holds the client until the server answers.
             ASSERT_TRUE(waitUntil([&] { return server.count(&LetGoServer::fileRequests) > 0; }));
             client.reset();
             server.set(&LetGoServer::answer);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (int round = 0; round < row.rounds; ++round) {
            LetGoServer state;
            HostileServer server([&](HostileServer& s, int fd, const json& login, int) {
                answerLogin(s, fd, login);
                if (std::string(row.name) == "an attachment's download") {
                    json picture = {{"id", "p" + std::to_string(round)}, {"from", "bob"}, {"to", "alice"}, {"seq", 1},
                                    {"timestamp", 1},
                                    {"bodies", json::array({{{"type", "image"}, {"name", "p.jpg"}, {"key", "k"},
                                                             {"thumbKey", "t"}, {"width", 4}, {"height", 4}}})}};
                    s.write(fd, HostileServer::frame(json{{"ev", "message"}, {"message", picture}}.dump()));
                }
                std::string bytes;
                std::vector<json> waiting;
                for (;;) {
                    {
                        std::lock_guard<std::mutex> l(state.mu);
                        if (state.drop || s.stopping()) return;
                        if (state.answer && !state.answered) {
                            std::string all;
                            for (const auto& req : waiting) {
                                const bool file = req.value("op", "") == "file.get";
                                all += HostileServer::frame(
                                    file ? json{{"re", req["id"]}, {"ok", true}}.dump() : groupsAnswer(req["id"]).dump(),
                                    file ? "thumbnail" : "");
                            }
                            s.write(fd, all);
                            state.answered = true;
                        }
                    }
                    pollfd p{fd, POLLIN, 0};
                    if (::poll(&p, 1, 10) <= 0) continue;
                    char chunk[65536];
                    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                    if (n <= 0) return;
                    bytes.append(chunk, size_t(n));
                    for (json req; !(req = takeFrame(bytes)).is_null();) {
                        const std::string op = req.value("op", "");
                        std::lock_guard<std::mutex> l(state.mu);
                        if (op == "groups.mine") ++state.groupRequests;
                        if (op == "file.get") ++state.fileRequests;
                        if (op == "groups.mine" || op == "file.get") waiting.push_back(req);
                    }
                }
            });
            // The client's options live as long as the client: their clock tells when it is gone.
            auto alive = std::make_shared<int>(0);
            std::weak_ptr<int> gone = alive;
            auto o = options(server.port(), kBusyMachineTimeout);
            o.clock = [alive] { return int64_t(1); };
            alive.reset();
            auto client = signedIn(std::move(o));
            ASSERT_TRUE(client->isSignedIn());
            row.letGo(client, state);
            ASSERT_FALSE(client);
            ASSERT_TRUE(waitUntil([&] { return gone.expired(); })) << "round " << round;
            state.set(&LetGoServer::drop);
        }
    }
}

}  // namespace
}  // namespace im::test
