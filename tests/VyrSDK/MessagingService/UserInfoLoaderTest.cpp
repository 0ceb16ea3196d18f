// The user-info loader against the platform simulator, with a real disk cache
// in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "app/core/MyCache.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/Archiver.h"
#include "platform/kit/text/Base64.h"
#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "tests/support/platform/SimTestData.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/EndTrace.h"
#include "tests/support/platform/PlatformWorld.h"

using Kind = sim::PlatformAction::Kind;

namespace {

std::shared_ptr<kit::Image> TwoByOne() {
    kit::Image::Bytes rgba = {200, 10, 10, 255, 10, 10, 200, 255};
    return kit::Image::fromPixels(rgba, 2, 1);
}

bool IsDefaultHead(const std::shared_ptr<kit::Image>& image) {
    return image && image->name() == EMUserInfoLoader::kDefaultHeadImage;
}

class UserInfoLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::RunLoop::main().bindToCurrentThread();
        auto data = SdkTestData();
        headPng = TwoByOne()->pngData();
        data.profiles = {{"im_alice", "爱丽丝", kit::base64Encode(headPng)},
                         {"im_bob", "Bob", ""},
                         {"im_carol", "Carol", "bm90IGFuIGltYWdl"}};
        ASSERT_NO_FATAL_FAILURE(sims.start(data));
        ASSERT_EQ(sims.signIn("alice"), 0);
        cache = std::make_shared<MyCache>(folder.path() + "/cache");
        loader = std::make_shared<EMUserInfoLoader>(cache);
        loader->setBatchPause(0.05);
    }
    void TearDown() override {
        sims.stop();
    }
    size_t Requests(int type) const { return platform->requests(type).size(); }
    std::string LastUserNameList() const {
        auto r = platform->requests(402);
        return r.empty() ? "" : r.back().json["params"].value("userNameList", "");
    }
    // Pumps the main loop until `done` is set.
    void Wait(const bool& done) { ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return done; }, 60)); }

    struct One {
        bool done = false, beforeReturn = false;
        std::optional<std::string> nick;
        std::shared_ptr<kit::Image> head;
    };
    One Fetch(const std::optional<std::string>& user) {
        One r;
        bool returned = false;
        loader->fetchUserInfoWithUserName(user, [&](const std::optional<std::string>& nick,
                                                    const std::shared_ptr<kit::Image>& head) {
            r.done = true;
            r.beforeReturn = !returned;
            r.nick = nick;
            r.head = head;
        });
        returned = true;
        Wait(r.done);
        // A cached value reads as present once its file is written.
        cache->waitForFileWork();
        return r;
    }
    struct Many {
        bool done = false, beforeReturn = false, ok = false;
        std::optional<EMUserInfoLoader::NickDictionary> nicks;
    };
    Many FetchMany(const std::optional<std::string>& names) {
        Many r;
        bool returned = false;
        loader->fetchUserInfosWithUserNames(names, [&](bool ok, const std::optional<EMUserInfoLoader::NickDictionary>& n) {
            r.done = true;
            r.beforeReturn = !returned;
            r.ok = ok;
            r.nicks = n;
        });
        returned = true;
        Wait(r.done);
        cache->waitForFileWork();
        return r;
    }

    apptest::TempFolder folder;
    kit::Data headPng;
    vyrtest::PlatformWorld sims;
    std::unique_ptr<sim::PlatformServer>& platform = sims.platform;
    std::shared_ptr<MyCache> cache;
    std::shared_ptr<EMUserInfoLoader> loader;
};

TEST_F(UserInfoLoaderTest, AMissAsksThePlatformAndCachesThenAHitAnswersAtOnce) {
    One first = Fetch(std::string("im_alice"));
    EXPECT_FALSE(first.beforeReturn);
    EXPECT_EQ(first.nick, "爱丽丝");
    ASSERT_TRUE(first.head);
    EXPECT_EQ(first.head->pixelWidth(), 2);
    EXPECT_EQ(LastUserNameList(), "im_alice");
    EXPECT_EQ(Requests(402), 1u);
    EXPECT_EQ(cache->relativeCachePathForKey("im_alice"), "images");
    EXPECT_EQ(cache->relativeCachePathForKey("nick"), "nick");
    // The index's entries never expire.
    EXPECT_GT(cache->dateForKey("nick")->secondsSince1970, kit::Date::now().secondsSince1970 + 1e9);

    One second = Fetch(std::string("im_alice"));
    EXPECT_TRUE(second.beforeReturn);
    EXPECT_EQ(second.nick, "爱丽丝");
    ASSERT_TRUE(second.head);
    EXPECT_EQ(second.head->pngData(), first.head->pngData());
    EXPECT_EQ(Requests(402), 1u);
}

// The cache writes its files after the write returns, one after the other. A caller who asks
// for a user as soon as the cache shows the user's nick (here: the first moment it does, while
// the fetch that brought it is still storing) is answered with the head that came with it, never
// with the default head of a file not yet written.
TEST_F(UserInfoLoaderTest, TheNickIsReadFromTheCacheOnlyWithItsHead) {
    constexpr int kUsers = 12;
    platform->editData([&](sim::SimDataSet& d) {
        uint32_t noise = 1;
        for (int i = 0; i < kUsers; ++i) {
            // Each head of its own width; noise, so that its file is not a few bytes.
            kit::Image::Bytes rgba(size_t(40 + i) * 64 * 4);
            for (auto& b : rgba) b = uint8_t((noise = noise * 1664525 + 1013904223) >> 24);
            const std::string head = kit::base64Encode(kit::Image::fromPixels(std::move(rgba), 40 + i, 64)->pngData());
            d.profiles.push_back({"im_head" + std::to_string(i), "头像" + std::to_string(i), head});
        }
    });
    for (int i = 0; i < kUsers; ++i) {
        const std::string user = "im_head" + std::to_string(i);
        SCOPED_TRACE(user);
        auto first = std::make_shared<bool>(false);
        loader->fetchUserInfoWithUserName(user, [first](auto&&, auto&&) { *first = true; });
        // Looked at without running the main loop: the first answer cannot come in between.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!loader->cachedNicks().value_or(EMUserInfoLoader::NickDictionary{}).count(user) &&
               std::chrono::steady_clock::now() < until) {
        }
        auto again = std::make_shared<One>();
        loader->fetchUserInfoWithUserName(user, [again](const std::optional<std::string>& nick,
                                                        const std::shared_ptr<kit::Image>& head) {
            *again = One{true, true, nick, head};
        });
        ASSERT_TRUE(again->done) << "the cache never showed the nick";
        EXPECT_EQ(again->nick, "头像" + std::to_string(i));
        ASSERT_TRUE(again->head);
        EXPECT_EQ(again->head->pixelWidth(), 40 + i) << "the default head instead of the one fetched";
        Wait(*first);
    }
    EXPECT_EQ(Requests(402), size_t(kUsers));
}

TEST_F(UserInfoLoaderTest, HeadTextsThatAreNoPictureGiveNoneThenTheDefault) {
    for (const char* user : {"im_bob", "im_carol"}) {
        SCOPED_TRACE(user);
        One first = Fetch(std::string(user));
        EXPECT_FALSE(first.beforeReturn);
        EXPECT_FALSE(first.head);
        One second = Fetch(std::string(user));
        EXPECT_TRUE(second.beforeReturn);
        EXPECT_TRUE(IsDefaultHead(second.head));
    }
}

TEST_F(UserInfoLoaderTest, FailedExchangesAnswerWithTheDefaultAndCacheNothing) {
    // Refused however often it is asked (a retry after a slow read as well).
    platform->scriptMatching(402, "", sim::PlatformAction::reply({{"status", 0}}));
    One r = Fetch(std::string("im_alice"));
    EXPECT_FALSE(r.beforeReturn);
    EXPECT_FALSE(r.nick);
    EXPECT_TRUE(IsDefaultHead(r.head));
    EXPECT_FALSE(cache->dataForKey("nick"));
    EXPECT_FALSE(cache->imageForKey("im_alice"));

    // No name: nothing to ask for, answered as a failure.
    size_t before = Requests(402);
    One none = Fetch(std::nullopt);
    EXPECT_FALSE(none.nick);
    EXPECT_TRUE(IsDefaultHead(none.head));
    EXPECT_EQ(Requests(402), before);
}

TEST_F(UserInfoLoaderTest, BatchAsksOnlyForUncachedNames) {
    // No dictionary yet: the text goes as given.
    Many first = FetchMany(std::string("im_bob"));
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(LastUserNameList(), "im_bob");
    ASSERT_TRUE(first.nicks);
    EXPECT_EQ(first.nicks->at("im_bob"), "Bob");

    Many second = FetchMany(std::string("im_alice;im_bob;im_carol"));
    EXPECT_FALSE(second.beforeReturn);
    EXPECT_EQ(LastUserNameList(), "im_alice;im_carol");
    ASSERT_TRUE(second.nicks);
    EXPECT_EQ(second.nicks->size(), 3u);
    EXPECT_EQ(second.nicks->at("im_carol"), "Carol");
    EXPECT_TRUE(cache->imageForKey("im_alice"));

    size_t asked = Requests(402);
    Many cached = FetchMany(std::string("im_carol;im_alice"));
    EXPECT_TRUE(cached.beforeReturn);
    EXPECT_TRUE(cached.ok);
    EXPECT_EQ(Requests(402), asked);

    Many none = FetchMany(std::nullopt);
    EXPECT_TRUE(none.beforeReturn);
    EXPECT_FALSE(none.ok);
    EXPECT_FALSE(none.nicks);
}

// About 150 contacts whose heads together pass the platform reply's 4 MiB bound: asked in batches,
// every contact gets its nick and head; a batch the platform cannot answer fails only its own users.
TEST_F(UserInfoLoaderTest, ALongContactListIsAskedInBatchesThatFitTheReply) {
    // 45 users with heads: each message asks for a batch of them, never for all, so that a long
    // list of heads (140 of a phone's 30 KB pictures pass the 4 MiB bound) does not make the reply
    // too large to take. The heads are small here to keep the replies quick on a busy machine.
    const std::string head = kit::base64Encode(kit::Data(8 * 1024, 0x5a));
    constexpr int kUsers = 2 * int(EMUserInfoLoader::kUsersPerRequest) + 5;
    std::string names;
    platform->editData([&](sim::SimDataSet& d) {
        for (int i = 0; i < kUsers; ++i) {
            const std::string name = "im_user" + std::to_string(i);
            d.profiles.push_back({name, "用户" + std::to_string(i), head});
            names += (i ? ";" : "") + name;
        }
    });
    const size_t before = Requests(402);
    Many all = FetchMany(names);
    EXPECT_TRUE(all.ok);
    ASSERT_TRUE(all.nicks);
    EXPECT_EQ(all.nicks->size(), size_t(kUsers));
    EXPECT_EQ(all.nicks->at("im_user44"), "用户44");
    auto asked = platform->requests(402);
    ASSERT_GT(asked.size(), before);
    for (size_t i = before; i < asked.size(); ++i) {
        const std::string list = asked[i].json["params"].value("userNameList", "");
        EXPECT_LE(size_t(std::count(list.begin(), list.end(), ';')) + 1, EMUserInfoLoader::kUsersPerRequest);
    }

    // The platform cannot answer one batch (every try of it): only that batch's users go without.
    const size_t n = EMUserInfoLoader::kUsersPerRequest;
    std::string more;
    platform->editData([&](sim::SimDataSet& d) {
        for (size_t i = 0; i < 3 * n; ++i) {
            const std::string name = "im_more" + std::to_string(i);
            d.profiles.push_back({name, name, ""});
            more += (i ? ";" : "") + name;
        }
    });
    platform->scriptMatching(402, "\"im_more" + std::to_string(n) + ";", sim::PlatformAction::of(Kind::CloseNoReply));
    Many some = FetchMany(more);
    EXPECT_TRUE(some.ok);
    ASSERT_TRUE(some.nicks);
    for (size_t i = 0; i < 3 * n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(some.nicks->count("im_more" + std::to_string(i)), i >= n && i < 2 * n ? 0u : 1u);
    }
    platform->clearScripts();
}

TEST_F(UserInfoLoaderTest, AFailedBatchStillAnswersYesWithTheCachedDictionary) {
    FetchMany(std::string("im_bob"));
    platform->scriptMatching(402, "", sim::PlatformAction::reply({{"status", 0}}));
    Many r = FetchMany(std::string("im_alice;im_bob"));
    EXPECT_TRUE(r.ok);
    ASSERT_TRUE(r.nicks);
    EXPECT_EQ(r.nicks->size(), 1u);
    EXPECT_EQ(loader->cachedNicks()->count("im_alice"), 0u);
}

TEST_F(UserInfoLoaderTest, OverlappingFetchesKeepEachOthersEntries) {
    int done = 0;
    for (const char* user : {"im_alice", "im_bob", "im_carol"})
        loader->fetchUserInfoWithUserName(std::string(user), [&](auto&&, auto&&) { ++done; });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return done == 3; }, 60));
    cache->waitForFileWork();  // the dictionary reads from its file
    auto nicks = loader->cachedNicks();
    ASSERT_TRUE(nicks);
    EXPECT_EQ(nicks->size(), 3u);
}

TEST_F(UserInfoLoaderTest, StoringUpdatesTheCacheOnlyAfterThePlatformSaysYes) {
    struct Result {
        bool done = false, ok = false;
        std::string user;
        std::optional<std::string> nick;
        std::optional<kit::Data> head;
    };
    auto store = [&](const std::optional<std::string>& nick, const std::optional<kit::Data>& head) {
        Result r;
        loader->setUserNick(nick, head, "im_alice", [&](bool ok, const std::string& u, const auto& n, const auto& h) {
            r = Result{true, ok, u, n, h};
        });
        Wait(r.done);
        cache->waitForFileWork();
        return r;
    };

    // No cached dictionary: the platform takes the nick, the cache stays without one.
    Result noDict = store(std::string("新名字"), std::nullopt);
    EXPECT_TRUE(noDict.ok);
    EXPECT_EQ(noDict.nick, "新名字");
    EXPECT_FALSE(cache->dataForKey("nick"));
    EXPECT_EQ(platform->requests(403).back().json["params"].value("nick", ""), "新名字");

    Fetch(std::string("im_alice"));
    ASSERT_EQ(loader->cachedNicks()->at("im_alice"), "新名字");

    // Head only: an empty nick goes out and the cached nicks stay.
    kit::Data newHead = kit::Image::create(3, 3)->pngData();
    Result headOnly = store(std::nullopt, newHead);
    EXPECT_TRUE(headOnly.ok);
    EXPECT_FALSE(platform->requests(403).back().json["params"].contains("nick"));
    EXPECT_EQ(platform->requests(403).back().json["params"].value("head", ""), kit::base64Encode(newHead));
    EXPECT_EQ(loader->cachedNicks()->at("im_alice"), "新名字");
    EXPECT_EQ(cache->imageForKey("im_alice")->pixelWidth(), 3);

    // Refused: nothing changes and the completion carries no nick or head.
    platform->scriptMatching(403, "", sim::PlatformAction::reply({{"status", 0}}));
    Result refused = store(std::string("Other"), TwoByOne()->pngData());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.user, "im_alice");
    EXPECT_FALSE(refused.nick);
    EXPECT_FALSE(refused.head);
    EXPECT_EQ(loader->cachedNicks()->at("im_alice"), "新名字");
    EXPECT_EQ(cache->imageForKey("im_alice")->pixelWidth(), 3);
}

// Each call's work holds the loader, so a loader let go while its exchange runs ends on its
// own queue's thread once that work is done (with its cache, which it then holds alone): a
// fetch that misses, a batch and a stored nick alike. The answers still come, and every copy
// of a completion is let go on the main thread (a chat screen's completion keeps the screen).
TEST_F(UserInfoLoaderTest, ALoaderLetGoWhileItsExchangeRunsEndsOnItsQueueAndItsAnswersOnMain) {
    vyrtest::EndTrace trace;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // A cache of its own each round: the fetches miss and ask the platform.
        auto mine = std::make_shared<EMUserInfoLoader>(
            std::make_shared<MyCache>(folder.path() + "/round" + std::to_string(round)));
        mine->setBatchPause(0);
        std::weak_ptr<EMUserInfoLoader> gone = mine;
        bool answered = false;
        auto answer = [trace, &answered](auto&&...) { answered = true; };
        switch (round % 3) {
            case 0:
                mine->fetchUserInfoWithUserName(std::string("im_alice"), answer);
                break;
            case 1:
                mine->fetchUserInfosWithUserNames(std::string("im_alice;im_bob"), answer);
                break;
            default:
                mine->setUserNick(std::string("爱丽丝"), std::nullopt, "im_alice", answer);
                break;
        }
        mine.reset();
        ASSERT_NO_FATAL_FAILURE(Wait(answered));
        // Every copy the loader made has ended: left are the trace and `answer`.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return gone.expired() && trace.alive() == 2; }, 60));
    }
    EXPECT_EQ(trace.endedOffMain(), 0);
}

}  // namespace
