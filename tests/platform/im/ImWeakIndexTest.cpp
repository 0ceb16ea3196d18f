// The index of live records (groups, conversations, messages by key): however
// many keys come and go, it keeps no more than twice the records still held,
// and every held record stays the one of its key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/im/WeakIndex.h"

namespace im::detail {
namespace {

struct Record {
    std::string key;
};

TEST(ImWeakIndexTest, KeysOfRecordsNoOneHoldsAreNotKeptForEver) {
    struct Case {
        const char* name;
        size_t keys;      // each named once
        size_t heldEvery; // every n-th record stays held (0: none)
    };
    const Case cases[] = {
        {"2,000 long ids, none held", 2000, 0},
        {"20,000 ids, every 10th held", 20000, 10},
        {"5,000 ids, all held", 5000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WeakIndex<std::string, Record> index;
        std::vector<std::shared_ptr<Record>> held;
        size_t largest = 0;
        for (size_t i = 0; i < c.keys; ++i) {
            const std::string key = std::string(c.keys == 2000 ? 10000 : 8, 'g') + std::to_string(i);
            auto r = index.findOrMake(key, [&] { return std::make_shared<Record>(Record{key}); });
            ASSERT_EQ(r->key, key);
            if (c.heldEvery && i % c.heldEvery == 0) held.push_back(r);
            largest = std::max(largest, index.size());
        }
        EXPECT_LE(largest, std::max<size_t>(2 * WeakIndex<std::string, Record>::kFloor, 2 * held.size() + 2)) << largest;
        // Every record still held is the one its key gives.
        for (const auto& r : held) EXPECT_EQ(index.intern(r->key, std::make_shared<Record>(Record{"other"})), r);
        size_t live = 0;
        index.forEach([&](const std::string&, const std::shared_ptr<Record>&) { ++live; });
        EXPECT_EQ(live, held.size());
    }
}

}  // namespace
}  // namespace im::detail
