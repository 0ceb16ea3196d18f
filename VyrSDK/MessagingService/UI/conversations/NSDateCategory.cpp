#include "VyrSDK/MessagingService/UI/conversations/NSDateCategory.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/NSDateFormatterCategory.h"
#include "platform/kit/text/Calendar.h"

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

}  // namespace

kit::Date NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(double timeStamp) {
    if (!std::isfinite(timeStamp)) timeStamp = 0;
    return kit::Date{timeStamp > kMillisecondThreshold ? timeStamp / 1000.0 : timeStamp};
}

double NSDateCategory::timeIntervalSince1970InMilliSecond(kit::Date date) { return date.secondsSince1970 * 1000.0; }

int64_t NSDateCategory::hoursAfterDate(kit::Date date, kit::Date other) {
    return static_cast<int64_t>(std::trunc(date.timeIntervalSince(other) / 3600.0));
}

bool NSDateCategory::localeUses12HourClock() {
    return kit::DateFormatter::dateFormatFromTemplate("j").find('a') != std::string::npos;
}

std::string NSDateCategory::formattedTime(kit::Date date) {
    // Day texts of the default zone are compared, so a message from late last
    // night is "yesterday" right after midnight, and the day before yesterday
    // never is, whatever the hours between them or a daylight-saving change.
    auto dayFormatter = NSDateFormatterCategory::dateFormatterWithFormat("yyyy-MM-dd");
    const std::string dayText = dayFormatter.stringFromDate(date);
    const std::string todayText = dayFormatter.stringFromDate(kit::Date::now());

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
    return NSDateFormatterCategory::dateFormatterWithFormat(format).stringFromDate(date);
}

std::string NSDateCategory::formattedTimeFromTimeInterval(int64_t timeStamp) {
    return formattedTime(dateWithTimeIntervalInMilliSecondSince1970(static_cast<double>(timeStamp)));
}
