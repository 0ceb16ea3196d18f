#pragma once
// A point in wall-clock time, seconds since 1970-01-01T00:00:00Z (NSDate's
// meaning). "Now" can be replaced in tests.

#include <cstdint>
#include <functional>

namespace kit {

struct Date {
    double secondsSince1970 = 0;

    static Date now();
    static Date distantFuture();  // 4001-01-01T00:00:00Z
    static Date fromMilliseconds(int64_t ms) { return Date{ms / 1000.0}; }
    int64_t milliseconds() const { return static_cast<int64_t>(secondsSince1970 * 1000.0); }
    double timeIntervalSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }
    double timeIntervalSinceNow() const { return secondsSince1970 - now().secondsSince1970; }
    Date addingTimeInterval(double s) const { return Date{secondsSince1970 + s}; }

    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;

    // Tests pin "now"; an empty function restores the system clock.
    static void setNowProvider(std::function<Date()> provider);
};

}  // namespace kit
