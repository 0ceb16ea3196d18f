/*
 * Exercises serial, concurrent, global and main queues, plus the one-time call, for order,
 * parallelism and deadlock refusal. Tasks report through locals captured by reference, so each
 * test waits with sync, drain, join or a bounded poll before it reads them. The main queue differs
 * from the others: its tasks run only while the test thread pumps the run loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/RunLoop.h"

namespace {

TEST(DispatchQueueTest, SerialQueueKeepsOrderAcrossAsyncSyncAndAfter) {
    auto q = kit::makeSerialQueue("com.tarnix.test.serial");
    std::vector<int> seen;  // only touched on the queue
    // `i` is captured by value because the loop moves on before the task runs.
    for (int i = 0; i < 200; ++i) q->async([&, i] { seen.push_back(i); });
    q->sync([&] { seen.push_back(200); });
    q->after(0.01, [&] { seen.push_back(201); });
    // drain has to wait for the delayed task too; otherwise `seen` would hold 201 entries instead
    // of 202.
    q->drain();
    ASSERT_EQ(seen.size(), 202u);
    for (int i = 0; i < 202; ++i) EXPECT_EQ(seen[i], i);
}

TEST(DispatchQueueTest, ConcurrentQueueRunsTasksInParallel) {
    auto q = kit::makeConcurrentQueue("com.tarnix.test.concurrent", 4);
    std::atomic<int> inside{0}, peak{0};
    std::atomic<bool> release{false};
    for (int i = 0; i < 4; ++i)
        q->async([&] {
            int now = ++inside;
            int p = peak.load();
            // Raises `peak` to the highest count seen. A failed exchange reloads `p`, so the loop
            // stops once another task has stored an equal or larger value.
            while (now > p && !peak.compare_exchange_weak(p, now)) {
            }
            // Hold every task until all four are in at once (bounded).
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!release && peak < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            release = true;
            --inside;
        });
    q->drain();
    EXPECT_EQ(peak.load(), 4);
}

TEST(DispatchQueueTest, SyncOntoItsOwnSerialQueueFailsLoudly) {
    auto q = kit::makeSerialQueue("com.tarnix.test.self");
    bool threw = false;
    q->sync([&] {
        try {
            // Waiting here would block the queue on itself. The exception is caught inside the
            // task, so the test doesn't depend on sync passing exceptions on.
            q->sync([] {});
        } catch (const std::logic_error&) {
            threw = true;
        }
    });
    EXPECT_TRUE(threw);
}

TEST(DispatchQueueTest, SyncFromAnotherSerialQueueRunsInOrder) {
    auto info = kit::makeSerialQueue("com.tarnix.test.info");
    auto frozen = kit::makeSerialQueue("com.tarnix.test.frozen");
    int value = 0;
    info->sync([&] { frozen->sync([&] { value = 42; }); });
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(info->isCurrent());
}

TEST(DispatchQueueTest, OnceRunsOnceUnderEightRacingThreads) {
    kit::OnceFlag once;
    std::atomic<int> calls{0};
    // Holds the threads back until all eight exist, so that their calls really overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            while (!go) std::this_thread::yield();
            kit::callOnce(once, [&] { ++calls; });
        });
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls.load(), 1);
}

TEST(DispatchQueueTest, MainQueueRunsOnTheLoopAndRefusesSyncFromMain) {
    auto& loop = kit::RunLoop::main();
    loop.bindToCurrentThread();
    loop.reset();
    std::atomic<bool> onMain{false};
    // The worker stays blocked in sync until this thread pumps the loop, so runUntil has to come
    // before join.
    std::thread worker([&] { kit::mainQueue().sync([&] { onMain = kit::RunLoop::isMainThread(); }); });
    ASSERT_TRUE(loop.runUntil([&] { return onMain.load(); }, 60));
    worker.join();
    EXPECT_THROW(kit::mainQueue().sync([] {}), std::logic_error);

    // A plain bool is enough: it is both written and read on the loop thread.
    bool fromGlobal = false;
    kit::globalQueue(kit::QueuePriority::High).async([&] { kit::mainQueue().async([&] { fromGlobal = true; }); });
    EXPECT_TRUE(loop.runUntil([&] { return fromGlobal; }, 60));
}

TEST(DispatchQueueTest, QueueReleasedInsideItsOwnTaskDoesNotHang) {
    std::atomic<bool> done{false};
    {
        auto q = kit::makeSerialQueue("com.tarnix.test.last-ref");
        // Taken before the move below empties `q`; from then on this scope owns no reference to
        // the queue.
        auto* raw = q.get();
        raw->async([q = std::move(q), &done]() mutable {
            q.reset();  // not the last reference yet: the async capture holds it
            done = true;
        });
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(done.load());
}

}  // namespace
