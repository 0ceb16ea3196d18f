// Chat time texts with a pinned "now", a fixed time zone and a 12- or 24-hour
// locale: days are calendar days, also around midnight and daylight saving.
#include <gtest/gtest.h>

#include <string>

#include "VyrSDK/MessagingService/UI/conversations/NSDateCategory.h"
#include "platform/kit/text/DateFormatter.h"
#include "platform/kit/text/TimeZone.h"

namespace {

// Checks the chat time texts that NSDateCategory builds, comparing each with an exact expected
// string. The fixture pins three pieces of process-wide state: the default time zone, the current
// time and the default locale. A test picks its zone and locale, pins the clock with setNow, and
// then formats dates made by local. Since local reads text in whatever zone is the default at that
// moment, a test that switches zones must do so before building its dates. TearDown resets all
// three, so nothing leaks into the next test.
class TimeTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the switch, because afterwards the earlier default could no longer be read
        // back for TearDown.
        previousZone_ = kit::TimeZone::defaultName();
        ASSERT_TRUE(kit::TimeZone::setDefault("Asia/Shanghai"));
    }
    void TearDown() override {
        kit::Date::setNowProvider(nullptr);
        kit::TimeZone::setDefault(previousZone_);
        kit::DateFormatter::setDefaultLocale("en_US_POSIX");
    }
    // A local wall-clock time in the default zone.
    static kit::Date local(const std::string& text) {
        // Unparsable text records a failure naming the text, and the test then carries on with a
        // default Date instead of reading an empty optional.
        auto date = kit::DateFormatter("yyyy-MM-dd HH:mm:ss").dateFromString(text);
        EXPECT_TRUE(date.has_value()) << text;
        return date.value_or(kit::Date{});
    }
    static void setNow(kit::Date now) {
        // The date is captured by value, so the clock stands still until the next setNow.
        kit::Date::setNowProvider([now] { return now; });
    }
    static void use12Hour(bool on) {
        kit::DateFormatter::setDefaultLocale(on ? "en_US" : "en_GB");
        // A failed ASSERT leaves only this helper, not the calling test. It guards against a
        // locale whose clock style would make the expected texts meaningless.
        ASSERT_EQ(NSDateCategory::localeUses12HourClock(), on);
    }

    std::string previousZone_;
};

TEST_F(TimeTextTest, TimeStampsInSecondsOrMilliseconds) {
    // The unit is judged by size: this value is divided by 1000, while 1419000000 on the next
    // check is already taken as seconds.
    EXPECT_EQ(NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(1419000000000.0).secondsSince1970,
              1419000000.0);
    EXPECT_EQ(NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(1419000000.0).secondsSince1970, 1419000000.0);
    // 140000000000 still counts as seconds, so the switch to milliseconds must lie above it.
    EXPECT_EQ(NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(140000000000.0).secondsSince1970,
              140000000000.0);
    // The milliseconds survive as a fraction; whole-second division would lose the .123.
    EXPECT_EQ(NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(1419000000123.0).secondsSince1970,
              1419000000.123);
    EXPECT_EQ(NSDateCategory::timeIntervalSince1970InMilliSecond(kit::Date{1419000000.5}), 1419000000500.0);
}

TEST_F(TimeTextTest, FormattedTimeCases) {
    struct Case {
        const char* now;
        const char* message;
        // The two columns differ only for messages of the current day. There the 12-hour text gets
        // a day-part prefix that changes at 07:00, 12:00 and 18:00, and midnight reads as 12.
        // Yesterday's texts keep the 24-hour clock in both locales.
        const char* h24;
        const char* h12;
    } cases[] = {
        {"2014-12-20 10:00:00", "2014-12-20 09:05:00", "09:05", "上午09:05"},
        {"2014-12-20 10:00:00", "2014-12-20 23:40:00", "23:40", "晚上11:40"},
        {"2014-12-20 10:00:00", "2014-12-20 00:30:00", "00:30", "凌晨12:30"},
        {"2014-12-20 10:00:00", "2014-12-20 06:59:00", "06:59", "凌晨06:59"},
        {"2014-12-20 10:00:00", "2014-12-20 07:00:00", "07:00", "上午07:00"},
        {"2014-12-20 10:00:00", "2014-12-20 12:00:00", "12:00", "下午12:00"},
        {"2014-12-20 10:00:00", "2014-12-20 17:59:00", "17:59", "下午05:59"},
        {"2014-12-20 10:00:00", "2014-12-20 18:00:00", "18:00", "晚上06:00"},
        {"2014-12-20 10:00:00", "2014-12-19 15:00:00", "昨天15:00", "昨天15:00"},
        {"2014-12-20 10:00:00", "2014-12-19 00:00:00", "昨天00:00", "昨天00:00"},
        {"2014-12-20 10:00:00", "2014-12-18 15:00:00", "2014-12-18", "2014-12-18"},
        // The day before yesterday late at night is not yesterday.
        {"2014-12-20 10:00:00", "2014-12-18 23:30:00", "2014-12-18", "2014-12-18"},
        {"2014-12-20 00:10:00", "2014-12-18 23:30:00", "2014-12-18", "2014-12-18"},
        // Seen right after midnight, last night is yesterday, not today.
        {"2014-12-20 00:10:00", "2014-12-19 23:30:00", "昨天23:30", "昨天23:30"},
        {"2014-12-20 00:00:00", "2014-12-19 23:59:59", "昨天23:59", "昨天23:59"},
        {"2014-12-20 00:00:00", "2014-12-20 00:00:00", "00:00", "凌晨12:00"},
        {"2014-12-20 23:59:59", "2014-12-20 00:00:00", "00:00", "凌晨12:00"},
        // Tomorrow (a sender's clock ahead) shows its date.
        {"2014-12-20 10:00:00", "2014-12-21 00:00:00", "2014-12-21", "2014-12-21"},
        // Across the year's end.
        {"2015-01-01 09:00:00", "2014-12-31 22:00:00", "昨天22:00", "昨天22:00"},
        {"2015-01-01 09:00:00", "2014-12-30 22:00:00", "2014-12-30", "2014-12-30"},
        {"2016-03-01 09:00:00", "2016-02-29 08:00:00", "昨天08:00", "昨天08:00"},
    };
    for (bool twelve : {false, true}) {
        use12Hour(twelve);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.now) + " / " + c.message + (twelve ? " 12h" : " 24h"));
            setNow(local(c.now));
            EXPECT_EQ(NSDateCategory::formattedTime(local(c.message)), twelve ? c.h12 : c.h24);
        }
    }
}

TEST_F(TimeTextTest, TodayShowsTheClockOnEveryDayOfTheYear) {
    use12Hour(false);
    kit::Date noon = local("2014-01-01 12:00:00");
    // Day 365 is 2015-01-01, so the loop also crosses the year's end. Shanghai had no clock change
    // in this span, so steps of 86400 seconds stay at noon.
    for (int day = 0; day < 366; ++day) {
        kit::Date now = noon.addingTimeInterval(day * 86400.0);
        setNow(now);
        // Noon minus 4 hours plus 5 minutes is 08:05 on the same day.
        ASSERT_EQ(NSDateCategory::formattedTime(now.addingTimeInterval(-4 * 3600.0 + 5 * 60)), "08:05") << day;
        ASSERT_EQ(NSDateCategory::formattedTime(now.addingTimeInterval(-86400.0)), "昨天12:00") << day;
    }
}

TEST_F(TimeTextTest, DaylightSavingDaysCountAsOneDay) {
    ASSERT_TRUE(kit::TimeZone::setDefault("Europe/Berlin"));
    use12Hour(false);
    // 2014-03-30 had 23 hours: 23:30 two days back lies less than 24 hours
    // before the start of today, yet is not yesterday.
    setNow(local("2014-03-31 10:00:00"));
    // From 23:30 to the start of the 31st is 0.5 + 23 = 23.5 hours, so a test for "under 24 hours
    // before today" would wrongly say yesterday.
    EXPECT_EQ(NSDateCategory::formattedTime(local("2014-03-29 23:30:00")), "2014-03-29");
    EXPECT_EQ(NSDateCategory::formattedTime(local("2014-03-30 00:30:00")), "昨天00:30");
    // 2014-10-26 had 25 hours: its first minutes are still yesterday.
    setNow(local("2014-10-27 08:00:00"));
    // Here the gap to midnight is 24 hours 50 minutes, more than a normal day, yet the date is
    // still yesterday.
    EXPECT_EQ(NSDateCategory::formattedTime(local("2014-10-26 00:10:00")), "昨天00:10");
    setNow(local("2014-10-26 23:30:00"));
    // The message is 24 hours 20 minutes old but falls on the same calendar day, so only the clock
    // is shown.
    EXPECT_EQ(NSDateCategory::formattedTime(local("2014-10-26 00:10:00")), "00:10");
}

TEST_F(TimeTextTest, FromLibraryTimeStamps) {
    use12Hour(false);
    setNow(local("2014-12-20 10:00:00"));
    int64_t ms = static_cast<int64_t>(local("2014-12-20 09:05:00").secondsSince1970) * 1000;
    EXPECT_EQ(NSDateCategory::formattedTimeFromTimeInterval(ms), "09:05");
    // The same moment given in seconds must yield the same text, through the size rule for units.
    EXPECT_EQ(NSDateCategory::formattedTimeFromTimeInterval(ms / 1000), "09:05");
    EXPECT_EQ(NSDateCategory::formattedTimeFromTimeInterval(ms - 86400000), "昨天09:05");
    // Zero is treated as a real time stamp, the epoch, which is 08:00 on 1970-01-01 in Shanghai.
    EXPECT_EQ(NSDateCategory::formattedTimeFromTimeInterval(0), "1970-01-01");
}

TEST_F(TimeTextTest, ElapsedTimeTexts) {
    kit::DateFormatter::setDefaultLocale("zh_CN");
    kit::Date now = local("2014-12-20 10:00:00");
    setNow(now);
    struct Case {
        // Positive values lie in the past; a negative one puts the date ahead of the pinned now.
        double secondsAgo;
        const char* interval;
        const char* dateDescription;
    } cases[] = {
        {-120, "1分钟内", "1分钟内"},  // a date in the future
        {0, "1分钟内", "1分钟内"},
        {59, "1分钟内", "1分钟内"},
        {90, "2分钟前", "1分钟前"},  // 1.5 rounds, 90 / 60 truncates
        {3599, "60分钟前", "59分钟前"},
        {3600, "1小时前", "1小时前"},
        {21599, "6小时前", "5小时前"},
        {21600, "6小时前", "今天 04:00"},
        {36000, "10小时前", "今天 00:00"},
        {36001, "10小时前", "昨天 23:59"},
        {86400 + 36000, "1天前", "昨天 00:00"},
        {86400 + 36001, "1天前", "2014-12-18 23:59"},
        {29 * 86400.0, "29天前", "2014-11-21 10:00"},
        {30 * 86400.0, "11月20日", "2014-11-20 10:00"},
        {364 * 86400.0, "12月21日", "2013-12-21 10:00"},
        {365 * 86400.0, "1年前", "2013-12-20 10:00"},
        {3 * 365 * 86400.0, "3年前", "2011-12-21 10:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        kit::Date date = now.addingTimeInterval(-c.secondsAgo);
        // This text rounds to the nearest unit: 21599 seconds is 5.9997 hours and reads as 6.
        EXPECT_EQ(NSDateCategory::timeIntervalDescription(date), c.interval);
        // This one truncates, giving 5 hours for the same 21599 seconds, and from 6 hours on
        // switches to a calendar text. At 10:00, 36000 seconds ago is today's 00:00, and one
        // second more is yesterday's 23:59.
        EXPECT_EQ(NSDateCategory::formattedDateDescription(date), c.dateDescription);
    }
}

TEST_F(TimeTextTest, MinuteDescriptionByCalendarDay) {
    kit::DateFormatter::setDefaultLocale("en_US");
    setNow(local("2014-12-20 10:00:00"));  // a Saturday
    EXPECT_EQ(NSDateCategory::minuteDescription(local("2014-12-20 09:05:00")), "AM9:05");
    EXPECT_EQ(NSDateCategory::minuteDescription(local("2014-12-19 15:00:00")), "昨天 PM3:00");
    // Five days back shows the weekday, while the same weekday as today, seven days back, needs
    // the full date to stay unambiguous.
    EXPECT_EQ(NSDateCategory::minuteDescription(local("2014-12-15 15:00:00")), "Monday PM3:00");
    EXPECT_EQ(NSDateCategory::minuteDescription(local("2014-12-13 15:00:00")), "2014-12-13 PM3:00");
    // After a 23-hour day yesterday is still yesterday.
    ASSERT_TRUE(kit::TimeZone::setDefault("Europe/Berlin"));
    setNow(local("2014-03-31 10:00:00"));
    EXPECT_EQ(NSDateCategory::minuteDescription(local("2014-03-30 08:00:00")), "昨天 AM8:00");
    // Two calendar days back gives the weekday, although only 33.5 hours have passed.
    EXPECT_EQ(NSDateCategory::minuteDescription(local("2014-03-29 23:30:00")), "Saturday PM11:30");
}

TEST_F(TimeTextTest, HoursAfterDateTruncatesTowardZero) {
    kit::Date base{1419000000};
    EXPECT_EQ(NSDateCategory::hoursAfterDate(base.addingTimeInterval(3599), base), 0);
    EXPECT_EQ(NSDateCategory::hoursAfterDate(base.addingTimeInterval(3600), base), 1);
    // Minus half an hour gives 0; rounding down would give -1.
    EXPECT_EQ(NSDateCategory::hoursAfterDate(base.addingTimeInterval(-1800), base), 0);
    EXPECT_EQ(NSDateCategory::hoursAfterDate(base.addingTimeInterval(-86400), base), -24);
    // Such a quotient fits no integer type, and converting it unchecked is undefined in C++, so 0
    // is expected instead.
    EXPECT_EQ(NSDateCategory::hoursAfterDate(kit::Date{1e300}, base), 0);
}

}  // namespace
