#pragma once
// The fixture of the live view and command panel tests: the main loop with a
// virtual clock and a 320x568 screen (UiTest), the SDK's play manager with a
// short stop settle, a temporary application home, and helpers that touch
// views through the window and read what the relay simulator received.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/base/BaseNavigationController.h"
#include "app/base/BaseViewController.h"
#include "monitor/screens/MonitoringLandscapeController.h"
#include "platform/kit/net/Reachability.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "sim/relay/RelayServer.h"
#include "tests/VyrSDK/VyrService/VideoTestSupport.h"
#include "tests/platform/kit/ui/UiTest.h"
#include "tests/support/platform/PlatformWorld.h"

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
        if (!Manager()->IsPlaying()) return;
        videotest::StopScreen stop;
        SdkStopPlayVideo(stop.record.get());
        kit::RunLoop::main().runUntil([&] { return stop.stops > 0; }, 60);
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

struct CameraSpec {
    const char* id;
    const char* node;
    int width, height;
};
constexpr CameraSpec kCameras[] = {
    {"c1", "11", 704, 576}, {"c2", "11", 1920, 400}, {"c3", "11", 176, 144}, {"c9", "22", 176, 144},
};

// Signed in to the platform simulator as "alice", whose nodes "11" (three
// cameras) and "22" (one) play from relay simulators; a navigation stack on
// the window to push live views onto.
class LiveViewTest : public LiveFixture {
protected:
    void SetUp() override {
        LiveFixture::SetUp();
        sim::SimDataSet data;
        data.users.push_back({"alice", "5EBE2294ECD0E0F08EAB7690D2A6EE69", 1001, "im_alice", "impw", {}});
        data.nodes = {{"11", "Site", 1}, {"22", "Lonely", 1}};
        for (const auto& c : kCameras) {
            auto relay = std::make_unique<sim::RelayServer>(Stream(c.id, c.width, c.height));
            ASSERT_TRUE(relay->start());
            sim::SimCamera cam;
            cam.id = c.id;
            cam.name = std::string("Cam ") + c.id;
            cam.nodeId = c.node;
            cam.relayPort = relay->port();
            data.cameras.push_back(cam);
            relays[c.id] = std::move(relay);
        }
        ASSERT_NO_FATAL_FAILURE(sims.start(data));
        ASSERT_EQ(Login(), 0);

        nav = std::make_shared<BaseNavigationController>(std::make_shared<BaseViewController>());
        window->setRootViewController(nav);
        driver->pump();
    }
    void TearDown() override {
        // A screen still playing stops before its records go.
        if (live && live->isMonitoring) {
            live->stopPlayVideo(true);
            waitUntil([&] { return !live->isMonitoring; });
        }
        StopAnyPlay();
        live.reset();
        nav.reset();
        window->setRootViewController(nullptr);
        driver->pump();
        sims.stop();
        LiveFixture::TearDown();
    }
    // Signs in (which replaces the SDK's tree) and loads the cameras of every node.
    int Login() {
        int code = 999;
        auto record = std::make_unique<CVyrCallBackManager>(
            nullptr, CVyrCallBackManager::CodeSelector([&](int c) { code = c; }));
        SdkLogin("127.0.0.1", lookup.port(), "alice", "secret", record.get());
        if (!waitUntil([&] { return code != 999; })) return 999;
        if (code != 0) return code;
        VyrTreeNodeData* root = SdkGetRootNode();
        if (!root) return -100;
        std::vector<VyrTreeNodeData*> nodes;
        std::function<void(VyrTreeNodeData*)> walk = [&](VyrTreeNodeData* n) {
            if (n->m_pJiedian) nodes.push_back(n);
            for (auto* c : n->m_vecChildren) walk(c);
        };
        walk(root);
        for (auto* n : nodes)
            if (SdkGetNodeSxt(n) != 0) return -101;
        return 0;
    }
    static VyrTreeNodeData* Find(const std::string& cameraId, VyrTreeNodeData* n = nullptr) {
        if (!n) n = SdkGetRootNode();
        if (!n) return nullptr;
        if (n->m_pSxt && n->m_pSxt->m_strCameraId == cameraId) return n;
        for (auto* c : n->m_vecChildren)
            if (auto* f = Find(cameraId, c)) return f;
        return nullptr;
    }
    // Pushes the live view of a camera (null: a screen with no camera) and lets the push finish.
    void Open(const char* cameraId) {
        live = std::make_shared<MonitoringLandscapeController>();
        live->placeString = cameraId ? std::string("Cam ") + cameraId : "nothing";
        live->setDeviceNode(cameraId ? Find(cameraId) : nullptr);
        ASSERT_TRUE(nav->pushViewController(live, true));
        driver->advance(kit::ViewController::kTransitionDuration);
    }
    // Lets the delayed start run and waits for the first picture.
    bool Playing() {
        driver->advance(0.5);
        return waitUntil([&] { return live->monitorView->image() && live->monitorView->image()->pixelWidth() > 1; });
    }
    size_t Plays(const char* id) { return relays[id]->requests(1).size(); }
    // The text stands on `screen`'s picture (not in a hint that passes).
    bool PictureSays(const MonitoringPlayController& screen, const std::string& text) {
        const kit::View* picture = screen.topView.get();
        return picture && driver->find([&](kit::View& v) {
            return kit::TestDriver::textOf(v) == text && v.isDescendantOf(picture);
        }, true) != nullptr;
    }
    bool IsTop() { return nav->topViewController() == live; }
    std::string Shown() {
        auto image = live->monitorView->image();
        return image ? std::to_string(image->pixelWidth()) + "x" + std::to_string(image->pixelHeight()) : "none";
    }

    std::map<std::string, std::unique_ptr<sim::RelayServer>> relays;
    vyrtest::PlatformWorld sims;
    std::unique_ptr<sim::PlatformServer>& platform = sims.platform;
    sim::LookupServer& lookup = sims.lookup;
    std::shared_ptr<BaseNavigationController> nav;
    std::shared_ptr<MonitoringLandscapeController> live;
};

}  // namespace livetest
