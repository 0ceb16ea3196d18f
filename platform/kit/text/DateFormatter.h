#pragma once
// Turns dates into texts and back with a date-format pattern of the Unicode
// standard ("yyyy-MM-dd HH:mm:ss", "M月d日", "ah:mm", "EEEE", "昨天HH:mm"...), in
// the default time zone and locale current when the formatter is made or its
// format is set. Parsing is strict: the whole text must match the pattern and
// name a real moment, else there is no date.
//
// A formatter may be used from several threads; copies are independent.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/kit/runtime/Date.h"

namespace kit {

class DateFormatter {
public:
    DateFormatter();  // empty format: formats to the empty text, parses nothing
    explicit DateFormatter(std::string format);
    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);
    ~DateFormatter();

    // A new formatter with "yyyy-MM-dd HH:mm:ss".
    static DateFormatter defaultFormatter();

    std::string dateFormat() const;
    void setDateFormat(std::string format);

    std::string stringFromDate(Date date) const;
    std::optional<Date> dateFromString(std::string_view text) const;

    // The pattern the default locale uses for a skeleton of fields ("j" gives
    // "HH" in a 24-hour locale and "ah" or "h a" in a 12-hour one).
    static std::string dateFormatFromTemplate(std::string_view skeleton);

    // The date in the pattern, as a formatter made now would give it. Each thread keeps the
    // formatters it made this way (a few patterns), made again when the default locale or time
    // zone has changed: making one costs far more than formatting with it.
    static std::string format(Date date, const std::string& pattern);

    // The default locale ("zh_CN", "en_US"); starts as the environment's.
    static void setDefaultLocale(const std::string& identifier);

private:
    static std::string bestPattern(std::string_view skeleton);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kit
