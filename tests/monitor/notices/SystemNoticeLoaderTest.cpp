// The notice loader against the platform simulator, with a real disk cache in a
// temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "app/core/MyCache.h"
#include "monitor/notices/VyrSystemNoticeLoader.h"
#include "platform/kit/runtime/RunLoop.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/platform/PlatformWorld.h"
#include "tests/support/platform/SimTestData.h"

namespace {

// Runs the loader against a simulated platform with alice signed in and an empty cache. Fetch asks
// for the list and waits for the answer, Update stores a list as if the user had read some
// notices, and Flags reduces a list to what the tests compare. Platform data is edited between
// fetches to see which read flags survive.
class SystemNoticeLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed start ends SetUp here, before the sign-in and the platform pointer below depend
        // on it.
        ASSERT_NO_FATAL_FAILURE(sim_.start(SdkTestData()));
        ASSERT_EQ(sim_.signIn("alice"), 0);
        platform = sim_.platform.get();
        // The cache gets a subfolder of its own, so a file written outside it would show up beside
        // it.
        cache = std::make_shared<MyCache>(folder.path() + "/cache");
    }
    void TearDown() override { sim_.stop(); }

    // What the handler was given. The unread count starts at -1, which tells a handler that never
    // ran from one that reported 0.
    struct Result {
        bool called = false;
        bool onMainThread = false;
        bool success = false;
        std::optional<std::vector<VyrSystemNotice>> notices;
        int64_t unread = -1;
    };
    void Update(const std::vector<VyrSystemNotice>& notices, const std::string& user) {
        VyrSystemNoticeLoader::updateSystemNoticeToCache(notices, user, cache);
        cache->waitForFileWork();  // a value reads as absent until its file is written
    }
    // Turns the asynchronous fetch into a plain call by running the main loop until the handler
    // has filled the result, for at most 60 seconds. The handler must run on the calling thread,
    // which is the main one in these tests.
    Result Fetch(const std::optional<std::string>& groups, const std::string& user) {
        Result r;
        const auto mainThread = std::this_thread::get_id();
        VyrSystemNoticeLoader::fetchSystemNoticeWithGroupIds(
            groups, user,
            [&](bool ok, const std::optional<std::vector<VyrSystemNotice>>& list, int64_t unread) {
                // The thread is compared inside the handler, the one place where its own thread
                // can be seen.
                r = {true, std::this_thread::get_id() == mainThread, ok, list, unread};
            },
            cache);
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return r.called; }, 60));
        EXPECT_TRUE(r.onMainThread);
        // The fetch stores the merged list; waiting for the file lets the next fetch find it.
        cache->waitForFileWork();
        return r;
    }
    // Keeps the order of the list. An absent list and an empty one both give no pairs, so tests
    // that care check has_value as well.
    static std::vector<std::pair<std::string, bool>> Flags(const std::optional<std::vector<VyrSystemNotice>>& list) {
        std::vector<std::pair<std::string, bool>> out;
        if (list)
            for (const auto& n : *list) out.emplace_back(n.noticeId, n.unRead);
        return out;
    }
    // The text of the newest request under the code that the notice fetch uses, or an empty string
    // if there was none.
    std::string LastRequestText() const {
        auto r = platform->requests(60);
        return r.empty() ? "" : r.back().text;
    }

    vyrtest::PlatformWorld sim_;
    apptest::TempFolder folder;
    // Borrowed from sim_, which owns the server.
    sim::PlatformServer* platform = nullptr;
    std::shared_ptr<MyCache> cache;
};

TEST_F(SystemNoticeLoaderTest, EmptyUserIsAnsweredAtOnceWithoutAFetch) {
    bool called = false, ok = true;
    // The flag and the list start out as the opposite of what is expected, so a handler that
    // leaves them alone is noticed.
    std::optional<std::vector<VyrSystemNotice>> list = std::vector<VyrSystemNotice>{};
    int64_t unread = -1;
    VyrSystemNoticeLoader::fetchSystemNoticeWithGroupIds(
        "g1", "",
        [&](bool s, const std::optional<std::vector<VyrSystemNotice>>& l, int64_t u) {
            called = true, ok = s, list = l, unread = u;
        },
        cache);
    EXPECT_TRUE(called) << "answered on the caller's thread before returning";
    EXPECT_FALSE(ok);
    EXPECT_FALSE(list.has_value());
    EXPECT_EQ(unread, 0);
    // An empty user must not reach the platform at all.
    EXPECT_TRUE(platform->requests(60).empty());
    VyrSystemNoticeLoader::fetchSystemNoticeWithGroupIds("g1", "", nullptr, cache);  // no handler: nothing to call
}

TEST_F(SystemNoticeLoaderTest, FirstFetchIsAllUnreadAndReadFlagsSurviveARefetch) {
    auto first = Fetch("g1;g2", "alice");
    EXPECT_TRUE(first.success);
    ASSERT_TRUE(first.notices);
    EXPECT_EQ(Flags(first.notices), (std::vector<std::pair<std::string, bool>>{{"t1", true}, {"t2", true}}));
    EXPECT_EQ(first.unread, 2);
    const auto& t1 = first.notices->front();
    EXPECT_EQ(t1.noticeKindId, "k1");
    EXPECT_EQ(t1.noticeKindName, "系统");
    EXPECT_EQ(t1.noticeGroupId, "g1");
    EXPECT_EQ(t1.noticeTitle, "维护通知");
    EXPECT_EQ(t1.noticeDateTime, "2014-12-10 10:00");
    EXPECT_NE(LastRequestText().find("\"tipGroupIdList\""), std::string::npos);
    // The user name appears twice, in the folder and in the key that names the file.
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/cache/SystemNotice/alice/SystemNotice_alice"));

    // The user reads t1; the platform adds t3.
    auto read = *first.notices;
    // Changing the copy does nothing by itself; the flag counts once Update has put the list into
    // the cache.
    read[0].unRead = false;
    Update(read, "alice");
    platform->editData([](sim::SimDataSet& d) { d.notices.push_back({"t3", "k1", "系统", "g1", "新版本", "2014-12-12"}); });

    auto second = Fetch("g1;g2", "alice");
    EXPECT_TRUE(second.success);
    // The new list comes from the platform and the flags from the cache, matched by notice id: t1
    // stays read, t2 stays unread although it was fetched before, and t3 has no cached entry and
    // starts unread. That makes two unread.
    EXPECT_EQ(Flags(second.notices),
              (std::vector<std::pair<std::string, bool>>{{"t1", false}, {"t2", true}, {"t3", true}}));
    EXPECT_EQ(second.unread, 2);

    // t1 leaves the platform's list and comes back: its flag left with it.
    platform->editData([](sim::SimDataSet& d) { d.notices.erase(d.notices.begin()); });
    // This fetch also rewrites the cache without t1, which is why t1 counts as new when it returns
    // and the next total is 3.
    EXPECT_EQ(Flags(Fetch("g1;g2", "alice").notices),
              (std::vector<std::pair<std::string, bool>>{{"t2", true}, {"t3", true}}));
    platform->editData([](sim::SimDataSet& d) { d.notices.push_back({"t1", "k1", "系统", "g1", "维护通知", "x"}); });
    EXPECT_EQ(Fetch("g1;g2", "alice").unread, 3);
}

TEST_F(SystemNoticeLoaderTest, FailureReportsTheCachedListOrNothing) {
    auto first = Fetch("g1;g2", "alice");
    ASSERT_TRUE(first.notices);
    auto read = *first.notices;
    read[0].unRead = false;
    Update(read, "alice");

    struct Case {
        const char* what;
        std::string user;
        bool success;
        std::vector<std::pair<std::string, bool>> flags;
        bool hasList;
        int64_t unread;
    };
    const Case cases[] = {
        {"with a cached list", "alice", true, {{"t1", false}, {"t2", true}}, true, 1},
        {"without one", "bob", false, {}, false, 0},
    };
    // A refused fetch still reports success when a cached list can stand in for the answer: alice
    // gets her two notices with one unread. Without such a list the result is a failure, with no
    // list and a count of 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Refused however often it is asked (a retry after a slow read as well).
        platform->scriptMatching(60, "", sim::PlatformAction::reply({{"status", 0}}));
        auto r = Fetch("g1;g2", c.user);
        // The script would go on refusing, so it is removed before the next case and before the
        // final fetch.
        platform->clearScripts();
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.notices.has_value(), c.hasList);
        EXPECT_EQ(Flags(r.notices), c.flags);
        EXPECT_EQ(r.unread, c.unread);
    }
    // The failure left the cache as it was.
    EXPECT_EQ(Fetch("g1;g2", "alice").unread, 1);
}

TEST_F(SystemNoticeLoaderTest, EmptySuccessIsCachedAndMissingGroupsAreSentWithoutParams) {
    // Puts a filled list into the cache first, so the check below shows that an empty answer
    // replaces it.
    Fetch("g1", "alice");
    platform->editData([](sim::SimDataSet& d) { d.notices.clear(); });
    auto r = Fetch(std::nullopt, "alice");
    EXPECT_TRUE(r.success);
    ASSERT_TRUE(r.notices);
    EXPECT_TRUE(r.notices->empty());
    EXPECT_EQ(r.unread, 0);
    // Absent group ids leave the whole params member out of the request instead of sending an
    // empty one.
    EXPECT_EQ(LastRequestText().find("params"), std::string::npos);
    auto bytes = cache->dataForKey("SystemNotice_alice");
    ASSERT_TRUE(bytes);
    // An empty list is stored as a readable archive of no notices, which is not the same as having
    // no entry.
    auto cached = VyrSystemNotice::unarchiveList(*bytes);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->empty());

    VyrSystemNoticeLoader::removeSystemNoticeForUser("alice", cache);
    EXPECT_FALSE(cache->hasCacheForKey("SystemNotice_alice"));
}

// With two cached entries for t2, the first one, marked read, wins over the later unread one. t1
// is not in the cache and so is unread.
TEST_F(SystemNoticeLoaderTest, TheFirstOfEqualCachedNoticesDecides) {
    VyrSystemNotice readOne, unreadOne;
    readOne.noticeId = unreadOne.noticeId = "t2";
    readOne.unRead = false;
    unreadOne.unRead = true;
    Update({readOne, unreadOne}, "alice");
    EXPECT_EQ(Flags(Fetch("g1;g2", "alice").notices),
              (std::vector<std::pair<std::string, bool>>{{"t1", true}, {"t2", false}}));
}

TEST_F(SystemNoticeLoaderTest, UnsafeUserNamesStayInsideTheCacheFolder) {
    const std::string root = folder.path() + "/cache";
    struct Case {
        std::string user;
        std::string name;  // as it appears in the key and the folder
    };
    const Case cases[] = {
        {"alice", "alice"},          {"张三", "张三"},         {"a.b@c", "a.b@c"},  {"../../escape", "%2E.%2F..%2Fescape"},
        {"..", "%2E."},              {".", "%2E"},            {"a/b", "a%2Fb"},    {"a%2Fb", "a%252Fb"},
        {"back\\slash", "back%5Cslash"}, {"line\nfeed", "line%0Afeed"}, {"\xff\xfe", "%FF%FE"},
    };
    // A leading dot, slashes, backslashes, control characters and bytes that are not valid UTF-8
    // become percent codes, while a dot further in and Chinese letters stay. The percent sign is
    // encoded too: "a/b" gives a%2Fb and "a%2Fb" gives a%252Fb, so the two users do not share a
    // file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VyrSystemNoticeLoader::cacheNameForUser(c.user), c.name);
        auto r = Fetch("g1", c.user);
        EXPECT_TRUE(r.success);
        const std::string file = root + "/SystemNotice/" + c.name + "/SystemNotice_" + c.name;
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
    // Each user kept a list of its own, and nothing was written outside the cache.
    EXPECT_EQ(cache->allKeys().size(), std::size(cases));
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename(), "cache");
    EXPECT_FALSE(std::filesystem::exists(root + "/escape"));
}

TEST_F(SystemNoticeLoaderTest, ADamagedCachedListCountsAsNone) {
    const kit::Data garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'};
    // Plants bytes that are no archive under the key and folder the loader uses for alice.
    cache->setData(garbage, "SystemNotice_alice", 1e9, std::string("SystemNotice/alice"), std::nullopt);
    cache->waitForFileWork();
    platform->scriptMatching(60, "", sim::PlatformAction::reply({{"status", 0}}));
    // The refused fetch would fall back on the cache, but a list that cannot be read gives a
    // failure, just as an absent one does.
    auto failed = Fetch("g1", "alice");
    platform->clearScripts();
    EXPECT_FALSE(failed.success);
    EXPECT_FALSE(failed.notices);
    auto r = Fetch("g1", "alice");
    // Group g1 holds t1 alone, and with no readable flags to carry over it counts as unread.
    EXPECT_EQ(r.unread, 1) << "all unread, as on a first fetch";
    auto bytes = cache->dataForKey("SystemNotice_alice");
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(VyrSystemNotice::unarchiveList(*bytes)) << "the damaged list was replaced";
}

}  // namespace
