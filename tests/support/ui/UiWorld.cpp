/*
 * Sets up a window and its test driver for a screen test, on virtual or real time. The kind of
 * clock is remembered, so that stop() resets the main loop only if start() took it over.
 */
#include "tests/support/ui/UiWorld.h"

#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Animation.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Screen.h"

namespace vyrtest {

void UiWorld::start(Clock kind) {
    virtual_ = kind == Clock::Virtual;
    if (virtual_) {
        kit::RunLoop::main().bindToCurrentThread();
        kit::RunLoop::main().reset();
        clock = std::make_shared<kit::VirtualClock>();
        kit::RunLoop::main().setClock(clock);
        kit::Application::shared().reset();
    }
    kit::Screen::main().setProfile(kit::ScreenProfile::points320x568());
    window = std::make_shared<kit::Window>();
    if (virtual_) {
        kit::AnimationLog::clear();
        window->setBackgroundColor(kit::Color::white());
    }
    window->makeKeyAndVisible();
    driver = std::make_unique<kit::TestDriver>(window);
    started_ = true;
}

void UiWorld::stop() {
    if (!started_) return;
    started_ = false;
    driver.reset();
    window.reset();
    if (!virtual_) return;
    clock.reset();
    // Pending tasks are dropped before the real clock returns, so none set for virtual time runs
    // against it.
    kit::RunLoop::main().reset();
    kit::RunLoop::main().setClock(std::make_shared<kit::SteadyClock>());
}

}  // namespace vyrtest
