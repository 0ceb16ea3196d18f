#pragma once
// Waiting on the main loop for what another thread or a server brings. The
// bound is real time and generous (the suites run under the thread sanitizer
// beside other builds): it only ends a test that would otherwise hang.

#include <functional>

namespace vyrtest {

inline constexpr double kWaitSeconds = 60;

// Runs the main loop (ready tasks, due timers) until `pred` holds or `seconds`
// of real time pass; `pred`'s last answer. A virtual clock is not advanced.
bool waitUntil(const std::function<bool()>& pred, double seconds = kWaitSeconds);

// A sentinel through the main queue, which is one FIFO: when the block posted
// now has run, so has every block posted before it. False when it never ran.
bool drainMain(double seconds = kWaitSeconds);

}  // namespace vyrtest

// The suites call it unqualified from their own namespaces.
using vyrtest::waitUntil;
