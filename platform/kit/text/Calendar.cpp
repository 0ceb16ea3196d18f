/*
 * Lets an ICU Gregorian calendar in the default time zone work out the hour, giving 0 on an ICU
 * error, the same answer as midnight.
 */
#include "platform/kit/text/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

namespace kit {

int Calendar::hourOfDay(Date date) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::createDefault(), status);
    if (U_FAILURE(status)) return 0;
    calendar.setTime(std::floor(date.secondsSince1970 * 1000.0), status);
    int hour = calendar.get(UCAL_HOUR_OF_DAY, status);
    return U_SUCCESS(status) ? hour : 0;
}

}  // namespace kit
