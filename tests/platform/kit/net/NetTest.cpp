// HTTP GET against a loopback server, path escaping, reachability (forced, of
// loopback servers, and on a machine whose only interface is loopback).
#include <gtest/gtest.h>

#include <httplib.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <thread>

#include "platform/kit/net/HttpClient.h"
#include "platform/kit/net/HttpResponseParser.h"
#include "platform/kit/net/Reachability.h"
#include "platform/kit/runtime/RunLoop.h"

namespace {

// The fixture runs a real HTTP server on a free loopback port in a thread of its own, and the
// client tests send requests to it. The response parser is tested without a connection, by feeding
// it bytes in different portions. The reachability tests share a process-wide override, which each
// test that sets it has to clear again. The last of them forks a child that enters an empty
// network namespace and reports back through its exit code.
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
        // Binding comes before the thread starts, so the port is known by the time a test builds
        // its first address.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        // This call serves until the server is stopped, which is why it needs a thread of its own.
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    void TearDown() override {
        // The thread returns only once the server stops, so joining first would wait forever.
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
        // This tells whether a response came at all, not whether the status was good: a 500 counts
        // as ok, and without a response the status is 0.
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
        kit::HttpResponse res = kit::HttpClient::getSync(r.url, 30);
        EXPECT_EQ(res.ok, r.ok);
        EXPECT_EQ(res.status, r.status);
        // The body is compared for a 200 answer; for the other rows the status is what counts.
        if (r.ok && r.status == 200) {
            EXPECT_EQ(res.body, r.body);
        }
    }
    server.stop();
    // The address is well formed and answered a moment ago, so this failure comes from the
    // connection, unlike the malformed addresses in the table.
    kit::HttpResponse refused = kit::HttpClient::getSync(Url("/hello"), 30);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.empty());
}

TEST_F(HttpClientTest, AsyncGetAnswersOnTheMainLoop) {
    // The test thread becomes the main thread, so the answer can be delivered while runUntil below
    // is running the loop here.
    kit::RunLoop::main().bindToCurrentThread();
    bool done = false, onMain = false;
    kit::HttpResponse got;
    // The callback writes to locals by reference, and runUntil holds this function open until done
    // is set.
    kit::HttpClient::get(Url("/hello"), 30, [&](kit::HttpResponse r) {
        got = std::move(r);
        onMain = kit::RunLoop::isMainThread();
        done = true;
    });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return done; }, 60));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(got.body, "{\"ok\":1}");
}

TEST(HttpClient, EscapesAPathSegment) {
    EXPECT_EQ(kit::HttpClient::escapePathSegment("alice_1-2.x~"), "alice_1-2.x~");
    // The slash is escaped as well, because the text is one segment and must not split the path.
    EXPECT_EQ(kit::HttpClient::escapePathSegment("a b/c?d#e%"), "a%20b%2Fc%3Fd%23e%25");
    // Escaping works on UTF-8 bytes, so this single character becomes three escapes.
    EXPECT_EQ(kit::HttpClient::escapePathSegment("张"), "%E5%BC%A0");
}

// ---- the response reader, fed bytes as a connection would ----

TEST(HttpResponseParser, ReadingTable) {
    using State = kit::HttpResponseParser::State;
    // Twice the bound of 1000 given to the parser below, whether it is used as a header or as a
    // body.
    const std::string big(2000, 'b');
    // In the chunked row the text after the semicolon is skipped, 5 bytes and 1 byte are joined to
    // hello!, and the zero chunk with its trailer ends the body. The length of 2 to the 64 would
    // wrap to 0 in a 64-bit number and look like a finished empty body, so it has to fail instead.
    struct Row {
        const char* name;
        std::string bytes;
        bool closeAtEnd;  // the peer closes after the bytes
        State state;
        int status;
        std::string body;
    } rows[] = {
        {"content_length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, State::Complete, 200, "hello"},
        {"bytes_after_the_body_ignored", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhiXYZ", false, State::Complete, 200, "hi"},
        {"header_names_any_case", "HTTP/1.0 500 Oops\r\ncontent-length:  3 \r\n\r\nabc", false, State::Complete, 500, "abc"},
        {"to_the_close", "HTTP/1.1 200 OK\r\n\r\nuntil close", true, State::Complete, 200, "until close"},
        {"to_the_close_not_yet_closed", "HTTP/1.1 200 OK\r\n\r\nso far", false, State::Incomplete, 200, "so far"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n1\r\n!\r\n0\r\nT: 1\r\n\r\n",
         false, State::Complete, 200, "hello!"},
        {"no_content", "HTTP/1.1 204 No Content\r\n\r\n", false, State::Complete, 204, ""},
        {"zero_length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, State::Complete, 200, ""},
        {"cut_in_the_body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, State::Failed, 200, ""},
        {"cut_in_the_headers", "HTTP/1.1 200 OK\r\nContent-Le", true, State::Failed, 0, ""},
        {"nothing_then_close", "", true, State::Failed, 0, ""},
        {"not_http", "<html>hello</html>\r\n\r\n", false, State::Failed, 0, ""},
        {"status_not_digits", "HTTP/1.1 2x0 OK\r\n\r\n", false, State::Failed, 0, ""},
        {"header_without_colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", false, State::Failed, 200, ""},
        {"length_not_a_number", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, State::Failed, 200, ""},
        {"two_lengths_disagree", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", false, State::Failed, 200, ""},
        {"length_past_the_bound", "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n", false, State::Failed, 200, ""},
        {"length_of_2_to_the_64", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\n", false, State::Failed, 200, ""},
        {"body_to_the_close_past_the_bound", "HTTP/1.1 200 OK\r\n\r\n" + big, false, State::Failed, 200, ""},
        {"chunk_past_the_bound", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n", false, State::Failed, 200, ""},
        {"chunk_size_not_hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, State::Failed, 200, ""},
        {"chunk_without_its_end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", false, State::Failed, 200, ""},
        {"headers_past_the_bound", "HTTP/1.1 200 OK\r\nX: " + big + "\r\n\r\n", false, State::Failed, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Whole, and one byte at a time: the result must not depend on how the bytes came.
        for (size_t piece : {row.bytes.size(), size_t(1)}) {
            // The parser carries state, so each pass needs a new one. The limits apply to headers
            // and body apart; a stated length of 1001 fails before any of the body arrives.
            kit::HttpResponseParser parser(1000, 1000);
            // Feeding ends once the state is final, so with single bytes the XYZ after a finished
            // body is never handed over, while the whole piece makes the parser ignore it. For an
            // empty row the step is 0, but the loop is not entered.
            for (size_t i = 0; i < row.bytes.size() && parser.state() == State::Incomplete; i += piece)
                parser.feed(row.bytes.data() + i, std::min(piece, row.bytes.size() - i));
            // A close settles what is still open: a body without a length becomes Complete, while
            // one cut short of its stated length becomes Failed.
            if (row.closeAtEnd) parser.finish();
            EXPECT_EQ(parser.state(), row.state) << "in pieces of " << piece;
            if (row.state == State::Complete) {
                EXPECT_EQ(parser.status(), row.status);
                EXPECT_EQ(parser.body(), row.body);
            }
            if (row.state == State::Failed) {
                EXPECT_FALSE(parser.error().empty());
                // A failure drops what had already arrived: the row cut in its body received abc
                // and must not show it.
                EXPECT_TRUE(parser.body().empty());
            }
        }
    }
}

TEST(Reachability, TestsCanForceTheAnswer) {
    kit::Reachability::setOverride(false);
    EXPECT_FALSE(kit::Reachability::isConnectedToNetwork());
    kit::Reachability::setOverride(true);
    EXPECT_TRUE(kit::Reachability::isConnectedToNetwork());
    // The override holds for the whole process, so it is cleared to keep later tests from seeing a
    // forced answer.
    kit::Reachability::setOverride(std::nullopt);
    (void)kit::Reachability::isConnectedToNetwork();  // the machine's own answer, whatever it is
}

TEST(Reachability, LoopbackAddressesAndNamesAreToldApart) {
    struct Case {
        const char* host;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},  {"127.1.2.3", true},        {"localhost", true},  {"LocalHost", true},
        {"::1", true},        {"::ffff:127.0.0.1", true}, {"db.localhost", true}, {"128.0.0.1", false},
        {"10.0.0.1", false},  {"::2", false},             {"example.org", false}, {"", false},
        {"127.0.0.1.evil.example", false},                {"localhost.example", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::Reachability::isLoopback(c.host), c.loopback) << c.host;
    // A forced answer stands for every server, loopback ones too.
    kit::Reachability::setOverride(false);
    EXPECT_FALSE(kit::Reachability::isReachable("127.0.0.1"));
    kit::Reachability::setOverride(std::nullopt);
    // With the override gone the address itself decides; this test starts no server.
    EXPECT_TRUE(kit::Reachability::isReachable("127.0.0.1"));
}

// A machine with loopback alone (a network namespace of its own, in a child process): no network,
// yet a server on loopback is reachable.
TEST(Reachability, OnAMachineWithOnlyLoopbackALoopbackServerIsReachable) {
    // The namespace change applies to the child alone, so the test process keeps its network.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Every path of the child ends in _exit. Returning would let a second copy of the test program
    // go on with the remaining tests.
    if (child == 0) {
        // A new network namespace needs a privilege the machine may not grant; code 77 tells the
        // parent to skip and not to fail.
        if (::unshare(CLONE_NEWNET) != 0) ::_exit(77);
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq lo{};
        // The structure starts zeroed and the copy stops one byte short, so the name stays
        // terminated.
        std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
        if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &lo) != 0) ::_exit(78);
        // Loopback is down in a new namespace. The flags were read first so that setting this one
        // keeps the others.
        lo.ifr_flags |= IFF_UP;
        if (::ioctl(fd, SIOCSIFFLAGS, &lo) != 0) ::_exit(78);
        // Each failed check adds its own power of two, so the sum names them all: 6 means that
        // both loopback checks failed. The set-up codes 77 and 78 lie above the largest sum, 15.
        int failures = 0;
        failures += kit::Reachability::isConnectedToNetwork() ? 1 : 0;
        failures += kit::Reachability::isReachable("127.0.0.1") ? 0 : 2;
        failures += kit::Reachability::isReachable("localhost") ? 0 : 4;
        failures += kit::Reachability::isReachable("10.20.30.40") ? 8 : 0;
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read, so that case has to fail here first.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no permission for a network namespace of its own";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a network seen, 2 and 4: loopback unreachable, 8: another host reachable";
}

}  // namespace
