// The platform simulators seen from a raw client: framing, GB 18030 replies,
// recording, scripts, the look-up answer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "sim/platform/SimSocket.h"

namespace {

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
    unsigned char h[4];
    if (!sim::readExactly(fd, h, 4, 3000)) return {};
    uint32_t l = h[0] | h[1] << 8 | h[2] << 16 | uint32_t(h[3]) << 24;
    std::string rest(l, '\0');
    if (!sim::readExactly(fd, rest.data(), l, 3000)) return {};
    EXPECT_EQ(rest[0], 0);
    EXPECT_EQ(rest.back(), 0);
    return rest.substr(1, l - 2);
}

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
    EXPECT_NE(payload.find("\xD5\xC5\xC8\xFD"), std::string::npos) << "张三 in GB 18030";
    auto reqs = server.requests(402);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].wellFramed);
    EXPECT_TRUE(reqs[0].compact);
    EXPECT_EQ(reqs[0].connection, 1);

    ASSERT_TRUE(sim::writeAll(fd, sim::PlatformServer::frame(R"({"msgType": 1, "realm": 11})")));
    EXPECT_NE(ReadFrame(fd).find("\"status\":1"), std::string::npos);
    EXPECT_FALSE(server.requests(1)[0].compact);
    close(fd);
}

TEST(PlatformSim, ScriptsAreConsumedOnePerRequest) {
    sim::PlatformServer server(Data());
    ASSERT_TRUE(server.start());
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
    EXPECT_EQ(recv(fd, &c, 1, 0), 0) << "closed";
    close(fd);
    server.setRefuse(true);
    EXPECT_LT(ConnectTo(server.port()), 0);
    server.setRefuse(false);
    int again = ConnectTo(server.port());
    EXPECT_GE(again, 0);
    close(again);
}

TEST(PlatformSim, LogInChecksTheHashAndNodeListFollowsTheUser) {
    sim::PlatformServer server(Data());
    auto login = server.answer(nlohmann::json::parse(
        R"({"msgType":2,"params":{"userName":"u","password":"HASH","oemId":"1"}})"));
    EXPECT_EQ(login["status"], 1);
    EXPECT_EQ(login["userId"], 7);
    EXPECT_EQ(server.answer(nlohmann::json::parse(
                  R"({"msgType":2,"params":{"userName":"u","password":"BAD","oemId":"1"}})"))["status"], 0);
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
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    auto body = nlohmann::json::parse(res->body);
    EXPECT_EQ(body["ip"], "127.0.0.1");
    EXPECT_EQ(body["port"], 4321);
    lookup.pushFault({0, std::string("oops"), 500, false});
    res = client.Get("/MasterController/LogicalServices_bob");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    EXPECT_EQ(res->body, "oops");
    EXPECT_EQ(lookup.requests().size(), 2u);
}

}  // namespace
