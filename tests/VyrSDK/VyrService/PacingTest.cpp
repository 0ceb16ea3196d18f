// The decoder's pacing as a pure function.
#include <gtest/gtest.h>

#include "VyrSDK/VyrService/Internal/CVYRH264Decode.h"

namespace {

// Runs a table of camera rates, queue lengths and elapsed times through two static functions, with
// a queue capacity of 300. A long queue raises the playing rate and a nearly empty one lowers it,
// so the interval between frames shrinks or grows to match.
TEST(Pacing, IntervalAndSleep) {
    struct Case {
        const char* name;
        int fps, queueLength;
        uint32_t elapsed;
        uint32_t interval, sleep;
    } cases[] = {
        {"no_rate_empty_queue", 0, 0, 0, 83, 83},         // 15 - 3 = 12 fps
        {"rate25_250_queued", 25, 250, 0, 18, 18},        // 25 + 30
        {"rate25_10_queued", 25, 10, 0, 38, 38},          // 26 fps
        {"rate25_3_queued", 25, 3, 0, 43, 43},            // 23 fps
        {"rate25_150_queued", 25, 150, 0, 22, 22},        // 25 + 20
        {"rate25_199_queued", 25, 199, 0, 22, 22},
        {"rate25_60_queued", 25, 60, 0, 25, 25},          // 25 + 15
        {"rate25_6_queued", 25, 6, 0, 40, 40},
        {"rate25_5_queued", 25, 5, 0, 41, 41},
        {"negative_rate", -4, 0, 0, 83, 83},
        {"slow_camera_floor", 2, 0, 0, 333, 333},         // 2 - 3 <= 0 gives 3 fps
        {"part_of_interval_gone", 25, 0, 30, 45, 15},
        {"decode_slower_than_interval", 25, 0, 60, 45, 0},
        {"exactly_the_interval", 25, 0, 45, 45, 0},
        {"rate31_35_queued", 31, 35, 0, 27, 27},          // 36 fps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The interval is 1000 divided by the adjusted rate, rounded down: 25 fps with nothing
        // queued gives 22 fps and 45 ms.
        EXPECT_EQ(CVYRH264Decode::PaceInterval(c.fps, c.queueLength, 300), c.interval);
        // Sleep is what remains of the interval: 45 - 30 = 15, and 0 once 60 have passed, where an
        // unsigned subtraction would wrap.
        EXPECT_EQ(CVYRH264Decode::PaceSleepMs(c.fps, c.queueLength, 300, c.elapsed), c.sleep);
    }
}

}  // namespace
