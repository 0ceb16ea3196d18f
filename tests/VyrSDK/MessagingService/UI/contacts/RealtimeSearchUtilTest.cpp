// Search-as-you-type: matching, delivery on the main queue, and overlapping
// requests while the caller keeps changing its list.
#include <gtest/gtest.h>

#include <thread>

#include "VyrSDK/MessagingService/UI/contacts/RealtimeSearchUtil.h"
#include "platform/kit/runtime/RunLoop.h"

namespace {

struct Contact {
    std::string username;
    std::optional<std::string> nick;  // stands for a getter that may answer nothing
};

class RealtimeSearchTest : public ::testing::Test {
protected:
    // Results are delivered through the main run loop, so the test thread must be bound as main
    // before a search starts. Otherwise the runUntil calls below would not be pumping the queue
    // that the results arrive on.
    void SetUp() override { kit::RunLoop::main().bindToCurrentThread(); }

    // Runs one search and waits for its result on the main queue.
    template <class T>
    std::vector<T> search(std::vector<T> source, std::string text, RealtimeSearchUtil::Getter<T> getter) {
        // The optional tells "no answer yet" from an answer with no elements; waiting for a
        // non-empty vector would hang on the cases where nothing matches.
        std::optional<std::vector<T>> got;
        util.realtimeSearchWithSource<T>(std::move(source), std::move(text), std::move(getter),
                                         [&](const std::vector<T>& r) {
                                             EXPECT_TRUE(kit::RunLoop::isMainThread());
                                             got = r;
                                         });
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return got.has_value(); }, 60));
        // After a timeout this yields an empty vector; the failed expectation above has already
        // marked the test as failed.
        return got.value_or(std::vector<T>{});
    }

    RealtimeSearchUtil util;
};

// Reduces contacts to their user names so that a result can be compared with a plain list, order
// included.
std::vector<std::string> names(const std::vector<Contact>& v) {
    std::vector<std::string> out;
    for (const auto& c : v) out.push_back(c.username);
    return out;
}

TEST_F(RealtimeSearchTest, FiltersBySelectorText) {
    const std::vector<Contact> contacts = {
        {"alice", "Alice"}, {"Bob", "BOBBY"}, {"carol", std::nullopt}, {"dave", "Ärger"}, {"bobcat", ""},
    };
    // Passes the optional through unchanged, so carol reaches the matcher with no text at all,
    // while bobcat reaches it with an empty one.
    RealtimeSearchUtil::Getter<Contact> byNick = [](const Contact& c) { return c.nick; };
    RealtimeSearchUtil::Getter<Contact> byName = [](const Contact& c) { return std::optional(c.username); };
    struct Case {
        const char* name;
        RealtimeSearchUtil::Getter<Contact> getter;
        std::string text;
        std::vector<std::string> expected;
    };
    // The getter decides what is searched: "bob" by nick finds Bob through "BOBBY" but not bobcat,
    // whose nick is empty. "r" by nick finds "Ärger" and skips carol, although her user name
    // contains an r. Matches keep the order of the source.
    const Case cases[] = {
        {"empty text returns the source in its order", byNick, "", {"alice", "Bob", "carol", "dave", "bobcat"}},
        {"small letters find capitals", byNick, "bob", {"Bob"}},
        {"capitals find small letters", byName, "BOB", {"Bob", "bobcat"}},
        {"anywhere in the text", byName, "ca", {"carol", "bobcat"}},
        {"no text from the getter never matches", byNick, "r", {"dave"}},
        {"case beyond ASCII", byNick, "ÄR", {"dave"}},
        {"nothing matches", byName, "zz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(search<Contact>(contacts, c.text, c.getter)), c.expected);
    }
}

TEST_F(RealtimeSearchTest, StringsWithoutGetterAndOtherElementsNever) {
    // Without a getter a string is matched by its own text. An int has no text to match, so "1"
    // finds nothing even in a list that holds 1, while an empty search text still hands back the
    // whole source.
    EXPECT_EQ(search<std::string>({"Zhang", "li", "ZHAO"}, "zh", nullptr), (std::vector<std::string>{"Zhang", "ZHAO"}));
    EXPECT_EQ(search<int>({1, 2, 3}, "1", nullptr), std::vector<int>{});
    EXPECT_EQ(search<int>({1, 2, 3}, "", nullptr), (std::vector<int>{1, 2, 3}));
}

TEST_F(RealtimeSearchTest, MatchingRuleOnItsOwn) {
    struct Case {
        std::string search, text;
        bool match;
    };
    // An empty search matches any text, the empty one included, but a non-empty search cannot
    // match an empty text. The letters must be adjacent: "bd" is not found in "abcd", while "BC"
    // is found inside "xabcx".
    const Case cases[] = {
        {"a", "", false}, {"", "", true}, {"", "abc", true}, {"BC", "xabcx", true}, {"bd", "abcd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RealtimeSearchUtil::realtimeSearchString(c.search, c.text), c.match) << c.search << "/" << c.text;
}

TEST_F(RealtimeSearchTest, OnlyTheLatestTextReachesTheScreen) {
    // Typing "z", "zh", "zha", ... in one go: every earlier result is dropped,
    // the latest arrives, and it belongs to the latest text.
    const std::vector<std::string> source = {"zhang", "zhao", "zhu", "li"};
    std::vector<std::vector<std::string>> delivered;
    const std::string typed = "zhang";
    // The main run loop is not turned inside this loop, so no result can be delivered until all
    // five requests, "z" to "zhang", have been made.
    for (size_t n = 1; n <= typed.size(); ++n)
        util.realtimeSearchWithSource(source, typed.substr(0, n),
                                      [&](const std::vector<std::string>& r) { delivered.push_back(r); });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !delivered.empty(); }, 60));
    // Results reach the main queue in request order, so once the latest is in,
    // any earlier one would already have been run.
    ASSERT_EQ(delivered.size(), 1u);
    // The content identifies the request: "z" and "zh" would have given three names, "zha" two.
    EXPECT_EQ(delivered[0], std::vector<std::string>{"zhang"});
}

TEST_F(RealtimeSearchTest, StopDoesNotWithholdTheRequestedResult) {
    std::optional<std::vector<std::string>> got;
    util.realtimeSearchWithSource({"ab", "cd"}, "a", [&](const std::vector<std::string>& r) { got = r; });
    // Called before the main loop has turned, so the result can be delivered only after the stop.
    util.realtimeSearchStop();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return got.has_value(); }, 60));
    EXPECT_EQ(*got, std::vector<std::string>{"ab"});
}

TEST_F(RealtimeSearchTest, EmptyBlockMakesNoSearchAndKeepsTheLatest) {
    std::optional<std::vector<std::string>> got;
    util.realtimeSearchWithSource({"ab", "cd"}, "c", [&](const std::vector<std::string>& r) { got = r; });
    // If a request without a block counted as the latest, it would outdate the search for "c" and
    // the wait below would time out.
    util.realtimeSearchWithSource({"xy"}, "x", nullptr);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return got.has_value(); }, 60));
    EXPECT_EQ(*got, std::vector<std::string>{"cd"});
}

TEST_F(RealtimeSearchTest, ListRefilledOnTheMainThreadWhileSearchesRun) {
    // The caller's list is cleared and refilled between keystrokes while the
    // queue is still walking earlier requests; each search sees the list as it
    // was handed over.
    std::vector<Contact> live;
    // A plain int is enough: the results run on the main loop, which is turned by this same
    // thread.
    int delivered = 0;
    std::vector<std::string> last;
    RealtimeSearchUtil::Getter<Contact> byName = [](const Contact& c) { return std::optional(c.username); };
    constexpr int kSearches = 1000;
    for (int i = 0; i < kSearches; ++i) {
        live.clear();
        for (int k = 0; k < 50; ++k) live.push_back({"user" + std::to_string(i) + "_" + std::to_string(k), std::nullopt});
        live.push_back({"other", std::nullopt});
        const std::string text = "user" + std::to_string(i) + "_";
        // The text is captured by value because it is a local of one loop pass and is gone when
        // the result runs. The counters captured by reference outlive the loop and the final wait.
        util.realtimeSearchWithSource<Contact>(live, text, byName, [&, text](const std::vector<Contact>& r) {
            ++delivered;
            // The 50 user rows match and "other" does not. A search that saw a later refill would
            // find names with another number and return no rows. A failed ASSERT here leaves just
            // this callback, not the test.
            ASSERT_EQ(r.size(), 50u);
            for (const auto& c : r) ASSERT_EQ(c.username.rfind(text, 0), 0u) << c.username;
            last = names(r);
        });
        // Turning the loop on every seventh pass lets deliveries fall between requests instead of
        // piling up until the end.
        if (i % 7 == 0) kit::RunLoop::main().runOnce(0);
    }
    live.clear();
    // 999 is the last value of i, so this waits for the result of the final request.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !last.empty() && last[0].rfind("user999_", 0) == 0; }, 60));
    // How many requests are outdated before their delivery depends on timing, so just the bounds
    // are fixed.
    EXPECT_GE(delivered, 1);
    EXPECT_LE(delivered, kSearches);
}

TEST_F(RealtimeSearchTest, SharedInstanceFromManyThreads) {
    RealtimeSearchUtil* seen[4] = {};
    std::vector<std::thread> threads;
    // The reference is to the array element, not to a loop copy. Every thread writes its own slot,
    // and the joins come before the reads, so no lock is needed.
    for (auto& s : seen) threads.emplace_back([&s] { s = &RealtimeSearchUtil::currentUtil(); });
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, &RealtimeSearchUtil::currentUtil());
}

}  // namespace
