/*
 * Keeps ICU's process-wide default zone and the C library's TZ setting on the same identifier.
 */
#include "platform/kit/text/TimeZone.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace kit {

bool TimeZone::setDefault(const std::string& identifier) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier)));
    // For an identifier it cannot resolve, ICU returns its unknown zone, so this test comes before
    // either default is touched.
    if (*zone == icu::TimeZone::getUnknown()) return false;
    // ICU takes ownership of the zone, hence the release.
    icu::TimeZone::adoptDefault(zone.release());
    // The C library's local time follows the same zone.
    setenv("TZ", identifier.c_str(), 1);
    tzset();
    return true;
}

std::string TimeZone::defaultName() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

}  // namespace kit
