// The platform simulators seen from a raw client: framing, GB 18030 replies,
// recording, scripts, the look-up answer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <string>

#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "sim/common/SimSocket.h"

namespace {

// Returns a connected descriptor that the caller must close, or -1 after closing the socket
// itself. Failure is a value rather than an assertion because one test expects it: while the
// server refuses, a connect must fail.
int ConnectTo(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads one reply frame; returns its payload.
std::string ReadFrame(int fd) {
    // The four length bytes are little-endian and count what follows them: the type byte, the
    // payload and a closing zero. A payload of "abc" is sent with length 5, that is 05 00 00 00,
    // and takes 9 bytes on the wire.
    unsigned char h[4];
    // A failed read gives an empty string, in which a later find() meets npos, so the caller's
    // expectation fails instead of the test hanging on to half a frame.
    if (!sim::readExactly(fd, h, 4, 3000)) return {};
    uint32_t l = h[0] | h[1] << 8 | h[2] << 16 | uint32_t(h[3]) << 24;
    std::string rest(l, '\0');
    if (!sim::readExactly(fd, rest.data(), l, 3000)) return {};
    EXPECT_EQ(rest[0], 0);
    EXPECT_EQ(rest.back(), 0);
    // Drops the type byte in front and the zero at the end: for a length of 5 this takes the 3
    // bytes from offset 1.
    return rest.substr(1, l - 2);
}

// The tests lean on these values: user "u" with hash "HASH" and id 7, chat name "im_u", node "n1"
// and a nick outside ASCII. Changing one means changing the requests and expected replies below.
// It returns by value, so a test can edit its own set.
sim::SimDataSet Data() {
    sim::SimDataSet d;
    d.users.push_back({"u", "HASH", 7, "im_u", "pw", {}});
    d.nodes = {{"n1", "总部", 1}};
    d.profiles = {{"im_u", "张三", ""}};
    return d;
}

TEST(PlatformSim, AnswersInGb18030AndRecords) {
    sim::PlatformServer server(Data());
    ASSERT_TRUE(server.start());
    int fd = ConnectTo(server.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sim::writeAll(fd, sim::PlatformServer::frame(R"({"msgType":402,"realm":11,"params":{"userNameList":"im_u"}})")));
    std::string payload = ReadFrame(fd);
    // The nick is held as UTF-8 (E5 BC A0, E4 B8 89) and must arrive as D5 C5, C8 FD. A reply
    // passed on without conversion would not match.
    EXPECT_NE(payload.find("\xD5\xC5\xC8\xFD"), std::string::npos) << "张三 in GB 18030";
    // The reply has been read by now, so the server has already dealt with the request whose
    // record is looked up here by its msgType.
    auto reqs = server.requests(402);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].wellFramed);
    EXPECT_TRUE(reqs[0].compact);
    // Connections are numbered from 1, not 0.
    EXPECT_EQ(reqs[0].connection, 1);

    // The spaces after the colons and the comma are the point: the request is still answered with
    // status 1, but its record must say that it was not compact.
    ASSERT_TRUE(sim::writeAll(fd, sim::PlatformServer::frame(R"({"msgType": 1, "realm": 11})")));
    EXPECT_NE(ReadFrame(fd).find("\"status\":1"), std::string::npos);
    EXPECT_FALSE(server.requests(1)[0].compact);
    close(fd);
}

// The data's texts are UTF-8, but a test (or a hand-edited set) can hold bytes that are not: the
// server answers with U+FFFD in their place, the good texts intact, and goes on serving.
TEST(PlatformSim, TextsThatAreNotUtf8AreReplacedAndTheServerGoesOn) {
    // This character has no two-byte form in GB 18030, so the replacement is looked for as a
    // four-byte sequence.
    constexpr const char* kReplaced = "\x84\x31\xA4\x37";  // U+FFFD in GB 18030
    auto camera = [](const char* id, const char* name) {
        sim::SimCamera c;
        c.id = id;
        c.name = name;
        c.nodeId = "n1";
        return c;
    };
    // The cases cover different ways to break UTF-8: FF and FE, which occur in no sequence; a
    // three-byte character cut after two bytes; C0, which is not a valid lead byte; and F8, the
    // start of a five-byte form the standard does not allow.
    struct Case {
        const char* name;
        std::function<void(sim::SimDataSet&)> edit;
        const char* request;
        const char* kept;  // in GB 18030
    } cases[] = {
        {"camera_name_bad_byte",
         [&](sim::SimDataSet& d) {
             // A good camera goes in front of the bad one, so that "Gate;" in the reply shows both
             // the intact name and the separator after it.
             d.cameras.push_back(camera("c1", "Gate"));
             d.cameras.push_back(camera("c2", "\xFF\xFE"));
         },
         R"({"msgType":4,"realm":11,"params":{"nodeId":"n1"}})", "Gate;"},
        {"camera_name_cut_short",
         [&](sim::SimDataSet& d) { d.cameras.push_back(camera("c3", "\xE9\x97\xA8\xE5\xA4")); },
         R"({"msgType":4,"realm":11,"params":{"nodeId":"n1"}})", "\xC3\xC5"},  // 门, then the cut character
        {"node_name", [](sim::SimDataSet& d) { d.nodes.push_back({"n2", "Yard\xC0", 1}); },
         R"({"msgType":3,"realm":11,"params":{"userId":7}})", "Yard"},
        {"nick", [](sim::SimDataSet& d) { d.profiles[0].nick = "\xF8\x88\x80\x80\x80"; },
         R"({"msgType":402,"realm":11,"params":{"userNameList":"im_u"}})", "im_u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy and a new server for each case keep one case's broken text out of the next
        // one's reply.
        sim::SimDataSet data = Data();
        c.edit(data);
        sim::PlatformServer server(data);
        ASSERT_TRUE(server.start());
        int fd = ConnectTo(server.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sim::writeAll(fd, sim::PlatformServer::frame(c.request)));
        const std::string payload = ReadFrame(fd);
        EXPECT_NE(payload.find("\"status\":1"), std::string::npos) << payload;
        EXPECT_NE(payload.find(c.kept), std::string::npos) << payload;
        EXPECT_NE(payload.find(kReplaced), std::string::npos) << payload;
        // Still serving, on this connection and a new one.
        const std::string beat = sim::PlatformServer::frame(R"({"msgType":1,"realm":11})");
        // The same bytes are used on both connections. The first exchange shows that the
        // conversation outlived the bad text, the second that the server still accepts clients.
        ASSERT_TRUE(sim::writeAll(fd, beat));
        EXPECT_NE(ReadFrame(fd).find("\"status\":1"), std::string::npos);
        close(fd);
        fd = ConnectTo(server.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sim::writeAll(fd, beat));
        EXPECT_NE(ReadFrame(fd).find("\"status\":1"), std::string::npos);
        close(fd);
    }
}

TEST(PlatformSim, ScriptsAreConsumedOnePerRequest) {
    sim::PlatformServer server(Data());
    ASSERT_TRUE(server.start());
    // Queued for msgType 1 before the client connects. The two identical heart-beats that follow
    // must differ in their answers: status 0 from the script, then the server's usual status 1, as
    // the script is used up.
    server.script(1, sim::PlatformAction::reply({{"status", 0}}));
    int fd = ConnectTo(server.port());
    std::string beat = sim::PlatformServer::frame(R"({"id":1,"msgType":1,"realm":11})");
    ASSERT_TRUE(sim::writeAll(fd, beat));
    EXPECT_NE(ReadFrame(fd).find("\"status\":0"), std::string::npos);
    ASSERT_TRUE(sim::writeAll(fd, beat));
    EXPECT_NE(ReadFrame(fd).find("\"status\":1"), std::string::npos);
    server.script(1, sim::PlatformAction::of(sim::PlatformAction::Kind::CloseNoReply));
    ASSERT_TRUE(sim::writeAll(fd, beat));
    char c;
    // recv() gives 0 on an orderly close. A stray reply byte would give 1 and a reset connection
    // -1, so both would fail here.
    EXPECT_EQ(recv(fd, &c, 1, 0), 0) << "closed";
    close(fd);
    // From here the refusal shows as a failed connect, which ConnectTo() turns into -1; lifting it
    // must let the next client in.
    server.setRefuse(true);
    EXPECT_LT(ConnectTo(server.port()), 0);
    server.setRefuse(false);
    int again = ConnectTo(server.port());
    EXPECT_GE(again, 0);
    close(again);
}

TEST(PlatformSim, LogInChecksTheHashAndNodeListFollowsTheUser) {
    sim::PlatformServer server(Data());
    // answer() is called directly, without start() or a socket, so these checks concern the
    // reply's content and not framing or encoding.
    auto login = server.answer(nlohmann::json::parse(
        R"({"msgType":2,"params":{"userName":"u","password":"HASH","oemId":"1"}})"));
    EXPECT_EQ(login["status"], 1);
    EXPECT_EQ(login["userId"], 7);
    EXPECT_EQ(server.answer(nlohmann::json::parse(
                  R"({"msgType":2,"params":{"userName":"u","password":"BAD","oemId":"1"}})"))["status"], 0);
    // The user is named by the id that the log-in returned. With a single node the list is the
    // bare id, without a separator.
    auto nodes = server.answer(nlohmann::json::parse(R"({"msgType":3,"params":{"userId":7}})"));
    EXPECT_EQ(nodes["nodeIdList"], "n1");
    EXPECT_EQ(server.answer(nlohmann::json::parse(R"({"msgType":400})"))["userName"], "im_u");
}

TEST(LookupSim, AnswersThePlatformAddress) {
    sim::LookupServer lookup;
    ASSERT_TRUE(lookup.start());
    lookup.setPlatform("127.0.0.1", 4321);
    httplib::Client client("127.0.0.1", lookup.port());
    auto res = client.Get("/MasterController/LogicalServices_bob");
    // The result is false when no HTTP answer came at all. A 500 still counts as an answer, which
    // is why the status is checked separately further down.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    auto body = nlohmann::json::parse(res->body);
    EXPECT_EQ(body["ip"], "127.0.0.1");
    EXPECT_EQ(body["port"], 4321);
    sim::LookupFault oops;
    oops.body = "oops";
    oops.status = 500;
    // The fault is pushed after a good answer and takes the next request, replacing both status
    // and body.
    lookup.pushFault(oops);
    res = client.Get("/MasterController/LogicalServices_bob");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    EXPECT_EQ(res->body, "oops");
    // The request answered with the fault is recorded too, hence 2.
    EXPECT_EQ(lookup.requests().size(), 2u);
}

// Polls until pred holds, up to 5 s.
bool Eventually(const std::function<bool()>& pred) {
    // 250 rounds of 20 ms make the 5 seconds, plus whatever pred itself takes.
    for (int i = 0; i < 250; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One more look, for a condition that came true during the last sleep.
    return pred();
}

TEST(LookupSim, KeepsABoundedRecordAndNoFinishedThreads) {
    sim::LookupServer lookup;
    ASSERT_TRUE(lookup.start());
    // Going 100 past the limit forces the server to drop records; with fewer requests the bound
    // below would hold by itself.
    const size_t total = sim::LookupServer::kMaxRecords + 100;
    for (size_t i = 0; i < total; ++i) {
        // A new client in each round means a new connection, so the server has many ended ones to
        // clean up after.
        httplib::Client client("127.0.0.1", lookup.port());
        ASSERT_TRUE(client.Get("/MasterController/LogicalServices_" + std::to_string(i))) << i;
    }
    std::vector<std::string> seen = lookup.requests();
    // The test asks for an upper bound, not an exact count, so the server may drop several old
    // records at once.
    EXPECT_LE(seen.size(), sim::LookupServer::kMaxRecords);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "/MasterController/LogicalServices_" + std::to_string(total - 1)) << "the latest are kept";
    // Every connection has ended: their threads are joined, not kept until stop().
    EXPECT_TRUE(Eventually([&] { return lookup.liveWorkers() == 0; })) << lookup.liveWorkers() << " threads left";
}

TEST(PlatformSim, JoinsTheThreadsOfEndedConnections) {
    // An empty data set will do, as these clients connect and close without sending a request.
    sim::SimDataSet data;
    sim::PlatformServer server(data);
    ASSERT_TRUE(server.start());
    for (int i = 0; i < 40; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(server.port());
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        close(fd);
    }
    // This wait must come first. connect() can return before the server has accepted, and at that
    // moment no worker would be alive either, so the next check could pass without having tested
    // anything. The count must include ended connections, as the clients are closed by then.
    ASSERT_TRUE(Eventually([&] { return server.connections() == 40; }));
    EXPECT_TRUE(Eventually([&] { return server.liveWorkers() == 0; })) << server.liveWorkers() << " threads left";
}

TEST(SimData, DocumentsOfTheWrongShapeAreRefused) {
    struct Case {
        const char* name;
        const char* json;
        bool ok;
    } cases[] = {
        {"empty object", "{}", true},
        {"minimal", R"({"users":[{"name":"u","passwordMd5":"H","userId":1}],"nodes":[{"id":"1","name":"n"}]})", true},
        {"not an object", "[1,2]", false},
        {"user name not a text", R"({"users":[{"name":5}]})", false},
        {"node ids not a list", R"({"users":[{"name":"u","nodeIds":"1"}]})", false},
        {"camera port not a number", R"({"cameras":[{"id":"c","relayPort":"x"}]})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The texts are all valid JSON, so parse() succeeds and has_value() depends on the
        // document's shape. An empty object passes: no list is mandatory.
        EXPECT_EQ(sim::SimDataSet::fromJson(nlohmann::json::parse(c.json)).has_value(), c.ok);
    }
    // A file that cannot be read gives an empty optional, the same outcome as a refused document.
    EXPECT_FALSE(sim::SimDataSet::load("/nonexistent/demo.json").has_value());
}

TEST(SimData, TheDemoDataSetHoldsTogether) {
    auto d = sim::SimDataSet::load(std::string(VYR_RESOURCES_DIR) + "/sim/demo.json");
    ASSERT_TRUE(d.has_value());
    EXPECT_GE(d->users.size(), 2u);
    EXPECT_GE(d->nodes.size(), 2u);
    EXPECT_FALSE(d->cameras.empty());
    for (const auto& u : d->users) {
        SCOPED_TRACE(u.name);
        EXPECT_EQ(u.passwordMd5.size(), 32u);
        EXPECT_EQ(u.passwordMd5.find_first_not_of("0123456789ABCDEF"), std::string::npos) << "upper-case MD5";
        // Nodes are referred to by id, so an id without a node would leave the user with a branch
        // that does not exist.
        for (const auto& id : u.nodeIds) {
            EXPECT_TRUE(std::any_of(d->nodes.begin(), d->nodes.end(), [&](const auto& n) { return n.id == id; }));
        }
    }
    for (const auto& c : d->cameras) {
        SCOPED_TRACE(c.id);
        EXPECT_FALSE(c.id.empty());
        // A camera id such as "a;b" would be read by the client as two entries, "a" and "b".
        EXPECT_EQ(c.id.find(';'), std::string::npos) << "lists on the wire are joined by ';'";
        EXPECT_EQ(c.name.find(';'), std::string::npos);
        EXPECT_TRUE(std::any_of(d->nodes.begin(), d->nodes.end(), [&](const auto& n) { return n.id == c.nodeId; }));
    }
    auto count = [&](auto pred) { return std::count_if(d->cameras.begin(), d->cameras.end(), pred); };
    // The demo must show both states, so at least one camera is active and at least one is not.
    EXPECT_GT(count([](const auto& c) { return c.active == 1; }), 0);
    EXPECT_GT(count([](const auto& c) { return c.active != 1; }), 0);
    EXPECT_GT(count([](const auto& c) { return c.expired == 0; }), 0) << "one shown as expired";
    // The log-in form's trial button signs in as "351" with the password "351", to a tree of its own.
    auto trial = std::find_if(d->users.begin(), d->users.end(), [](const auto& u) { return u.name == "351"; });
    ASSERT_NE(trial, d->users.end());
    EXPECT_EQ(trial->passwordMd5, "EF529DD7875272C1665B3C075117BF24");
    // Exactly one node, which also makes the [0] in the next check valid.
    ASSERT_EQ(trial->nodeIds.size(), 1u);
    EXPECT_GT(count([&](const auto& c) { return c.nodeId == trial->nodeIds[0] && c.active == 1; }), 0);
    EXPECT_FALSE(trial->imUser.empty());
}

}  // namespace
