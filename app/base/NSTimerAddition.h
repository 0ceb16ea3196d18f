#pragma once
// Pausing and resuming a main-loop timer by moving its next firing; each does
// nothing once the timer has been invalidated.

#include "platform/kit/runtime/RunLoop.h"

struct NSTimerAddition {
    // Next firing in the distant future.
    static void pauseTimer(kit::Timer& timer);
    // Fires at once (at the loop's next pass).
    static void resumeTimer(kit::Timer& timer);
    static void resumeTimerAfterTimeInterval(kit::Timer& timer, double seconds);
};
