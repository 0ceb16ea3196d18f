#pragma once
// The world of a screen test: the main loop bound to this thread with a
// virtual clock, a fresh application, a 320x568 screen, a white key window and
// its test driver. start() makes it, stop() (or the destructor) undoes what it
// changed of the process: the loop's tasks and clock.
// With the real clock (screens of real clients whose servers answer in real
// time) the loop, its clock and the application are left as they are: only the
// screen, the key window and the driver are made.

#include <memory>

#include "platform/kit/runtime/Clock.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"

namespace vyrtest {

class UiWorld {
public:
    ~UiWorld() { stop(); }

    enum class Clock { Virtual, Real };
    void start(Clock clock = Clock::Virtual);
    // The driver and the window go first, then the loop's tasks and its clock.
    void stop();

    std::shared_ptr<kit::VirtualClock> clock;
    std::shared_ptr<kit::Window> window;
    std::unique_ptr<kit::TestDriver> driver;

private:
    bool started_ = false, virtual_ = false;
};

}  // namespace vyrtest
