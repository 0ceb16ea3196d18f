/*
 * Builds date formatters by value; the default one goes through the same factory as a caller's own
 * format.
 */
#include "app/core/NSDateFormatterCategory.h"

kit::DateFormatter NSDateFormatterCategory::dateFormatter() { return kit::DateFormatter(); }

kit::DateFormatter NSDateFormatterCategory::dateFormatterWithFormat(const std::string& format) {
    return kit::DateFormatter(format);
}

kit::DateFormatter NSDateFormatterCategory::defaultDateFormatter() {
    return dateFormatterWithFormat("yyyy-MM-dd HH:mm:ss");
}
