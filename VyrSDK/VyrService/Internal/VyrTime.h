#pragma once
// Millisecond clock and sleep of the SDK's threads.

#include <cstdint>

// Wall-clock milliseconds truncated to 32 bits (wraps about every 49.7 days);
// 0 when the clock cannot be read. Take differences in unsigned arithmetic.
uint32_t NowMs();
// Monotonic milliseconds, for intervals: unlike NowMs it does not jump when the
// system time is set.
uint64_t SteadyMs();
// Waits that long (select with no descriptors).
void SleepMs(uint32_t ms);
