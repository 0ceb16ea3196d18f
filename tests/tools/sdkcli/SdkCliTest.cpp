// vyr-sdkcli as its users run it: a separate process signing in to the
// look-up and platform simulators over loopback. What it prints, and what its
// exit code tells.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kit/net/Reachability.h"
#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "sim/relay/RelayServer.h"
#include "sim/relay/RelayWire.h"
#include "tests/support/platform/PlatformWorld.h"
#include "tests/support/platform/SimTestData.h"

extern char** environ;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;  // the results
    std::string err;  // usage, failures and the SDK's own log
    double cpuSeconds = 0;  // the program's, user and system
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs vyr-sdkcli with the arguments; waits for it to end.
Outcome RunSdkCli(const std::vector<std::string>& args) {
    Outcome o;
    std::string dir = ::testing::TempDir();
    // Per process: ctest runs the cases of this suite side by side.
    std::string stem = dir + "/sdkcli-test-" + std::to_string(getpid());
    std::string outPath = stem + ".out", errPath = stem + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all{VYR_SDKCLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, VYR_SDKCLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return o;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
    o.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    o.out = ReadAll(outPath);
    o.err = ReadAll(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return o;
}

class SdkCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(sims.startServers(SdkTestData()));
    }
    std::string Lookup() const { return "127.0.0.1:" + std::to_string(lookup.port()); }
    vyrtest::PlatformWorld sims;
    std::unique_ptr<sim::PlatformServer>& platform = sims.platform;
    sim::LookupServer& lookup = sims.lookup;
};

TEST_F(SdkCliTest, UsageMistakesExitWithOne) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"nothing"},
        {"tree"},                                        // no user
        {"tree", "--user"},                              // no value
        {"users"},                                       // no names
        {"tree", "--user", "alice", "--colour", "red"},  // unknown option
        {"tree", "--lookup", "no-port", "--user", "alice", "--password", "secret"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        SCOPED_TRACE(line);
        Outcome o = RunSdkCli(args);
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_NE(o.err.find("usage:"), std::string::npos);
        EXPECT_EQ(o.out, "");
        EXPECT_TRUE(platform->requests().empty()) << "a usage mistake signs nobody in";
    }
}

TEST_F(SdkCliTest, CommandsPrintWhatThePlatformAnswers) {
    // The program asks the machine itself whether a network is up.
    if (!kit::Reachability::isConnectedToNetwork()) GTEST_SKIP() << "no network interface is up on this machine";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void()> arrange;
        int exitCode;
        std::vector<std::string> printed;  // lines on standard output, in order
        const char* error;                 // a text on standard error
    } cases[] = {
        {"tree",
         {"tree"},
         [] {},
         0,
         {"Device tree: 2 nodes", "[11] 总部  (active 1, cameras 2, online 1)",
          "    [c1] 大门  online  relay 127.0.0.1:9001", "    [c2] Yard  offline, expired  relay 127.0.0.1:9002",
          "[12] Branch  (active 0, cameras 1, online 1)", "    [c3] Gate  online  relay 127.0.0.1:9001"},
         ""},
        {"account", {"account"}, [] {}, 0, {"messaging account: im_alice  password: ****"}, ""},
        {"users",
         {"users", "im_alice;;im_bob"},
         [] {},
         0,
         {"im_alice  nick: 爱丽丝  head: 8 characters", "im_bob  nick: Bob  head: 0 characters"},
         ""},
        {"notices of one group",
         {"notices", "g1"},
         [] {},
         0,
         {"1 notice", "[t1] 2014-12-10 10:00  维护通知  (系统, group g1)"},
         ""},
        {"wrong password", {"tree", "--password", "wrong"}, [] {}, 2, {}, "code -5"},
        {"node list refused",
         {"tree"},
         [&] { platform->scriptMatching(3, "", sim::PlatformAction::reply({{"status", 0}})); },
         2, {}, "code -9"},
        {"look-up not answering", {"tree"}, [&] { lookup.setRefuse(true); }, 2, {}, "code -2"},
        {"platform not answering", {"tree"}, [&] { platform->setRefuse(true); }, 2, {}, "code -2"},
        {"notices refused",
         {"notices", "g1"},
         [&] { platform->scriptMatching(60, "", sim::PlatformAction::reply({{"status", 0}})); },
         3, {}, "the notices request failed"},
    };
    // A refusal meets every request of its kind, a retry after a slow read included.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--lookup", Lookup(), "--user", "alice"});
        if (std::find(args.begin(), args.end(), "--password") == args.end()) args.insert(args.end(), {"--password", "secret"});
        Outcome o = RunSdkCli(args);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        std::string expected;
        for (const auto& l : c.printed) expected += l + "\n";
        EXPECT_EQ(o.out, expected);
        EXPECT_NE(o.err.find(c.error), std::string::npos) << o.err;
        // No credential in what it prints, results or log: not the password's
        // hash (the platform takes it as the password), not the messaging one.
        for (const char* secret : {"5EBE2294ECD0E0F08EAB7690D2A6EE69", "impw"}) {
            EXPECT_EQ(o.out.find(secret), std::string::npos) << secret;
            EXPECT_EQ(o.err.find(secret), std::string::npos) << secret;
        }
        lookup.setRefuse(false);
        platform->setRefuse(false);
        platform->clearScripts();
    }
}

TEST_F(SdkCliTest, ARelayFloodLeavesTheLogBounded) {
    if (!kit::Reachability::isConnectedToNetwork()) GTEST_SKIP() << "no network interface is up on this machine";
    // Frames back to back as fast as the relay can send them, for the whole
    // play: whatever the SDK says about each frame it may say a few times,
    // then only now and then.
    auto frames = [](bool key, const std::string& data) {
        sim::RelayVideoHeader h;
        h.width = 176;
        h.height = 144;
        h.key = key;
        h.fps = 25;
        std::string chunk;
        for (int i = 0; i < 200; ++i) chunk += sim::RelayWire::videoFrame(h, data);
        return chunk;
    };
    const std::string message = sim::RelayWire::jsonFrame(sim::RelayWire::streamParams(25, 30, 0, 176, 144));
    struct Case {
        const char* name;
        std::string chunk;
    } cases[] = {
        {"frames before any key frame", frames(false, std::string(40, 'v'))},
        {"key frames that do not decode", frames(true, std::string("\0\0\0\1\x65", 5) + std::string(40, '\xff'))},
        {"one message over and over", message + message + message + message},
    };
    const double seconds = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RelayServer relay(sim::RelayStream{});
        ASSERT_TRUE(relay.start());
        sim::RelayScript flood;
        flood.rawChunks = {c.chunk};
        flood.rawGapMs = 0;
        flood.rawRepeat = 1 << 30;  // until the client goes
        relay.setScript(flood);
        platform->editData([&](sim::SimDataSet& d) { d.cameras[0].relayPort = relay.port(); });
        Outcome o = RunSdkCli({"play", "c1", "--seconds", std::to_string(seconds), "--lookup", Lookup(), "--user",
                               "alice", "--password", "secret"});
        relay.stop();
        EXPECT_NE(o.out.find("Playing c1"), std::string::npos) << o.err.substr(0, 2000);
        // A play of a few seconds says a few kilobytes; a line per frame would be megabytes.
        EXPECT_LT(o.out.size(), 4u * 1024) << o.out.substr(0, 2000);
        EXPECT_LT(o.err.size(), 64u * 1024) << o.err.substr(o.err.size() > 4000 ? o.err.size() - 4000 : 0);
        std::printf("[ %s ] printed %zu + %zu bytes, %.2f s of CPU in a %.0f s play\n", c.name, o.out.size(),
                    o.err.size(), o.cpuSeconds, seconds);
    }
}

}  // namespace
