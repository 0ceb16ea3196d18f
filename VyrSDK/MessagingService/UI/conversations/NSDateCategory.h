#pragma once
// The short time texts of the chat screens ("09:05", "上午09:05", "昨天15:00",
// "2014-12-18") for message time stamps, in the default locale and time zone,
// measured against kit::Date::now(). Safe from any thread.

#include <cstdint>
#include <string>

#include "platform/kit/runtime/Date.h"

class NSDateCategory {
public:
    // A time stamp above 1.4e11 is taken as milliseconds, any other as seconds.
    static kit::Date dateWithTimeIntervalInMilliSecondSince1970(double timeStamp);
    static double timeIntervalSince1970InMilliSecond(kit::Date date);

    // Today: the clock time (with the part of the day in a 12-hour locale);
    // yesterday: "昨天" and the clock time; any other day: the date. Days are
    // calendar days of the default time zone, not spans of 24 hours.
    static std::string formattedTime(kit::Date date);
    // The text of formattedTime for a time stamp as the messaging library keeps it.
    static std::string formattedTimeFromTimeInterval(int64_t timeStamp);

    // Time elapsed since `date`: "1分钟内", "5分钟前", "3小时前", "2天前", then
    // "M月d日" within a year, else "2年前" (numbers rounded).
    static std::string timeIntervalDescription(kit::Date date);
    // Today "ah:mm"; yesterday "昨天 ah:mm"; within the week "EEEE ah:mm"; else
    // "yyyy-MM-dd ah:mm". Days are calendar days.
    static std::string minuteDescription(kit::Date date);
    // Under 6 hours the time elapsed ("1分钟内", "5分钟前", "3小时前", truncated);
    // then "今天 HH:mm", "昨天 HH:mm" or "yyyy-MM-dd HH:mm".
    static std::string formattedDateDescription(kit::Date date);

    // Whole hours from `other` to `date`, truncated toward zero.
    static int64_t hoursAfterDate(kit::Date date, kit::Date other);
    // Whether the default locale shows the time of day on a 12-hour clock.
    static bool localeUses12HourClock();
};
