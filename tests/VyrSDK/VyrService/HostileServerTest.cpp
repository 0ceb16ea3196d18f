// Servers that misbehave on purpose: the look-up service and the platform
// server answering nothing, half a reply, garbage, a field of the wrong type, a
// huge length, an endless or trickled reply, a close or a stall. Each gives
// its failure code within a bounded wait, with memory bounded and no crash.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/Internal/PlatformReply.h"
#include "VyrSDK/VyrService/NSGetServerByHttp.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/net/HttpClient.h"
#include "platform/kit/net/Reachability.h"
#include "platform/kit/runtime/RunLoop.h"
#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "sim/common/SimSocket.h"
#include "tests/support/platform/PlatformWorld.h"
#include "tests/support/platform/SimTestData.h"

using Kind = sim::PlatformAction::Kind;

namespace {

// Resident memory of this process in KiB (0 when unknown).
long VmRssKiB() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            in >> kib;
            return kib;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

// Generous: a reply that were kept whole would cost far more than this.
constexpr long kMemoryBoundKiB = 96 * 1024;

double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// ---- the look-up service ----

class HostileLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::RunLoop::main().bindToCurrentThread();
        ASSERT_NO_FATAL_FAILURE(sims.start(SdkTestData()));
        CVyrPlayManager::GetInstance()->GetServer()->SetTimeoutSeconds(kLookupSeconds);
    }
    void TearDown() override {
        CVyrPlayManager::GetInstance()->GetServer()->SetTimeoutSeconds(0);
        sims.stop();
    }
    static constexpr double kLookupSeconds = 1.5;
    vyrtest::PlatformWorld sims;
    std::unique_ptr<sim::PlatformServer>& platform = sims.platform;
    sim::LookupServer& lookup = sims.lookup;
};

TEST_F(HostileLookupTest, EveryFaultIsAFailedLookUp) {
    auto raw = [](std::string bytes, bool repeat = false, bool stall = false, int gapMs = 0) {
        sim::LookupFault f;
        f.raw = std::move(bytes);
        f.repeatRaw = repeat;
        f.stallAfterRaw = stall;
        f.gapMs = gapMs;
        return f;
    };
    auto body = [](std::string text) {
        sim::LookupFault f;
        f.body = std::move(text);
        return f;
    };
    sim::LookupFault closed;
    closed.closeWithoutReply = true;
    const std::string okHead = "HTTP/1.1 200 OK\r\n";
    struct Row {
        const char* name;
        sim::LookupFault fault;
    } rows[] = {
        {"no_reply_stall", raw("", false, true)},
        {"partial_reply_then_close", raw(okHead + "Content-Length: 40\r\n\r\n{\"ip\":\"127.0.0.1\"")},
        {"partial_reply_then_stall", raw(okHead + "Content-Length: 40\r\n\r\n{\"ip\":", false, true)},
        {"garbage", raw(std::string("\x00\xff\x13garbage\r\n\r\n", 14))},
        {"wrong_typed_fields", body(R"({"ip":["127.0.0.1"],"port":{"n":1}})")},
        {"port_as_a_huge_real", body(R"({"ip":"127.0.0.1","port":1e300})")},
        {"huge_content_length", raw(okHead + "Content-Length: 99999999999\r\n\r\n", false, true)},
        {"endless_body", raw(okHead + "\r\n" + std::string(64 * 1024, 'x'), true)},
        {"endless_headers", raw("HTTP/1.1 200 OK\r\nX-Filler: " + std::string(8 * 1024, 'y'), true)},
        {"trickled_reply", raw("H", true, false, 50)},
        {"close_without_reply", closed},
    };
    long rssBefore = VmRssKiB();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        lookup.pushFault(row.fault);
        int code = 999;
        bool answered = false;
        CVyrCallBackManager record(nullptr, CVyrCallBackManager::CodeSelector([&](int c) {
            code = c;
            answered = true;
        }));
        auto start = std::chrono::steady_clock::now();
        SdkLogin("127.0.0.1", lookup.port(), "alice", "secret", &record);
        // Bounded: the trickle alone would go on for as long as anyone reads.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return answered; }, 60));
        EXPECT_EQ(code, -2);
        EXPECT_LT(SecondsSince(start), 20.0) << "the look-up's one deadline ends it";
        EXPECT_TRUE(platform->requests().empty()) << "no log-in follows a failed look-up";
    }
    EXPECT_LT(VmRssKiB() - rssBefore, kMemoryBoundKiB);
}

TEST_F(HostileLookupTest, ARefusedReplyIsRefusedAtItsBound) {
    // The reader gives up at the bound: the body it keeps never passes it.
    sim::LookupFault endless;
    endless.raw = "HTTP/1.1 200 OK\r\n\r\n" + std::string(64 * 1024, 'x');
    endless.repeatRaw = true;
    lookup.pushFault(endless);
    std::string url = "http://127.0.0.1:" + std::to_string(lookup.port()) + "/MasterController/LogicalServices_a";
    kit::HttpResponse r = kit::HttpClient::getSync(url, 60, NSGetServerByHttp::kMaxReplyBytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "reply body too large");
    EXPECT_TRUE(r.body.empty());
    // A reply within the bound still comes whole.
    kit::HttpResponse fine = kit::HttpClient::getSync(url, 60, NSGetServerByHttp::kMaxReplyBytes);
    ASSERT_TRUE(fine.ok) << fine.error;
    EXPECT_NE(fine.body.find("\"port\""), std::string::npos);
}

// ---- the platform server ----

class HostilePlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<sim::PlatformServer>(SdkTestData());
        ASSERT_TRUE(server->start());
        PlatformClient::Instance().SetServer("127.0.0.1", server->port());
        PlatformClient::Instance().SetExchangeDeadlineMs(kDeadlineMs);
        Global::Instance()->SetSession({"alice", "secret", "127.0.0.1", 0});
    }
    void TearDown() override {
        PlatformClient::Instance().SetExchangeDeadlineMs(0);
        PlatformClient::Instance().Close();
        server->stop();
        Global::Instance()->FreeTree();
    }
    // The client's own: room for a 2-s read time-out and a second attempt on a busy machine.
    static constexpr int kDeadlineMs = PlatformClient::kExchangeDeadlineMs;
    std::unique_ptr<sim::PlatformServer> server;
};

TEST_F(HostilePlatformTest, EveryFaultOfTheLogInReplyGivesItsCode) {
    auto action = [](Kind k, size_t bytes = 0, int gapMs = 0, uint32_t length = 0) {
        sim::PlatformAction a = sim::PlatformAction::of(k);
        a.bytes = bytes;
        a.gapMs = gapMs;
        a.length = length;
        return a;
    };
    auto garbage = [](std::string bytes) {
        sim::PlatformAction a = sim::PlatformAction::of(Kind::Garbage);
        a.garbage = std::move(bytes);
        return a;
    };
    struct Row {
        const char* name;
        sim::PlatformAction action;  // the log-in's answer, on a retry as well
        int code;
        int deadlineMs = kDeadlineMs;
        bool firstAttemptOnly = false;  // the retry gets the normal answer
    } rows[] = {
        {"no_reply", action(Kind::NoReply), -4},
        {"partial_reply", action(Kind::Partial, 12), -1},
        {"partial_reply_then_a_whole_one", action(Kind::Partial, 12), 0, kDeadlineMs, true},
        {"garbage", garbage(std::string("\x09\x00\x00\x00\x00garbage\x00", 13)), -5},
        {"garbage_without_a_frame", garbage("garbage!"), -1},
        {"wrong_typed_status", sim::PlatformAction::reply({{"status", {{"ok", 1}}}}), -5},
        {"wrong_typed_user_id", sim::PlatformAction::reply({{"status", 1}, {"userId", 1e300}}), -9},
        {"status_as_a_huge_real", sim::PlatformAction::reply({{"status", 1e300}}), -5},
        {"huge_length", action(Kind::HugeLength, 0, 0, 0xFFFFFFF0u), -1},
        // 4 MiB to read before the refusal: room for a slow machine.
        {"endless_reply_at_the_bound", action(Kind::Endless, 64 * 1024, 0, PlatformClient::kMaxReply), -5, 60000},
        {"endless_trickle", action(Kind::Endless, 1, 100, 4000), -1},
        {"reply_trickled_a_byte_at_a_time", action(Kind::Pieces, 1, 300), -1},
        {"close_without_reply", action(Kind::CloseNoReply), -4},
        {"stall_after_the_length", action(Kind::Partial, 5), -1},
    };
    long rssBefore = VmRssKiB();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PlatformClient::Instance().Close();
        server->clearScripts();
        // A read that waits past its time-out on a busy machine is retried: the
        // retry meets the same fault, so it cannot turn a refusal into a success.
        if (row.firstAttemptOnly)
            server->script(2, row.action);
        else
            server->scriptMatching(2, "", row.action);
        PlatformClient::Instance().SetExchangeDeadlineMs(row.deadlineMs);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(PlatformClient::Instance().Login(), row.code);
        // Each exchange ends by its deadline however the reply comes.
        EXPECT_LT(SecondsSince(start), 3 * row.deadlineMs / 1000.0 + 5);
    }
    server->clearScripts();
    EXPECT_LT(VmRssKiB() - rssBefore, kMemoryBoundKiB);
}

TEST_F(HostilePlatformTest, ListingsAreBounded) {
    // Large replies: the server sends them as made here (nothing to compute per
    // request), each request of the type alike, a retry included, and the
    // exchange and each of its reads have room to read them on a busy machine.
    PlatformClient::Instance().SetExchangeDeadlineMs(120000, 60000);
    auto answerEvery = [&](int msgType, const nlohmann::json& params) {
        server->clearScripts();
        sim::PlatformAction a;
        a.payload = nlohmann::json{{"msgType", msgType}, {"realm", 11}, {"params", params}}.dump();
        server->scriptMatching(msgType, "", std::move(a));
    };
    // 200,000 nodes: the tree keeps the bound, so nobody asks for the cameras of
    // every one of them.
    std::string ids, names;
    for (int i = 0; i < 200000; ++i) {
        ids += std::to_string(i + 1) + ";";
        names += "n;";
    }
    answerEvery(3, {{"status", 1}, {"nodeIdList", ids}, {"nodeNameList", names}});
    ASSERT_EQ(PlatformClient::Instance().Login(), 0);
    VyrTreeNodeData* root = SdkGetRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_vecChildren.size(), PlatformClient::kMaxTreeNodes);

    // Separators alone: the lists stop at their bound.
    std::string separators(3u << 19, ';');
    long rssBefore = VmRssKiB();
    answerEvery(4, {{"status", 1}, {"cameraIdList", separators}, {"cameraNameList", separators}});
    EXPECT_EQ(SdkGetNodeSxt(root->m_vecChildren[0]), 0);
    EXPECT_TRUE(root->m_vecChildren[0]->m_vecChildren.empty()) << "every id is empty";
    EXPECT_LT(VmRssKiB() - rssBefore, kMemoryBoundKiB);

    // Cameras of one node: the bound holds however often it is asked.
    std::string camIds, camNames;
    for (size_t i = 0; i < PlatformClient::kMaxNodeCameras + 50; ++i) {
        camIds += "c" + std::to_string(i) + ";";
        camNames += "x;";
    }
    answerEvery(4, {{"status", 1}, {"cameraIdList", camIds}, {"cameraNameList", camNames}});
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(SdkGetNodeSxt(root->m_vecChildren[1]), 0);
        EXPECT_EQ(root->m_vecChildren[1]->m_vecChildren.size(), PlatformClient::kMaxNodeCameras);
    }
    EXPECT_EQ(SplitList(separators).size(), kMaxListEntries);
}

TEST_F(HostilePlatformTest, TheLogInIsNeverPrintedWithItsPasswordHash) {
    testing::internal::CaptureStdout();
    int code = PlatformClient::Instance().Login();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    // The hash the platform takes as the password ("secret").
    EXPECT_EQ(printed.find("5EBE2294ECD0E0F08EAB7690D2A6EE69"), std::string::npos);
    EXPECT_NE(printed.find(R"("password":"***")"), std::string::npos);
    // What went out still carried it.
    auto logins = server->requests(2);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].json["params"]["password"], "5EBE2294ECD0E0F08EAB7690D2A6EE69");
}

TEST_F(HostilePlatformTest, AbortEndsABlockedExchangeAndRefusesTheNext) {
    // A reply trickled far slower than any deadline: Abort (what exit does)
    // ends the exchange at once instead of waiting it out, and no other
    // exchange can start and take the lock again.
    PlatformClient::Instance().SetExchangeDeadlineMs(60000);
    sim::PlatformAction trickle = sim::PlatformAction::of(Kind::Pieces);
    trickle.bytes = 1;
    trickle.gapMs = 1000;
    server->scriptMatching(2, "", trickle);
    int code = 999;
    std::thread login([&] { code = PlatformClient::Instance().Login(); });
    ASSERT_TRUE(server->waitFor([](const auto& r) { return !r.empty(); }, 60000));
    auto start = std::chrono::steady_clock::now();
    PlatformClient::Instance().Abort();
    login.join();
    EXPECT_LT(SecondsSince(start), 30.0) << "well before the trickle's minute";
    EXPECT_NE(code, 0);
    std::string u, p;
    EXPECT_EQ(PlatformClient::Instance().RegisterMessagingAccount(u, p), -1);
    PlatformClient::Instance().ResetAbort();
    server->clearScripts();
    EXPECT_EQ(PlatformClient::Instance().Login(), 0) << "tests may connect again";
}

TEST(LogInExit, ExitDoesNotWaitForATrickledLogIn) {
    // The log-in reply trickles a byte a second under a minute-long deadline:
    // the process must still exit at once, without a leak (the sanitizer pass
    // checks the child at its exit), and the alarm bounds a hang.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(120);
            kit::RunLoop::main().bindToCurrentThread();
            kit::Reachability::setOverride(true);
            PlatformClient::Instance().SetExchangeDeadlineMs(60000);
            // The platform: a detached thread that takes the log-in request and
            // trickles its answer.
            uint16_t platformPort = 0;
            int listener = sim::listenLoopback(0, 4, &platformPort);
            if (listener < 0) std::_Exit(4);
            auto* requested = new std::atomic<bool>(false);
            std::thread([listener, requested] {
                int fd = sim::acceptFor(listener, 90000);
                if (fd < 0) return;
                char request[512];
                if (recv(fd, request, sizeof(request), 0) > 0) requested->store(true);
                // The length at once (a frame of 100 bytes), then the rest a byte
                // at a time, each well within the read time-out.
                if (sim::writeAll(fd, std::string("\x64\x00\x00\x00\x00", 5))) {
                    for (int i = 0; i < 99; ++i) {
                        std::this_thread::sleep_for(std::chrono::seconds(1));
                        if (!sim::writeAll(fd, "x", 1)) break;
                    }
                }
                sim::closeFd(fd);
            }).detach();
            auto* lookup = new sim::LookupServer;
            if (!lookup->start()) std::_Exit(4);
            lookup->setPlatform("127.0.0.1", platformPort);
            auto* record = new CVyrCallBackManager(nullptr, CVyrCallBackManager::CodeSelector([](int) {}));
            SdkLogin("127.0.0.1", lookup->port(), "alice", "secret", record);
            if (!kit::RunLoop::main().runUntil([&] { return requested->load(); }, 90)) std::_Exit(2);
            // The look-up is over: its threads end here.
            lookup->stop();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
