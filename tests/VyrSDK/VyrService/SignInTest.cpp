// Sign-in end to end: look-up over HTTP, log-in thread, codes on the main
// thread, overlapping log-ins, heart-beats, log-off.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/NSGetServerByHttp.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/net/Reachability.h"
#include "platform/kit/runtime/RunLoop.h"
#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "tests/support/platform/PlatformWorld.h"
#include "tests/support/platform/SimTestData.h"

using Kind = sim::PlatformAction::Kind;

namespace {

// A body of nullopt keeps the look-up's own answer: the http_500 row passes nullopt with status
// 500 and still expects code 0.
sim::LookupFault Fault(std::optional<std::string> body, int status, bool closeWithoutReply) {
    sim::LookupFault f;
    f.body = std::move(body);
    f.status = status;
    f.closeWithoutReply = closeWithoutReply;
    return f;
}

// A screen's log-in record: remembers every code and whether it came on the
// main thread.
struct LoginScreen {
    std::vector<int> codes;
    // Stays false after one report off the main thread. It is also true while nothing has been
    // reported, so it means something only beside a check of codes.
    bool allOnMain = true;
    // Runs inside the SDK's callback, after the code is stored, so a test can call back into the
    // SDK from there.
    std::function<void(int)> extra;
    // The callback holds this, so the screen must stay at its address and outlive any log-in that
    // can still report to it.
    std::unique_ptr<CVyrCallBackManager> record = std::make_unique<CVyrCallBackManager>(
        this, CVyrCallBackManager::CodeSelector([this](int code) {
            codes.push_back(code);
            allOnMain = allOnMain && kit::RunLoop::isMainThread();
            if (extra) extra(code);
        }));
};

// The servers are new for each test, but the SDK's manager is one per process, so a setting
// changed in one test carries over to the next unless it is put back.
class SignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because the main-thread checks and the pumping in Login both depend on which
        // thread the main loop belongs to.
        kit::RunLoop::main().bindToCurrentThread();
        // A fatal failure inside start() returns only from start(); the wrapper ends SetUp as
        // well, and the test body is then skipped.
        ASSERT_NO_FATAL_FAILURE(sims.start(SdkTestData()));
    }
    void TearDown() override {
        sims.stop();
    }
    // SdkLogin, then pumps the main loop until the screen has a code.
    int Login(LoginScreen& screen, const std::string& user = "alice", const std::string& pw = "secret") {
        // A screen can be used for several log-ins, so the wait is for one code more than before,
        // not for a first one.
        size_t before = screen.codes.size();
        SdkLogin("127.0.0.1", lookup.port(), user, pw, screen.record.get());
        bool got = kit::RunLoop::main().runUntil([&] { return screen.codes.size() > before; }, 60);
        // 999 is a code no test expects, so a log-in that never reports fails the caller's
        // comparison instead of hanging.
        return got ? screen.codes.back() : 999;
    }
    vyrtest::PlatformWorld sims;
    // Refers to the pointer inside sims, not to the server, so it follows whatever sims stores
    // there later. sims must stay declared above it.
    std::unique_ptr<sim::PlatformServer>& platform = sims.platform;
    sim::LookupServer& lookup = sims.lookup;
};

TEST_F(SignInTest, SuccessBuildsTheTreeAndReportsOnTheMainThread) {
    LoginScreen screen;
    EXPECT_EQ(Login(screen), 0);
    EXPECT_TRUE(screen.allOnMain);
    VyrTreeNodeData* root = SdkGetRootNode();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->m_vecChildren.size(), 2u);
    EXPECT_EQ(SdkGetNodeSxt(root->m_vecChildren[0]), 0);
    EXPECT_EQ(root->m_vecChildren[0]->m_vecChildren.size(), 2u);
    ASSERT_EQ(lookup.requests().size(), 1u);
    EXPECT_EQ(lookup.requests()[0], "/MasterController/LogicalServices_alice");
    EXPECT_TRUE(CVyrPlayManager::GetInstance()->IsLogined());
}

TEST_F(SignInTest, FailureCodes) {
    LoginScreen first;
    ASSERT_EQ(Login(first), 0);
    VyrTreeNodeData* tree = SdkGetRootNode();
    ASSERT_NE(tree, nullptr);

    struct Row {
        const char* name;
        // Called only after the row's good log-in, so the fault meets the second log-in and not
        // the one that builds the tree.
        std::function<void()> arrange;
        std::string password;
        int code;
        bool treeKept;  // the look-up failed: the tree is left as it was
    };
    const Row rows[] = {
        {"lookup_refused", [&] { lookup.setRefuse(true); }, "secret", -2, true},
        {"lookup_not_json", [&] { lookup.pushFault(Fault(std::string("<html>"), 200, false)); }, "secret", -2, true},
        {"lookup_without_ip", [&] { lookup.pushFault(Fault(std::string(R"({"port":1})"), 200, false)); }, "secret", -2, true},
        {"lookup_port_as_text", [&] { lookup.pushFault(Fault(std::string(R"({"ip":"127.0.0.1","port":"1"})"), 200, false)); }, "secret", -2, true},
        {"lookup_empty_ip", [&] { lookup.pushFault(Fault(std::string(R"({"ip":"","port":1})"), 200, false)); }, "secret", -2, true},
        {"lookup_port_zero", [&] { lookup.pushFault(Fault(std::string(R"({"ip":"127.0.0.1","port":0})"), 200, false)); }, "secret", -2, true},
        {"lookup_port_out_of_range", [&] { lookup.pushFault(Fault(std::string(R"({"ip":"127.0.0.1","port":70000})"), 200, false)); }, "secret", -2, true},
        {"lookup_closed_without_reply", [&] { lookup.pushFault(Fault(std::nullopt, 200, true)); }, "secret", -2, true},
        // The real platform's address before a zero byte: taken as it stands it would sign in there.
        {"lookup_ip_with_a_zero_byte",
         [&] {
             lookup.pushFault(Fault(R"({"ip":"127.0.0.1\u0000.elsewhere","port":)" + std::to_string(platform->port()) + "}",
                                    200, false));
         },
         "secret", -2, true},
        {"no_network", [&] { kit::Reachability::setOverride(false); }, "secret", -1, false},
        {"login_refused", [] {}, "wrong", -5, false},
        // Every request of the kind, so a retry after a slow read is refused as well.
        {"node_list_refused", [&] { platform->scriptMatching(3, "", sim::PlatformAction::reply({{"status", 0}})); }, "secret", -9, false},
        {"platform_unreachable", [&] { platform->setRefuse(true); }, "secret", -2, false},
        {"http_500_still_accepted", [&] { lookup.pushFault(Fault(std::nullopt, 500, false)); }, "secret", 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(Login(first), 0);  // a tree to keep or lose
        VyrTreeNodeData* before = SdkGetRootNode();
        row.arrange();
        LoginScreen screen;
        EXPECT_EQ(Login(screen, "alice", row.password), row.code);
        EXPECT_TRUE(screen.allOnMain);
        // The code alone does not tell the tree's fate: lookup_refused and platform_unreachable
        // both give -2, but only the first keeps the tree. A kept tree is the same pointer as
        // before; a row with code 0 checks neither.
        if (row.treeKept) {
            EXPECT_EQ(SdkGetRootNode(), before);
        } else if (row.code != 0) {
            EXPECT_EQ(SdkGetRootNode(), nullptr);
        }
        // Refusals, scripts and the reachability override last until changed, and the next row
        // starts with a log-in that must return 0.
        lookup.setRefuse(false);
        platform->setRefuse(false);
        platform->clearScripts();
        kit::Reachability::setOverride(true);
    }
}

TEST_F(SignInTest, ALookUpHostThatNamesNoHostFailsWithoutARequest) {
    LoginScreen first;
    ASSERT_EQ(Login(first), 0);
    VyrTreeNodeData* tree = SdkGetRootNode();
    const std::string hosts[] = {
        std::string("127.0.0.1\0.elsewhere", 20),  // connected to 127.0.0.1, and the zero byte sent in the request
        "127.0.0.1\r\nX-Injected: 1",             // a header of its own in the request
        "127.0.0.1/elsewhere",
        "user@127.0.0.1",
        "",
    };
    for (const std::string& host : hosts) {
        SCOPED_TRACE(::testing::PrintToString(host));
        const size_t asked = lookup.requests().size();
        LoginScreen screen;
        SdkLogin(host, lookup.port(), "alice", "secret", screen.record.get());
        EXPECT_TRUE(screen.codes.empty()) << "reported from the main loop, not inside the call";
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen.codes.empty(); }, 20));
        // Comparing the whole list also catches a second report that has arrived by now.
        EXPECT_EQ(screen.codes, std::vector<int>{-2});
        EXPECT_TRUE(screen.allOnMain);
        EXPECT_EQ(lookup.requests().size(), asked);
        EXPECT_EQ(SdkGetRootNode(), tree) << "the tree is left as it was";
    }
}

TEST_F(SignInTest, QuickFailuresNeverLeaveTheLogInBusy) {
    kit::Reachability::setOverride(false);
    LoginScreen screen;
    // Each round starts as soon as the one before has reported, which leaves little time for
    // clean-up in between. A round that never reports returns 999 and ends the test.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(Login(screen), -1) << "round " << i;
    kit::Reachability::setOverride(true);
    EXPECT_EQ(Login(screen), 0);
}

// A look-up service whose first answer waits until the test lets it go.
class HeldLookup : public sim::LookupServer {
public:
    // Release comes first so that an answer still waiting can finish. Stopping here, not in the
    // base destructor, matters because mu_ and cv_ are gone by the time that one runs.
    ~HeldLookup() override {
        release();
        stop();
    }
    void release() {
        // Changing held_ under the lock keeps a waiter from missing the wake-up between its check
        // and its sleep. A second call, as from the destructor, changes nothing.
        std::lock_guard<std::mutex> lock(mu_);
        held_ = false;
        cv_.notify_all();
    }

protected:
    Answer answer(const std::string& target) override {
        {
            std::unique_lock<std::mutex> lock(mu_);
            // first_ is cleared before the wait, and the wait gives up the lock, so a second
            // request passes straight through while the first is held.
            if (first_) {
                first_ = false;
                cv_.wait(lock, [this] { return !held_; });
            }
        }
        // Outside the lock, so one answer being built does not block another or release().
        return LookupServer::answer(target);
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool first_ = true;
    bool held_ = true;
};

TEST_F(SignInTest, OverlappingLoginsReportToTheLatestRecord) {
    HeldLookup held;  // the first look-up is slow: it answers once the second log-in is done
    ASSERT_TRUE(held.start());
    held.setPlatform("127.0.0.1", platform->port());
    LoginScreen a, b;
    SdkLogin("127.0.0.1", held.port(), "alice", "secret", a.record.get());
    // Makes sure the held request is the first log-in's; otherwise the second could arrive first
    // and be the one that waits.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !held.requests().empty(); }, 60));
    SdkLogin("127.0.0.1", held.port(), "alice", "secret", b.record.get());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !b.codes.empty(); }, 60));
    // The slow look-up finishes after it and starts another log-in, which again
    // reports to the latest record.
    held.release();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return b.codes.size() == 2; }, 60));
    // The first record gets nothing, even though its own look-up is the one that finishes last.
    EXPECT_TRUE(a.codes.empty());
    for (int code : b.codes) EXPECT_EQ(code, 0);
    // One look-up for each SdkLogin call; the log-in started by the late answer does not ask
    // again.
    EXPECT_EQ(held.requests().size(), 2u);
}

TEST_F(SignInTest, MessagingAccountFromInsideTheLoginCallback) {
    LoginScreen screen;
    int registered = 0;
    std::string user, password;
    screen.extra = [&](int code) {
        // Runs on the main thread while the log-in is still reporting, so the session must already
        // be usable when the code is delivered.
        if (code == 0) registered = SdkRegisterMessagingAccount(user, password);
    };
    EXPECT_EQ(Login(screen), 0);
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(user, "im_alice");
    EXPECT_EQ(password, "impw");
}

TEST_F(SignInTest, UserNameIsEscapedInTheLookUp) {
    LoginScreen screen;
    // The result is ignored, since the look-up is sent before the platform judges the user and
    // password.
    Login(screen, "a b/c?#%", "x");
    ASSERT_FALSE(lookup.requests().empty());
    EXPECT_EQ(lookup.requests().back(), "/MasterController/LogicalServices_a%20b%2Fc%3F%23%25");
    // The character is three bytes in UTF-8, E5 BC A0, and each is escaped on its own.
    EXPECT_EQ(NSGetServerByHttp::LookupUrl("h", 8001, "张"),
              "http://h:8001/MasterController/LogicalServices_%E5%BC%A0");
}

TEST_F(SignInTest, HeartBeatsAfterTheFirstSignInUntilLogOff) {
    CVyrPlayManager* pm = CVyrPlayManager::GetInstance();
    EXPECT_EQ(pm->HeartBeatIntervalMs(), 10000u);
    // An hour: within this test only the first beat can come without waiting one.
    pm->SetHeartBeatIntervalMs(3600 * 1000);
    // Atomic because the sender is called from the heart-beat thread while the test reads the
    // counts.
    std::atomic<int> relayBeats{0};
    std::atomic<int> relayCalls{0};
    pm->SetRelayHeartBeatSender([&](const PacketBuilder& frame) {
        relayCalls++;
        // The text is searched from byte 5 on. A shorter or different frame counts as a call but
        // not as a beat, which makes the final comparison fail.
        if (frame.Size() > 5 && std::string(reinterpret_cast<const char*>(frame.Data()) + 5).find("\"msgType\":0") !=
                                    std::string::npos)
            relayBeats++;
    });
    // Counts all beats since the server started, not new ones, so later callers add to the number
    // already seen.
    auto beats = [&](size_t n, int waitMs) {
        return platform->waitFor([n](const auto& reqs) {
            size_t c = 0;
            for (const auto& r : reqs) c += r.msgType == 1;
            return c >= n;
        }, waitMs);
    };

    // The heart-beat thread starts with the process's first successful log-in;
    // an earlier test of this process may have started it already.
    const bool firstSignIn = !pm->HeartBeatStarted();
    LoginScreen screen;
    ASSERT_EQ(Login(screen), 0);
    if (firstSignIn) {
        ASSERT_TRUE(beats(1, 60000)) << "one at once, not an interval later";
        EXPECT_FALSE(beats(2, 1000)) << "the next one waits its interval";
    }

    const uint32_t interval = 700;
    // The heart-beat thread may be in its hour-long wait; the beats expected below can come in
    // time only if the new interval cuts that wait short.
    pm->SetHeartBeatIntervalMs(interval);
    size_t seen = platform->requests(1).size();
    // Two new beats are needed to measure a gap that lies wholly under the new interval. With seen
    // = 1 this waits for three and compares the third with the second.
    ASSERT_TRUE(beats(seen + 2, 60000));
    auto hb = platform->requests(1);
    // The 50 ms allow for uneven arrival at the server, so a gap of 650 ms still passes.
    EXPECT_GE(hb[seen + 1].atMs - hb[seen].atMs, interval - 50) << "never sooner than an interval";
    EXPECT_EQ(hb.back().json["id"], platform->requests(2).back().json["id"]) << "the session's request id";

    SdkLoginOff();
    EXPECT_FALSE(pm->IsLogined());
    size_t count = platform->requests(1).size();
    // 3000 ms covers four intervals of 700 ms, so a beat that went on after log-off would show.
    EXPECT_FALSE(beats(count + 1, 3000)) << "none after log-off";
    EXPECT_GT(relayCalls.load(), 2) << "the relay heart-beat is offered on every round, signed in or not";
    // The sender refers to this test's local counters, so it must be removed before they go. The
    // counts are compared only afterwards, as the two are raised one after the other and could
    // differ in mid-call.
    pm->SetRelayHeartBeatSender(nullptr);  // no more calls from here on
    EXPECT_EQ(relayBeats.load(), relayCalls.load());

    // The next exchange reconnects.
    std::string u, p;
    EXPECT_EQ(SdkRegisterMessagingAccount(u, p), 1);
    // Puts back the default, which this test expects to find when it starts.
    pm->SetHeartBeatIntervalMs(10000);
}

}  // namespace
