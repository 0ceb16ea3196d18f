#pragma once
// A fixture for view tests: the main loop on this thread with a virtual clock,
// a fresh application, a 320x568 screen and a key window.

#include <gtest/gtest.h>

#include <memory>

#include "platform/kit/runtime/Clock.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Animation.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"

namespace kit {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().bindToCurrentThread();
        RunLoop::main().reset();
        clock_ = std::make_shared<VirtualClock>();
        RunLoop::main().setClock(clock_);
        Application::shared().reset();
        Screen::main().setProfile(ScreenProfile::points320x568());
        AnimationLog::clear();
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::white());
        window->makeKeyAndVisible();
        driver = std::make_unique<TestDriver>(window);
    }
    void TearDown() override {
        driver.reset();
        window.reset();
        RunLoop::main().reset();
        RunLoop::main().setClock(std::make_shared<SteadyClock>());
    }
    std::shared_ptr<VirtualClock> clock_;
    std::shared_ptr<Window> window;
    std::unique_ptr<TestDriver> driver;
};

}  // namespace kit
