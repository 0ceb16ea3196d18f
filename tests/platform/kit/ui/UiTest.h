#pragma once
// A fixture for view tests: the UI world (the main loop on this thread with a
// virtual clock, a fresh application, a 320x568 screen and a key window with
// its driver) made in SetUp and undone in TearDown.

#include <gtest/gtest.h>

#include <memory>

#include "platform/kit/runtime/Clock.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Animation.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "tests/support/ui/UiWorld.h"
#include "tests/support/Wait.h"

namespace kit {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { ui.start(); }
    void TearDown() override { ui.stop(); }

    vyrtest::UiWorld ui;
    std::shared_ptr<VirtualClock>& clock_ = ui.clock;
    std::shared_ptr<Window>& window = ui.window;
    std::unique_ptr<TestDriver>& driver = ui.driver;
};

}  // namespace kit
