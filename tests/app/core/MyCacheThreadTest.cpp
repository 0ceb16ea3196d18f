/*
 * Stresses one cache from eight threads to check that index and files agree once the work has
 * settled. The helper onThreads starts the threads and joins them before it returns, so the checks
 * after it see finished calls. File writes may still be queued at that point, which is why
 * comparisons with file contents come after waitForFileWork.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/core/MyCache.h"
#include "tests/app/AppTestSupport.h"

using apptest::bytesOf;
using apptest::textOf;

namespace {

constexpr int kThreads = 8;

class MyCacheThreadTest : public ::testing::Test {
protected:
    apptest::TempFolder home;
    std::string root = home / "0";

    // Passes each thread its number from 0 to 7. Bodies may capture locals by reference, since all
    // threads are joined before this returns.
    template <class Body>
    static void onThreads(Body body) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back(body, t);
        for (auto& thread : threads) thread.join();
    }
};

TEST_F(MyCacheThreadTest, EightThreadsWritingOneKeyLeaveTheLastCallsBytes) {
    MyCache cache(root);
    // Each write carries its own bytes as user data, so the entry that won the
    // index tells which call was last; the file must hold that call's bytes.
    onThreads([&](int t) {
        for (int i = 0; i < 40; ++i) {
            std::string mine = std::to_string(t) + ":" + std::to_string(i);
            if (i % 10 == 9) cache.removeCacheForKey("shared");
            // Odd rounds write into "sub" and even ones into the root, so the file keeps moving,
            // and a leftover at the wrong place would be noticed.
            cache.setData(bytesOf(mine), "shared", 60, i % 2 ? std::optional<std::string>("sub") : std::nullopt,
                          kit::Value(mine));
        }
    });
    cache.waitForFileWork();
    auto winner = cache.userDataForKey("shared");
    ASSERT_TRUE(winner);
    EXPECT_EQ(textOf(cache.dataForKey("shared")), winner->asText());

    cache.setData(bytesOf("after"), "shared");
    cache.waitForFileWork();
    EXPECT_EQ(textOf(cache.dataForKey("shared")), "after");
}

TEST_F(MyCacheThreadTest, ReadersNeverSeeAReturnedChangeUndone) {
    MyCache cache(root);
    std::atomic<int> lost{0};
    onThreads([&](int t) {
        std::vector<std::string> mine;
        for (int i = 0; i < 30; ++i) {
            std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
            cache.setString("v", key);
            mine.push_back(key);
            if (i % 3 == 2) {
                // Removes the oldest key in rounds 2, 5, 8 and so on, 10 times in 30 rounds.
                cache.removeCacheForKey(mine.front());
                if (cache.dateForKey(mine.front())) ++lost;  // a removed key came back
                mine.erase(mine.begin());
            }
            for (const auto& k : mine)
                if (!cache.dateForKey(k)) ++lost;  // a written key vanished
        }
    });
    EXPECT_EQ(lost.load(), 0);
    // Each thread keeps 30 - 10 = 20 keys, so 160 remain in all.
    EXPECT_EQ(cache.allKeys().size(), size_t(kThreads * 20));
}

TEST_F(MyCacheThreadTest, ReadsWritesClearsAndSavesRaceSafely) {
    std::atomic<bool> stop{false};
    {
        MyCache cache(root);
        std::thread reader([&] {
            while (!stop) {
                for (const auto& key : cache.allKeys()) {
                    cache.dataForKey(key);
                    cache.userDataForKey(key);
                }
            }
        });
        onThreads([&](int t) {
            for (int i = 0; i < 30; ++i) {
                // Five keys shared by eight threads make writes collide on the same key.
                std::string key = "k" + std::to_string((t + i) % 5);
                cache.setString(std::to_string(i), key, 60, std::string("sub" + std::to_string(t % 2)), kit::Value(t));
                if (i % 7 == 0) cache.clearCacheExceptSubType("sub0");
                if (i % 11 == 0) cache.saveIfNeeded();
            }
        });
        // The reader has to be stopped and joined before the cache leaves the scope, as it uses it
        // by reference.
        stop = true;
        reader.join();
        cache.waitForFileWork();
        for (const auto& key : cache.allKeys()) EXPECT_TRUE(cache.hasCacheForKey(key)) << key;
    }
    // Reads the index saved by the destructor; a key listed there must still have its file.
    MyCache again(root);
    for (const auto& key : again.allKeys()) EXPECT_TRUE(again.hasCacheForKey(key)) << key;
}

}  // namespace
