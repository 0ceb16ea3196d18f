/*
 * Reads the wall and steady clocks in whole milliseconds and sleeps by a select time-out.
 */
#include "VyrSDK/VyrService/Internal/VyrTime.h"

#include <sys/select.h>
#include <sys/time.h>

#include <chrono>

uint32_t NowMs() {
    timeval tv{};
    if (gettimeofday(&tv, nullptr) != 0) return 0;
    // Widened first, so seconds times 1000 cannot overflow before the cut to 32 bits.
    uint64_t ms = uint64_t(tv.tv_sec) * 1000u + uint64_t(tv.tv_usec) / 1000u;
    return static_cast<uint32_t>(ms);
}

uint64_t SteadyMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(uint32_t ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    // Stays below one million: 2500 ms gives 2 s and 500000 us.
    tv.tv_usec = (ms % 1000) * 1000;
    select(0, nullptr, nullptr, nullptr, &tv);
}
