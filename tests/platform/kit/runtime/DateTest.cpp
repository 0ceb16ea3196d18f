/*
 * Checks that kit::Date converts between milliseconds and seconds without loss, and that now()
 * follows an installed provider until that provider is cleared.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/kit/runtime/Date.h"

namespace {

TEST(DateTest, MillisecondsSince1970) {
    struct Case {
        const char* name;
        int64_t ms;
        double seconds;
    } cases[] = {
        {"epoch", 0, 0},
        {"a moment with milliseconds", 1709597350125, 1709597350.125},
        {"before 1970", -86400500, -86400.5},
        {"distant future", 64092211200000, 64092211200.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::Date d = kit::Date::fromMilliseconds(c.ms);
        // Exact comparison works because .125 and .5 have exact binary forms; -86400500 ms has to
        // give -86400.5, keeping both the sign and the half second.
        EXPECT_EQ(d.secondsSince1970, c.seconds);
        EXPECT_EQ(d.milliseconds(), c.ms);
    }
    EXPECT_EQ(kit::Date::distantFuture(), kit::Date::fromMilliseconds(64092211200000));
}

TEST(DateTest, NowCanBePinnedAndReleased) {
    const kit::Date pinned{1709597350.0};
    // The provider is static state and refers to the local `pinned`, so it has to be cleared
    // before this test returns.
    kit::Date::setNowProvider([&] { return pinned; });
    EXPECT_EQ(kit::Date::now(), pinned);
    EXPECT_EQ(pinned.addingTimeInterval(90).timeIntervalSinceNow(), 90.0);
    EXPECT_EQ(kit::Date::distantFuture().timeIntervalSince(pinned), 64092211200.0 - 1709597350.0);

    kit::Date::setNowProvider(nullptr);
    // The system clock again: some time after the pinned moment (2024) and
    // long before the distant future.
    kit::Date now = kit::Date::now();
    EXPECT_GT(now, pinned);
    EXPECT_LT(now, kit::Date::distantFuture());
    EXPECT_TRUE(std::isfinite(now.secondsSince1970));
}

}  // namespace
