// How the SDK reports to the screens (each post on its thread, waiting or not)
// and its worker-thread slot.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVyrThread.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/VyrPicture.h"
#include "platform/kit/runtime/RunLoop.h"

namespace {

// What one screen record saw.
struct Seen {
    std::atomic<int> calls{0};
    std::atomic<int> code{0};
    std::atomic<bool> onMain{false};
    std::string dis;  // written before `calls` is raised
};

enum class Post { IntResult, ImageParam, Image, Stop };

// A record of the shape a screen uses for the post (or a mismatching one).
std::unique_ptr<CVyrCallBackManager> MakeRecord(Post shape, Seen& seen, bool withPictures = true) {
    auto mark = [&seen](int code) {
        seen.code = code;
        seen.onMain = kit::RunLoop::isMainThread();
        seen.calls++;
    };
    switch (shape) {
    case Post::IntResult:
        return std::make_unique<CVyrCallBackManager>(&seen, CVyrCallBackManager::CodeSelector(mark));
    case Post::ImageParam:
    case Post::Image:
        return std::make_unique<CVyrCallBackManager>(
            &seen,
            CVyrCallBackManager::ParamSelector([&seen, mark](std::shared_ptr<NSImageParam> p, int code) {
                seen.dis = p ? p->m_strDis : "(none)";
                mark(code);
            }),
            withPictures ? CVyrCallBackManager::PictureSelector([mark](const VyrPicture& pic) { mark(pic.m_nWidth); })
                         : CVyrCallBackManager::PictureSelector());
    case Post::Stop:
        return std::make_unique<CVyrCallBackManager>(&seen, CVyrCallBackManager::StopSelector([mark] { mark(-100); }));
    }
    return nullptr;
}

void DoPost(Post post, CVyrCallBackManager* record) {
    VyrPicture picture;
    picture.m_nWidth = 16;
    switch (post) {
    case Post::IntResult: PostIntResult(record, -5); break;
    case Post::ImageParam: PostImageParam(record, 1); break;
    case Post::Image: PostImage(record, picture); break;
    case Post::Stop: PostStop(record); break;
    }
}

TEST(Callbacks, EachPostOnItsThreadWithItsWaitingRule) {
    kit::RunLoop& loop = kit::RunLoop::main();
    loop.bindToCurrentThread();
    loop.reset();
    Global::Instance()->SetStreamParams({25, 28, 0, "704x576"});
    struct Row {
        const char* name;
        Post post;
        Post recordShape;
        bool withPictures;
        bool fromMain;
        int calls;
        int code;
        bool onMain;
        bool waitsForMain;  // a worker poster stays blocked until the loop runs it
    } rows[] = {
        {"code from a worker", Post::IntResult, Post::IntResult, true, false, 1, -5, true, true},
        {"code on the main thread runs at once", Post::IntResult, Post::IntResult, true, true, 1, -5, true, false},
        {"stream parameters on the posting thread", Post::ImageParam, Post::ImageParam, true, false, 1, 1, false, false},
        {"picture from a worker", Post::Image, Post::Image, true, false, 1, 16, true, true},
        {"picture without a second selector", Post::Image, Post::Image, false, false, 0, 0, false, false},
        {"stop from a worker", Post::Stop, Post::Stop, true, false, 1, -100, true, true},
        {"stop to a code record", Post::Stop, Post::IntResult, true, false, 0, 0, false, true},
        {"code to a stop record", Post::IntResult, Post::Stop, true, false, 0, 0, false, true},
        {"no record", Post::IntResult, Post::IntResult, true, false, 0, 0, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Seen seen;
        auto record = MakeRecord(row.recordShape, seen, row.withPictures);
        CVyrCallBackManager* target = std::string(row.name) == "no record" ? nullptr : record.get();
        if (row.fromMain) {
            DoPost(row.post, target);
        } else {
            std::atomic<bool> returned{false};
            std::thread poster([&] {
                DoPost(row.post, target);
                returned = true;
            });
            if (row.waitsForMain) {
                // Queued on the main loop, and the poster still waits for it.
                auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (loop.pendingTasks() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
                EXPECT_EQ(loop.pendingTasks(), 1u);
                EXPECT_FALSE(returned.load());
                EXPECT_TRUE(loop.runUntil([&] { return returned.load(); }, 60));
            }
            poster.join();
        }
        EXPECT_EQ(seen.calls.load(), row.calls);
        EXPECT_EQ(seen.code.load(), row.code);
        EXPECT_EQ(seen.onMain.load(), row.onMain);
        if (row.post == Post::ImageParam) {
            EXPECT_EQ(seen.dis, "704x576") << "the parameters come fresh from Global";
        }
        EXPECT_EQ(loop.pendingTasks(), 0u);
    }
    Global::Instance()->SetStreamParams({});
}

TEST(Callbacks, ShutdownReleasesAPosterWaitingForTheMainThread) {
    kit::RunLoop& loop = kit::RunLoop::main();
    loop.bindToCurrentThread();
    loop.reset();
    Seen seen;
    auto record = MakeRecord(Post::IntResult, seen);
    std::thread poster([&] { PostIntResult(record.get(), 0); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (loop.pendingTasks() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    loop.shutdown();
    poster.join();  // returns, or the test times out
    EXPECT_EQ(seen.calls.load(), 0) << "a post the loop never ran";
    loop.reset();
}

// The slot's callback: counts its runs and, for the first `hold` runs, waits
// until released.
struct Work {
    std::atomic<int> runs{0};
    std::atomic<int> done{0};
    std::atomic<int> hold{0};
    std::atomic<bool> release{false};
    static void* Run(void* self) {
        auto* w = static_cast<Work*>(self);
        int n = ++w->runs;
        if (n <= w->hold.load()) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!w->release.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        }
        ++w->done;  // the last touch of *w
        return nullptr;
    }
};

TEST(WorkerThread, StartsAgainWithoutWaitingForARunningThread) {
    // Like the play manager's slots, this one lives as long as the process: a
    // detached run still reports its end to it.
    static Work work;
    static CVyrThread* const slot = new CVyrThread(&Work::Run, &work);
    work.hold = 1;
    EXPECT_EQ(slot->callback(), &Work::Run);
    EXPECT_EQ(slot->userData(), &work);
    EXPECT_FALSE(slot->IsRunning());
    ASSERT_EQ(slot->Start(), 0);
    EXPECT_EQ(slot->error(), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (work.runs.load() < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // The first run is still going (held): starting again must not wait for it.
    ASSERT_EQ(slot->Start(), 0);
    slot->Join();
    EXPECT_EQ(work.runs.load(), 2);
    EXPECT_EQ(work.done.load(), 1);
    EXPECT_FALSE(slot->IsRunning()) << "the latest run ended; the detached first one does not count";
    // A finished run is reaped by the next start; many in a row stay fine.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(slot->Start(), 0);
        slot->Join();
    }
    EXPECT_EQ(work.done.load(), 51);
    work.release = true;  // the detached first run ends on its own
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (work.done.load() < 52 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(work.done.load(), 52);
}

TEST(WorkerThread, DestructionWaitsForTheLastRun) {
    Work work;
    {
        CVyrThread slot(&Work::Run, &work);
        ASSERT_EQ(slot.Start(), 0);
    }
    EXPECT_EQ(work.done.load(), 1);
}

}  // namespace
