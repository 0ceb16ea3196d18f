#pragma once
// The fixture of the live view and command panel tests: the main loop with a
// virtual clock and a 320x568 screen (UiTest), the SDK's play manager with a
// short stop settle, a temporary application home, and helpers that touch
// views through the window and read what the relay simulator received.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/Window.h"
#include "sim/relay/RelayServer.h"
#include "tests/VyrSDK/video/VideoTestSupport.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace livetest {

inline sim::RelayStream Stream(const std::string& id, int width = 176, int height = 144) {
    sim::RelayStream s;
    s.cameraId = id;
    s.name = "Cam " + id;
    s.width = width;
    s.height = height;
    s.fps = 25;
    s.keyInterval = 10;
    return s;
}

inline CVyrPlayManager* Manager() { return CVyrPlayManager::GetInstance(); }

// The PTZ codes the relay received, in order.
inline std::vector<int> PtzCodes(const sim::RelayServer& relay) {
    std::vector<int> codes;
    for (const auto& r : relay.requests(8)) codes.push_back(r.json["params"]["active"].get<int>());
    return codes;
}

class LiveFixture : public kit::UiTest {
protected:
    void SetUp() override {
        kit::UiTest::SetUp();
        Manager()->SetStopSettleMs(5);
        home_ = std::filesystem::temp_directory_path() / ("vyr-live-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_ / "Documents");
        kit::AppHome::setPath(home_.string());
    }
    void TearDown() override {
        StopAnyPlay();
        kit::UiTest::TearDown();
        kit::AppHome::setPath("");
        std::filesystem::remove_all(home_);
    }
    // Stops a play a test left running (it failed half-way) before its records go.
    void StopAnyPlay() {
        if (!Manager()->m_bPlaying.load()) return;
        videotest::StopScreen stop;
        SdkStopPlayVideo(stop.record.get());
        kit::RunLoop::main().runUntil([&] { return stop.stops > 0; }, 30);
    }
    bool Pump(const std::function<bool()>& pred, double seconds = 20) {
        return kit::RunLoop::main().runUntil(pred, seconds);
    }
public:
    kit::Point Centre(const kit::View& v) const {
        window->layoutIfNeeded();
        return v.convertPoint(v.bounds().center(), nullptr);
    }
    std::shared_ptr<kit::Touch> Press(const kit::View& v) { return window->touchDown(Centre(v)); }
    void Release(const std::shared_ptr<kit::Touch>& t) { window->touchUp(t); }
    // Slides the finger far off the control before lifting it.
    void ReleaseOutside(const std::shared_ptr<kit::Touch>& t) {
        window->touchMove(t, {160, 20});
        window->touchUp(t);
    }
    void Cancel(const std::shared_ptr<kit::Touch>& t) { window->touchCancel(t); }

protected:
    std::filesystem::path home_;
};

}  // namespace livetest
