#include "VyrSDK/MessagingService/UI/conversations/NSDateCategory.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/kit/text/Calendar.h"
#include "platform/kit/text/DateFormatter.h"

namespace {

constexpr double kMillisecondThreshold = 140000000000.0;

std::optional<std::chrono::year_month_day> ParseDay(const std::string& text) {
    int y = 0;
    unsigned m = 0, d = 0;
    if (std::sscanf(text.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return std::nullopt;
    std::chrono::year_month_day day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    if (!day.ok()) return std::nullopt;
    return day;
}

// Calendar days from the day of `date` to today in the default zone (1 for
// yesterday), counted on the day texts so that a 23- or 25-hour day is one day.
std::optional<int64_t> DaysBeforeToday(kit::Date date) {
    auto day = ParseDay(kit::DateFormatter::format(date, "yyyy-MM-dd"));
    auto today = ParseDay(kit::DateFormatter::format(kit::Date::now(), "yyyy-MM-dd"));
    if (!day || !today) return std::nullopt;
    return (std::chrono::sys_days{*today} - std::chrono::sys_days{*day}).count();
}

// A list formats a time for each of its rows: the formatters are the thread's kept ones.
std::string Formatted(kit::Date date, const std::string& format) { return kit::DateFormatter::format(date, format); }

// A number as "%.f" prints it (rounded to a whole number), then its unit.
std::string Rounded(double value, const char* unit) {
    char number[64];
    std::snprintf(number, sizeof number, "%.f", value);
    return std::string(number) + unit;
}

}  // namespace

kit::Date NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(double timeStamp) {
    if (!std::isfinite(timeStamp)) timeStamp = 0;
    return kit::Date{timeStamp > kMillisecondThreshold ? timeStamp / 1000.0 : timeStamp};
}

double NSDateCategory::timeIntervalSince1970InMilliSecond(kit::Date date) { return date.secondsSince1970 * 1000.0; }

int64_t NSDateCategory::hoursAfterDate(kit::Date date, kit::Date other) {
    const double hours = std::trunc(date.timeIntervalSince(other) / 3600.0);
    // Beyond any real date; keeps the conversion defined.
    if (!(std::fabs(hours) < 9.0e18)) return 0;
    return static_cast<int64_t>(hours);
}

bool NSDateCategory::localeUses12HourClock() {
    return kit::DateFormatter::dateFormatFromTemplate("j").find('a') != std::string::npos;
}

std::string NSDateCategory::formattedTime(kit::Date date) {
    // Day texts of the default zone are compared, so a message from late last
    // night is "yesterday" right after midnight, and the day before yesterday
    // never is, whatever the hours between them or a daylight-saving change.
    const std::string dayText = Formatted(date, "yyyy-MM-dd");
    const std::string todayText = Formatted(kit::Date::now(), "yyyy-MM-dd");

    std::string format = "yyyy-MM-dd";
    if (dayText == todayText) {
        if (localeUses12HourClock()) {
            int hour = kit::Calendar::hourOfDay(date);
            if (hour <= 6)
                format = "凌晨hh:mm";
            else if (hour <= 11)
                format = "上午hh:mm";
            else if (hour <= 17)
                format = "下午hh:mm";
            else
                format = "晚上hh:mm";
        } else {
            format = "HH:mm";
        }
    } else if (auto today = ParseDay(todayText), day = ParseDay(dayText); today && day) {
        if (std::chrono::sys_days{*day} + std::chrono::days{1} == std::chrono::sys_days{*today})
            format = "昨天HH:mm";
    }
    return Formatted(date, format);
}

std::string NSDateCategory::formattedTimeFromTimeInterval(int64_t timeStamp) {
    return formattedTime(dateWithTimeIntervalInMilliSecondSince1970(static_cast<double>(timeStamp)));
}

std::string NSDateCategory::timeIntervalDescription(kit::Date date) {
    const double s = kit::Date::now().timeIntervalSince(date);
    if (s < 60) return "1分钟内";
    if (s < 3600) return Rounded(s / 60, "分钟前");
    if (s < 86400) return Rounded(s / 3600, "小时前");
    if (s < 2592000) return Rounded(s / 86400, "天前");
    if (s < 31536000) return Formatted(date, "M月d日");
    return Rounded(s / 31536000, "年前");
}

std::string NSDateCategory::minuteDescription(kit::Date date) {
    auto days = DaysBeforeToday(date);
    if (!days) return Formatted(date, "yyyy-MM-dd ah:mm");
    if (*days == 0) return Formatted(date, "ah:mm");
    if (*days == 1) return "昨天 " + Formatted(date, "ah:mm");
    if (*days < 7) return Formatted(date, "EEEE ah:mm");
    return Formatted(date, "yyyy-MM-dd ah:mm");
}

std::string NSDateCategory::formattedDateDescription(kit::Date date) {
    const double elapsed = kit::Date::now().timeIntervalSince(date);
    if (elapsed < 60) return "1分钟内";
    const auto n = static_cast<int64_t>(std::trunc(elapsed));
    if (elapsed < 3600) return std::to_string(n / 60) + "分钟前";
    if (elapsed < 21600) return std::to_string(n / 3600) + "小时前";
    auto days = DaysBeforeToday(date);
    if (days && *days == 0) return "今天 " + Formatted(date, "HH:mm");
    if (days && *days == 1) return "昨天 " + Formatted(date, "HH:mm");
    return Formatted(date, "yyyy-MM-dd HH:mm");
}
