#pragma once
// Calendar fields of a date in the default time zone (see TimeZone), Gregorian.

#include "platform/kit/runtime/Date.h"

namespace kit {

class Calendar {
public:
    // The hour of the day, 0 to 23, of the date in the default time zone.
    static int hourOfDay(Date date);
};

}  // namespace kit
