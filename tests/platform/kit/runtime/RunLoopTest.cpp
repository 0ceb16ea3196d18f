/*
 * Tests the main run loop: posting from its own thread and from workers, delayed calls, timers,
 * and how quit and shutdown end or release waits. The fixture binds the shared loop to the test
 * thread and gives it a virtual clock, so advance() can fire timers without real waiting; tests
 * about real sleeping switch that clock off. Work from a worker runs only when the test thread
 * pumps, so tests first wait for it to be queued, then pump, then join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "platform/kit/runtime/RunLoop.h"

using kit::RunLoop;

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop is shared by all tests here, so it is bound and cleared before use and cleared
        // again in TearDown. A leftover task could refer to locals of a finished test.
        loop().bindToCurrentThread();
        loop().reset();
        clock = std::make_shared<kit::VirtualClock>();
        loop().setClock(clock);
    }
    void TearDown() override {
        loop().reset();
        // A null clock puts the loop back on real time.
        loop().setClock(nullptr);
    }
    static RunLoop& loop() { return RunLoop::main(); }
    // Waits (without pumping the loop) until a worker has queued n tasks.
    static bool waitForQueued(size_t n) {
        // Measured on the steady clock, because the loop's virtual clock stands still unless a
        // test advances it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (loop().pendingTasks() < n) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::shared_ptr<kit::VirtualClock> clock;
};

TEST_F(RunLoopTest, PostAndWaitOnTheLoopThreadRunsInline) {
    bool ran = false;
    // Queueing and then waiting here would deadlock, as this thread is the one that pumps. The
    // call therefore runs the task directly and leaves nothing pending.
    EXPECT_TRUE(loop().postAndWait([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(loop().pendingTasks(), 0u);
}

TEST_F(RunLoopTest, PostAndWaitFromAWorkerBlocksUntilTheLoopIsPumped) {
    std::atomic<int> state{0};  // 0 not started, 1 waiting, 2 returned
    std::atomic<bool> ranOnLoop{false};
    std::thread worker([&] {
        state = 1;
        bool ok = loop().postAndWait([&] { ranOnLoop = loop().isLoopThread(); });
        EXPECT_TRUE(ok);
        state = 2;
    });
    ASSERT_TRUE(waitForQueued(1));
    // Queued but not run: the worker is still blocked.
    EXPECT_EQ(state.load(), 1);
    loop().runOnce();
    worker.join();
    EXPECT_EQ(state.load(), 2);
    EXPECT_TRUE(ranOnLoop.load());
}

TEST_F(RunLoopTest, ShutdownReleasesABlockedWorkerAndRefusesNewWork) {
    // Starts at -1 so that a refused call (0) can be told from one that never returned.
    std::atomic<int> result{-1};
    std::atomic<bool> ran{false};
    std::thread worker([&] { result = loop().postAndWait([&] { ran = true; }) ? 1 : 0; });
    ASSERT_TRUE(waitForQueued(1));
    // The blocked call has to return false and its queued task must be dropped, not run during
    // shutdown.
    loop().shutdown();
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(ran.load());
    EXPECT_FALSE(loop().post([] {}));
    // Uses another thread because on the loop thread postAndWait takes the inline path instead of
    // the queue.
    std::thread late([&] { EXPECT_FALSE(loop().postAndWait([] {})); });
    late.join();
}

TEST_F(RunLoopTest, PostAndPostAndWaitKeepOneFifoOrder) {
    std::vector<std::string> order;
    std::mutex m;
    auto add = [&](std::string s) {
        std::lock_guard<std::mutex> lock(m);
        order.push_back(std::move(s));
    };
    std::atomic<int> queued{0};
    std::thread worker([&] {
        loop().post([&] { add("post1"); });
        ++queued;
        // The last picture before a stop report: both come from one thread, in order.
        std::thread waiter([&] { loop().postAndWait([&] { add("wait"); }); });
        while (loop().pendingTasks() < 2) std::this_thread::yield();
        // By now "post1" and "wait" are both queued, so "post2" has to be third.
        loop().post([&] { add("post2"); });
        ++queued;
        waiter.join();
    });
    // The loop must not be pumped before all three are queued. Running "post1" early would keep
    // the count below 2 and leave the worker spinning.
    ASSERT_TRUE(waitForQueued(3));
    ASSERT_TRUE(loop().runUntil([&] { return order.size() == 3; }, 60));
    worker.join();
    EXPECT_EQ(order, (std::vector<std::string>{"post1", "wait", "post2"}));
}

TEST_F(RunLoopTest, DelayedCallsFollowTheVirtualClock) {
    struct Case {
        const char* name;
        double advanceBy;
        bool cancel;
        bool expectRun;
    } cases[] = {
        {"before the delay", 0.79, false, false},
        {"exactly at the delay", 0.8, false, true},
        {"past the delay", 5.0, false, true},
        {"cancelled", 5.0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        auto token = loop().after(0.8, [&] { ran = true; });
        if (c.cancel) token.cancel();
        // Pumping alone must not fire the call, since virtual time hasn't moved.
        loop().runOnce();
        EXPECT_FALSE(ran);
        // The due time is inclusive: with a delay of 0.8, advancing 0.79 leaves the call pending
        // and advancing 0.8 runs it.
        loop().advance(c.advanceBy);
        EXPECT_EQ(ran, c.expectRun);
        // In the 0.79 case the call is still pending and refers to `ran`, so it is dropped before
        // `ran` goes out of scope.
        token.cancel();
        loop().reset();
    }
}

TEST_F(RunLoopTest, RepeatingTimerPausedToDistantFutureStopsAndResumes) {
    int fires = 0;
    auto timer = loop().scheduleTimer(1.0, [&] { ++fires; });
    // One advance fires the timer for every interval it covers, at 1, 2 and 3, with the end point
    // included.
    loop().advance(3.0);
    EXPECT_EQ(fires, 3);
    // Pausing keeps the timer valid, so it can be given a new fire date; invalidating it further
    // down is final.
    timer->pause();
    EXPECT_TRUE(timer->isValid());
    loop().advance(10.0);
    EXPECT_EQ(fires, 3);
    // Sets only the next firing. After that one at 0.5, the timer goes back to its interval of
    // 1.0.
    timer->setFireDateFromNow(0.5);
    loop().advance(0.5);
    EXPECT_EQ(fires, 4);
    loop().advance(1.0);
    EXPECT_EQ(fires, 5);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    loop().advance(10.0);
    EXPECT_EQ(fires, 5);
}

TEST_F(RunLoopTest, TimerCanInvalidateItselfAndScheduleMore) {
    int fires = 0;
    std::shared_ptr<kit::Timer> timer;
    timer = loop().scheduleTimer(0.1, [&] {
        // The second firing, at 0.2, ends the timer from inside its own callback, although the
        // advance goes on to 1.0.
        if (++fires == 2) timer->invalidate();
    });
    bool chained = false;
    // The inner call is created during the advance and falls due at 0.05 + 0.05 = 0.1, so advance
    // has to pick up work added while it runs.
    loop().after(0.05, [&] { loop().after(0.05, [&] { chained = true; }); });
    loop().advance(1.0);
    EXPECT_EQ(fires, 2);
    EXPECT_TRUE(chained);
    timer.reset();
}

TEST_F(RunLoopTest, RealClockDelayRunsWhenPumped) {
    loop().setClock(nullptr);
    bool ran = false;
    loop().after(0.02, [&] { ran = true; });
    EXPECT_TRUE(loop().runUntil([&] { return ran; }, 60));
}

TEST_F(RunLoopTest, QuitEndsRun) {
    loop().post([&] { loop().quit(); });
    loop().run();  // returns, or the test times out
    SUCCEED();
}

// CPU seconds the calling thread has used.
double threadCpuSeconds() {
    timespec ts{};
    // This clock counts processor time of the calling thread only, so time spent asleep adds
    // nothing.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

TEST_F(RunLoopTest, QuitEndsThePumpInProgressOfEveryKind) {
    struct Case {
        const char* name;
        bool virtualClock;
        std::function<void()> pump;
    } cases[] = {
        {"run", false, [] { loop().run(); }},
        {"runFor, real clock", false, [] { loop().runFor(600); }},
        {"runFor, virtual clock", true, [] { loop().runFor(600); }},
        {"runUntil", false, [] { EXPECT_FALSE(loop().runUntil([] { return false; }, 600)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loop().setClock(c.virtualClock ? std::static_pointer_cast<kit::Clock>(clock) : nullptr);
        bool later = false;
        // A timer due well after the quit must not run: the pump returned before it.
        loop().after(300, [&] { later = true; });
        loop().post([] { loop().quit(); });
        c.pump();  // returns, or the test times out
        EXPECT_FALSE(later);
        // Drops the 300 second timer, which still refers to this pass's `later`.
        loop().reset();
    }
}

TEST_F(RunLoopTest, AQuitIsUsedUpByThePumpItEnds) {
    loop().setClock(nullptr);
    loop().post([] { loop().quit(); });
    loop().run();
    // The next pump waits for its work as usual: a worker's post half a moment later still arrives.
    std::thread worker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The empty task wakes the pump at about 50 ms, before the condition holds. The pump has
        // to go on waiting for the call at 100 ms.
        loop().post([] {});
    });
    bool ran = false;
    loop().after(0.1, [&] { ran = true; });
    EXPECT_TRUE(loop().runUntil([&] { return ran; }, 60));
    worker.join();
}

TEST_F(RunLoopTest, PumpsSleepWhileIdleAfterAQuitOrAShutdown) {
    // After the window's quit, and after the final shutdown, the exit path still pumps for a
    // while; the loop thread must sleep through it rather than keep a core busy.
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<void()> pump;
    } cases[] = {
        {"runFor after run ended by quit",
         [] {
             loop().post([] { loop().quit(); });
             loop().run();
         },
         [] { loop().runFor(0.4); }},
        {"runUntil after run ended by quit",
         [] {
             loop().post([] { loop().quit(); });
             loop().run();
         },
         [] { loop().runUntil([] { return false; }, 0.4); }},
        {"runFor after shutdown", [] { loop().shutdown(); }, [] { loop().runFor(0.4); }},
        {"runUntil after shutdown", [] { loop().shutdown(); }, [] { loop().runUntil([] { return false; }, 0.4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the quit or shutdown of the previous case, so each case starts from a working
        // loop.
        loop().reset();
        loop().setClock(nullptr);
        c.before();
        const auto wall0 = std::chrono::steady_clock::now();
        // Both clocks start after before() has finished, so only the idle pump is measured.
        // Sleeping through 0.4 s uses almost no processor time, well under the limit of about 0.2
        // s, while spinning would use close to 0.4 s.
        const double cpu0 = threadCpuSeconds();
        c.pump();
        const double cpu = threadCpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        // Not a speed: a spinning pump burns about as much CPU as the time it pumps.
        EXPECT_LT(cpu, wall / 2) << "cpu " << cpu << " s over " << wall << " s";
    }
}

}  // namespace
