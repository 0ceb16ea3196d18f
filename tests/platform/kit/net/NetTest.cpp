// HTTP GET against a loopback server, path escaping, forced reachability.
#include <gtest/gtest.h>

#include <httplib.h>

#include <thread>

#include "platform/kit/net/HttpClient.h"
#include "platform/kit/net/Reachability.h"
#include "platform/kit/runtime/RunLoop.h"

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"ok\":1}", "application/json");
        });
        server.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("broken", "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    void TearDown() override {
        server.stop();
        thread.join();
    }
    std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

TEST_F(HttpClientTest, SyncGetTable) {
    struct Row {
        const char* name;
        std::string url;
        bool ok;
        int status;
        std::string body;
    } rows[] = {
        {"ok", Url("/hello"), true, 200, "{\"ok\":1}"},
        {"server_error_is_a_response", Url("/fail"), true, 500, "broken"},
        {"not_found", Url("/nothing"), true, 404, ""},
        {"bad_url", "ftp://x/y", false, 0, ""},
        {"bad_port", "http://127.0.0.1:99999/x", false, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        kit::HttpResponse res = kit::HttpClient::getSync(r.url, 2);
        EXPECT_EQ(res.ok, r.ok);
        EXPECT_EQ(res.status, r.status);
        if (r.ok && r.status == 200) {
            EXPECT_EQ(res.body, r.body);
        }
    }
    server.stop();
    kit::HttpResponse refused = kit::HttpClient::getSync(Url("/hello"), 2);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.empty());
}

TEST_F(HttpClientTest, AsyncGetAnswersOnTheMainLoop) {
    kit::RunLoop::main().bindToCurrentThread();
    bool done = false, onMain = false;
    kit::HttpResponse got;
    kit::HttpClient::get(Url("/hello"), 2, [&](kit::HttpResponse r) {
        got = std::move(r);
        onMain = kit::RunLoop::isMainThread();
        done = true;
    });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return done; }, 5));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(got.body, "{\"ok\":1}");
}

TEST(HttpClient, EscapesAPathSegment) {
    EXPECT_EQ(kit::HttpClient::escapePathSegment("alice_1-2.x~"), "alice_1-2.x~");
    EXPECT_EQ(kit::HttpClient::escapePathSegment("a b/c?d#e%"), "a%20b%2Fc%3Fd%23e%25");
    EXPECT_EQ(kit::HttpClient::escapePathSegment("张"), "%E5%BC%A0");
}

TEST(Reachability, TestsCanForceTheAnswer) {
    kit::Reachability::setOverride(false);
    EXPECT_FALSE(kit::Reachability::isConnectedToNetwork());
    kit::Reachability::setOverride(true);
    EXPECT_TRUE(kit::Reachability::isConnectedToNetwork());
    kit::Reachability::setOverride(std::nullopt);
    (void)kit::Reachability::isConnectedToNetwork();  // the machine's own answer, whatever it is
}

}  // namespace
