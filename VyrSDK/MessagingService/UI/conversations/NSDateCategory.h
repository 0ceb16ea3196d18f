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

    // Whole hours from `other` to `date`, truncated toward zero.
    static int64_t hoursAfterDate(kit::Date date, kit::Date other);
    // Whether the default locale shows the time of day on a 12-hour clock.
    static bool localeUses12HourClock();
};
