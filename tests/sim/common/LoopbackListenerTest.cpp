// The listener every simulator stands on, against real loopback sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "sim/common/LoopbackListener.h"
#include "sim/common/SimSocket.h"

namespace sim {
namespace {

constexpr int kWaitMs = 30000;  // generous: the suite also runs under the thread sanitizer on a busy machine

// Opens a blocking TCP connection to the port on 127.0.0.1. The caller owns the descriptor it
// gets. A failed connect gives -1 with errno as connect left it, so a test can check which refusal
// it met.
int connectTo(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        // close may overwrite errno, so connect's value is put aside before it and restored after
        // it.
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// The line a session wrote, up to its end or the peer's close.
std::string readLine(int fd) {
    std::string line;
    // A false from readExactly ends the loop as the newline does. What came until then is
    // returned, so the result can be part of a line or empty; the newline itself is dropped.
    char c;
    while (readExactly(fd, &c, 1, kWaitMs) && c != '\n') line += c;
    return line;
}

// The predicate runs before the clock is looked at, so a condition that came true during the last
// 10 ms sleep still counts, even past the deadline.
bool eventually(const std::function<bool()>& pred) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Sessions that say their index and then wait for the peer without watching
// the listener: only a shut socket ends them.
LoopbackListener::Accept sayIndexThenWait() {
    // The outer function is the accept callback. It copies the descriptor and the index into the
    // function it returns, and that one is the session's body.
    return [](int fd, int index) {
        return [fd, index] {
            writeAll(fd, std::to_string(index) + "\n");
            char c;
            // recv gives 0 at the end of the stream and -1 on an error, and both end the session.
            // Bytes that do arrive are thrown away.
            while (::recv(fd, &c, 1, 0) > 0) {
            }
        };
    };
}

TEST(LoopbackListener, EachConnectionGetsASessionOfItsOwnInAcceptOrder) {
    LoopbackListener listener(sayIndexThenWait());
    ASSERT_TRUE(listener.start());
    ASSERT_NE(listener.port(), 0);
    std::vector<int> clients;
    for (int i = 1; i <= 5; ++i) {
        int fd = connectTo(listener.port());
        ASSERT_GE(fd, 0) << i;
        // Waiting for the line before the next connect ties client i to index i; indexes start at
        // 1.
        EXPECT_EQ(readLine(fd), std::to_string(i));
        clients.push_back(fd);
    }
    EXPECT_EQ(listener.accepted(), 5);
    EXPECT_EQ(listener.liveSessions(), 5u);
    for (int fd : clients) ::close(fd);
    // Ended sessions are joined while the listener runs on.
    EXPECT_TRUE(eventually([&] { return listener.liveSessions() == 0; })) << listener.liveSessions();
}

TEST(LoopbackListener, StopEndsOpenSessionsAndMayBeCalledAgain) {
    LoopbackListener listener(sayIndexThenWait());
    ASSERT_TRUE(listener.start());
    uint16_t port = listener.port();
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(connectTo(port));
        ASSERT_GE(clients.back(), 0);
        // Reading the index shows that the session is running, so stop below has three live
        // sessions to end.
        readLine(clients.back());
    }
    listener.stop();  // returns only once every session has
    EXPECT_EQ(listener.liveSessions(), 0u);
    for (int fd : clients) {
        char c;
        // The index line was read above and the session writes nothing more, so a shut socket has
        // no byte left to give.
        EXPECT_FALSE(readExactly(fd, &c, 1, kWaitMs)) << "the session's socket is still open";
        ::close(fd);
    }
    EXPECT_LT(connectTo(port), 0) << "still listening after stop";
    listener.stop();

    ASSERT_TRUE(listener.start(port)) << "cannot listen again: " << std::strerror(errno);
    int again = connectTo(port);
    ASSERT_GE(again, 0);
    // Indexes go on across a stop: 1 to 3 came before it, so the first session after it is 4.
    EXPECT_EQ(readLine(again), "4");
    ::close(again);
}

TEST(LoopbackListener, RefusingClosesThePortAndResumingListensOnItAgain) {
    LoopbackListener listener(sayIndexThenWait());
    ASSERT_TRUE(listener.start());
    uint16_t port = listener.port();
    int open = connectTo(port);
    ASSERT_GE(open, 0);
    EXPECT_EQ(readLine(open), "1");

    listener.setRefuse(true);
    EXPECT_LT(connectTo(port), 0);
    // Refusing twice must change nothing: the port stays closed and the open session stays up.
    listener.setRefuse(true);
    EXPECT_LT(connectTo(port), 0);
    writeAll(open, "x");  // a session already running is not touched
    EXPECT_EQ(listener.liveSessions(), 1u);

    listener.setRefuse(false);
    EXPECT_EQ(listener.port(), port);
    int again = connectTo(port);
    ASSERT_GE(again, 0);
    // The refused connects used up no index. The open session has 1, so the next one accepted has
    // 2.
    EXPECT_EQ(readLine(again), "2");
    ::close(open);
    ::close(again);
}

// A refused port freed for anyone was taken by the next relay a test started,
// which then answered for the "dead" one.
TEST(LoopbackListener, ARefusingListenerKeepsItsPortFromOtherServers) {
    // Tries to take the port as an unrelated server would, without SO_REUSEADDR, and gives it up
    // at once. The answer is only whether bind succeeded.
    const auto bindsPlainly = [](uint16_t port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        ::close(fd);
        return bound;
    };
    LoopbackListener listener(sayIndexThenWait());
    ASSERT_TRUE(listener.start());
    uint16_t port = listener.port();

    listener.setRefuse(true);
    errno = 0;
    EXPECT_LT(connectTo(port), 0);
    EXPECT_EQ(errno, ECONNREFUSED);
    EXPECT_FALSE(bindsPlainly(port)) << "the refused port was free for another server";

    listener.setRefuse(false);
    int again = connectTo(port);
    ASSERT_GE(again, 0);
    EXPECT_EQ(readLine(again), "1");
    ::close(again);

    listener.setRefuse(true);
    // Stopped while still refusing, so stop has to let go of the port that the refusal was
    // holding.
    listener.stop();
    EXPECT_TRUE(bindsPlainly(port)) << "a stopped listener still holds its port";
}

TEST(LoopbackListener, ASocketTheCallerKeepsOutlivesTheListener) {
    std::mutex mu;
    std::vector<int> kept;
    // Returning an empty function means there is no session to run, and the descriptor is then the
    // callback's to keep and close. The test polls kept while the callback fills it, so both take
    // the lock.
    LoopbackListener listener([&](int fd, int) {
        std::lock_guard<std::mutex> lock(mu);
        kept.push_back(fd);
        return std::function<void()>();
    });
    ASSERT_TRUE(listener.start());
    int client = connectTo(listener.port());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(mu);
        return kept.size() == 1;
    }));
    EXPECT_EQ(listener.liveSessions(), 0u);
    listener.stop();
    int fd = kept[0];
    ASSERT_TRUE(writeAll(fd, "kept\n")) << "the listener closed a socket it had handed over";
    EXPECT_EQ(readLine(client), "kept");
    ::close(fd);
    ::close(client);
}

TEST(LoopbackListener, APortInUseIsReported) {
    LoopbackListener first(sayIndexThenWait());
    ASSERT_TRUE(first.start());
    LoopbackListener second(sayIndexThenWait());
    // Cleared so that the value checked below was set during start, which must report the failure
    // through errno as well as by returning false.
    errno = 0;
    EXPECT_FALSE(second.start(first.port()));
    EXPECT_EQ(errno, EADDRINUSE);
    second.stop();
}

}  // namespace
}  // namespace sim
