#pragma once
// Date formatters made on demand (the date-formatter category "Category").
// Each call returns a new formatter in the default locale and time zone;
// nothing is cached or shared, so a caller may change its own freely.

#include <string>

#include "platform/kit/text/DateFormatter.h"

class NSDateFormatterCategory {
public:
    // The platform's default settings (no format).
    static kit::DateFormatter dateFormatter();
    static kit::DateFormatter dateFormatterWithFormat(const std::string& format);
    // "yyyy-MM-dd HH:mm:ss".
    static kit::DateFormatter defaultDateFormatter();
};
