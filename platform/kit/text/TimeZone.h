#pragma once
// The process's default time zone, which date formatters and calendars made
// afterwards use. It starts as the system's (the TZ variable, else
// /etc/localtime); tests pin it with setDefault so their texts do not depend on
// the machine.

#include <string>

namespace kit {

class TimeZone {
public:
    // Sets the default zone by its identifier ("Asia/Shanghai", "UTC"), for ICU
    // and for the C library alike. False, and nothing changed, for an unknown one.
    static bool setDefault(const std::string& identifier);
    static std::string defaultName();
};

}  // namespace kit
