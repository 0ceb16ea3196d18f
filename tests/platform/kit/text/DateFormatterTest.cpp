/*
 * Checks dates turned into text and back, and the hour of a day, under chosen locales and time
 * zones. The expected texts depend on a default locale and zone shared by the formatters, so the
 * fixture sets both before each test. Most expectations derive from the single instant kMorning,
 * shifted by whole hours where an afternoon is needed. The later tests change the defaults
 * themselves and check that formatting, the template lookup and the calendar follow.
 */
#include <gtest/gtest.h>

#include "platform/kit/text/Calendar.h"
#include "platform/kit/text/DateFormatter.h"
#include "platform/kit/text/TimeZone.h"

namespace {

// 2024-03-05 08:09:10 in Shanghai (UTC+8), a Tuesday.
constexpr double kMorning = 1709597350;

// Gives each test the same starting defaults, Shanghai and zh_CN. Some tests below leave other
// defaults behind, so without this the results would depend on the order in which the tests run.
class DateFormatterTest : public testing::Test {
protected:
    // A zone that can't be set is a fatal failure here, and GoogleTest then skips the test body
    // instead of reporting many wrong hours.
    void SetUp() override {
        ASSERT_TRUE(kit::TimeZone::setDefault("Asia/Shanghai"));
        kit::DateFormatter::setDefaultLocale("zh_CN");
    }
};

// Fractions of a second are cut, not rounded: kMorning + 0.999 still shows second 10. Adding 8 *
// 3600 moves 08:09 to 16:09, which "hh" shows as 04 and "h" as 4, with the marker for the
// afternoon where the pattern has "a". Chinese characters in a pattern come out as they stand,
// without quotes. The distant future is midnight UTC, hence 08:00 in Shanghai.
TEST_F(DateFormatterTest, FormatsThePatternsTheAppUses) {
    struct Case {
        const char* pattern;
        double when;
        const char* text;
    } cases[] = {
        {"yyyy-MM-dd HH:mm:ss", kMorning, "2024-03-05 08:09:10"},
        {"yyyy-MM-dd HH:mm:ss", kMorning + 0.999, "2024-03-05 08:09:10"},
        {"yyyy-MM-dd", kMorning, "2024-03-05"},
        {"HH:mm", kMorning, "08:09"},
        {"MM-dd HH:mm", kMorning, "03-05 08:09"},
        {"yyyy-MM-dd HH:mm", kMorning, "2024-03-05 08:09"},
        {"yyyy年MM月dd日", kMorning, "2024年03月05日"},
        {"M月d日", kMorning, "3月5日"},
        {"昨天HH:mm", kMorning, "昨天08:09"},
        {"凌晨hh:mm", kMorning, "凌晨08:09"},
        {"晚上hh:mm", kMorning + 8 * 3600, "晚上04:09"},
        {"ah:mm", kMorning, "上午8:09"},
        {"ah:mm", kMorning + 8 * 3600, "下午4:09"},
        {"EEEE ah:mm", kMorning, "星期二 上午8:09"},
        {"yyyy - MM - dd  HH : mm", kMorning, "2024 - 03 - 05  08 : 09"},
        {"yyyy - MM - dd   HH:mm:ss", kMorning, "2024 - 03 - 05   08:09:10"},
        {"yyyy-MM-dd HH:mm:ss", kit::Date::distantFuture().secondsSince1970, "4001-01-01 08:00:00"},
        {"yyyy-MM-dd HH:mm:ss", 0, "1970-01-01 08:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(kit::DateFormatter(c.pattern).stringFromDate(kit::Date{c.when}), c.text);
    }
}

// The text must fit the pattern to its end, and the fields must name a real moment: February 30 is
// refused, not rolled over into March. A pattern without a time gives local midnight, so the
// expected value takes 8 h 9 min 10 s (29350 seconds) from kMorning, giving 1709568000, which is
// 16:00 UTC on the day before. The literal "\xFF" "03" is in two pieces because the escape would
// otherwise take the digits 0 and 3 as part of itself.
TEST_F(DateFormatterTest, ParsesOnlyWholeValidTexts) {
    struct Case {
        const char* name;
        const char* pattern;
        std::string text;
        std::optional<double> when;
    } cases[] = {
        {"full", "yyyy-MM-dd HH:mm:ss", "2024-03-05 08:09:10", kMorning},
        {"day at local midnight", "yyyy-MM-dd", "2024-03-05", kMorning - (8 * 3600 + 9 * 60 + 10)},
        {"chinese day", "yyyy年MM月dd日", "2024年03月05日", kMorning - (8 * 3600 + 9 * 60 + 10)},
        {"far future", "yyyy-MM-dd HH:mm:ss", "4001-01-01 08:00:00", kit::Date::distantFuture().secondsSince1970},
        {"date without time", "yyyy-MM-dd HH:mm:ss", "2024-03-05", std::nullopt},
        {"trailing text", "yyyy-MM-dd HH:mm:ss", "2024-03-05 08:09:10 x", std::nullopt},
        {"no such day", "yyyy-MM-dd HH:mm:ss", "2024-02-30 00:00:00", std::nullopt},
        {"no such hour", "HH:mm", "25:00", std::nullopt},
        {"words", "yyyy-MM-dd HH:mm:ss", "not a date", std::nullopt},
        {"empty", "yyyy-MM-dd HH:mm:ss", "", std::nullopt},
        {"invalid UTF-8", "yyyy年MM月dd日", "2024\xFF" "03", std::nullopt},
        {"empty pattern", "", "2024-03-05", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = kit::DateFormatter(c.pattern).dateFromString(c.text);
        // Fatal on a mismatch, so that below a present result implies a present expectation and
        // *c.when can be read.
        ASSERT_EQ(got.has_value(), c.when.has_value());
        if (got) {
            EXPECT_EQ(got->secondsSince1970, *c.when);
        }
    }
}

// A copy has its own pattern: changing b must leave a as it was. A formatter made without a
// pattern writes empty text.
TEST_F(DateFormatterTest, FormattersAreIndependent) {
    auto a = kit::DateFormatter::defaultFormatter();
    EXPECT_EQ(a.dateFormat(), "yyyy-MM-dd HH:mm:ss");
    kit::DateFormatter b = a;
    b.setDateFormat("HH:mm");
    EXPECT_EQ(a.stringFromDate(kit::Date{kMorning}), "2024-03-05 08:09:10");
    EXPECT_EQ(b.stringFromDate(kit::Date{kMorning}), "08:09");
    EXPECT_EQ(kit::DateFormatter().stringFromDate(kit::Date{kMorning}), "");
}

// The template "j" asks for the hour in the form the locale prefers. A twelve-hour pattern needs
// the day-half field 'a', so finding that letter in the returned pattern tells the two clocks
// apart.
TEST_F(DateFormatterTest, TwelveHourLocalesShowTheMarker) {
    struct Case {
        const char* locale;
        bool twelveHour;
    } cases[] = {{"en_US", true}, {"en_GB", false}, {"de_DE", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        kit::DateFormatter::setDefaultLocale(c.locale);
        EXPECT_EQ(kit::DateFormatter::dateFormatFromTemplate("j").find('a') != std::string::npos, c.twelveHour);
    }
}

// The order of the rows matters. The second changes only the zone and the fourth only the locale,
// so a kept formatter that missed either change would give the previous row's answer; the last row
// returns to the first one's defaults.
TEST_F(DateFormatterTest, TheThreadsKeptFormattersFollowTheDefaults) {
    // Asked again and again between changes of locale and zone (and back), the kept formatters
    // answer as a formatter made at that moment does.
    struct Case {
        const char* locale;
        const char* zone;
        const char* pattern;
        const char* text;
    } cases[] = {
        {"zh_CN", "Asia/Shanghai", "yyyy-MM-dd HH:mm", "2024-03-05 08:09"},
        {"zh_CN", "UTC", "yyyy-MM-dd HH:mm", "2024-03-05 00:09"},
        {"zh_CN", "UTC", "EEEE", "星期二"},
        {"en_US", "UTC", "EEEE", "Tuesday"},
        {"en_US", "America/New_York", "yyyy-MM-dd HH:mm", "2024-03-04 19:09"},
        {"zh_CN", "Asia/Shanghai", "yyyy-MM-dd HH:mm", "2024-03-05 08:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.zone + " " + c.pattern);
        kit::DateFormatter::setDefaultLocale(c.locale);
        ASSERT_TRUE(kit::TimeZone::setDefault(c.zone));
        // Asked twice: the first call comes just after the defaults were set, the second can meet
        // a formatter kept by the first.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(kit::DateFormatter::format(kit::Date{kMorning}, c.pattern), c.text);
        EXPECT_EQ(kit::DateFormatter(c.pattern).stringFromDate(kit::Date{kMorning}), c.text);
        EXPECT_EQ(kit::DateFormatter::dateFormatFromTemplate("j").find('a') != std::string::npos,
                  std::string(c.locale) == "en_US");
    }
}

// kMorning is 00:09 UTC, so New York, five hours behind in early March, is still at 19 on the day
// before.
TEST_F(DateFormatterTest, HourOfDayFollowsTheDefaultZone) {
    struct Case {
        const char* zone;
        int hour;
    } cases[] = {{"Asia/Shanghai", 8}, {"UTC", 0}, {"America/New_York", 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        ASSERT_TRUE(kit::TimeZone::setDefault(c.zone));
        EXPECT_EQ(kit::TimeZone::defaultName(), c.zone);
        EXPECT_EQ(kit::Calendar::hourOfDay(kit::Date{kMorning}), c.hour);
    }
    // An unknown zone is refused and changes nothing. The name expected next is the zone of the
    // last row above, so reordering the rows breaks it.
    EXPECT_FALSE(kit::TimeZone::setDefault("Nowhere/Atlantis"));
    EXPECT_EQ(kit::TimeZone::defaultName(), "America/New_York");
}

}  // namespace
