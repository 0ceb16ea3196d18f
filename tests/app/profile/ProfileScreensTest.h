#pragma once
// The profile tab on a headless window, signed in to the platform simulator:
// the device-tree tab and the profile tab in a tab bar, as the application
// has them, the log-in form the device-tree tab presents taken away. The
// screens' tests drive it through the window (taps, drags, typing); the main
// loop runs on a virtual clock while the simulator answers in real time.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/base/AppDelegate.h"
#include "app/base/BaseNavigationController.h"
#include "app/core/MyCache.h"
#include "app/core/Preference.h"
#include "app/profile/ProfileViewController.h"
#include "monitor/screens/MonitorIndexController.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/DesktopServices.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/TabBarController.h"
#include "tests/support/platform/SimTestData.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/im/ImWorld.h"
#include "tests/support/platform/PlatformWorld.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace apptest {

class ProfileScreensTest : public kit::UiTest {
protected:
    static constexpr const char* kImUser = "im_alice";

    void SetUp() override {
        kit::UiTest::SetUp();
        sims.start(SdkTestData());
        chooser = std::make_shared<kit::ScriptedFileChooser>();
        kit::ImagePickerController::setFileChooser(chooser);
    }
    void TearDown() override {
        kit::ImagePickerController::setFileChooser(nullptr);
        if (window) window->setRootViewController(nullptr);
        app.reset();
        profile.reset();
        monitor.reset();
        tabs.reset();
        sims.stop();
        kit::Application::shared().reset();
        Preference::defaultPreference()->loadPreferences();
        kit::UserDefaults::resetStandardUserDefaults();
        MyCache::setMyCacheFolderName("0");
        kit::AppHome::setPath("");
        kit::UiTest::TearDown();
    }

    // Signs in to the platform as alice, in `homeFolder` with an empty cache,
    // and shows the profile tab on a screen of that profile.
    void Start(const kit::ScreenProfile& screen, const TempFolder& homeFolder) {
        useFreshHome(homeFolder);
        MyCache::setMyCacheFolderName("0");  // a cache of this home's own
        Preference::defaultPreference()->setRecentOrCurrentUserForMessaging(kImUser);
        if (!CVyrPlayManagerLogined()) SignIn();
        if (window) window->setRootViewController(nullptr);
        kit::Screen::main().setProfile(screen);
        window = std::make_shared<kit::Window>();
        window->setBackgroundColor(kit::Color::white());
        window->makeKeyAndVisible();
        driver = std::make_unique<kit::TestDriver>(window);

        app = std::make_shared<AppDelegate>();
        app->setWindow(window);
        kit::Application::shared().setDelegate(app);
        monitor = std::make_shared<MonitorIndexController>();
        app->setMonitorController(monitor);
        profile = std::make_shared<ProfileViewController>();
        app->setProfileController(profile);
        tabs = std::make_shared<kit::TabBarController>();
        tabs->setViewControllers({std::make_shared<BaseNavigationController>(monitor),
                                  std::make_shared<BaseNavigationController>(profile)});
        app->setTabBarController(tabs);
        window->setRootViewController(tabs);
        Settle();
        // The device-tree tab puts up its log-in form: this road starts signed in.
        monitor->dismissViewController(false);
        Settle();
        app->setLoginController(nullptr);
        ASSERT_TRUE(driver->tapTab(1));
        Settle();
        ASSERT_TRUE(waitUntil([&] { return profile->nicknameLabel()->text() == "爱丽丝"; })) << "the banner is filled";
    }
    static bool CVyrPlayManagerLogined() { return CVyrPlayManager::GetInstance()->IsLogined(); }
    void SignIn() {
        int code = 999;
        CVyrCallBackManager record(this, CVyrCallBackManager::CodeSelector([&](int c) { code = c; }));
        SdkLogin("127.0.0.1", sims.lookup.port(), "alice", "secret", &record);
        ASSERT_TRUE(waitUntil([&] { return code != 999; }));
        ASSERT_EQ(code, 0);
    }

    void Settle(double seconds = 1.0) { kit::RunLoop::main().advance(seconds); }
    // A hint or progress text shows.
    bool Shows(const std::string& text) const {
        for (auto& o : driver->overlays())
            if (o->labelText() == text) return true;
        return false;
    }

    TempFolder home;
    vyrtest::PlatformWorld sims;
    std::shared_ptr<kit::ScriptedFileChooser> chooser;
    std::shared_ptr<AppDelegate> app;
    std::shared_ptr<MonitorIndexController> monitor;
    std::shared_ptr<ProfileViewController> profile;
    std::shared_ptr<kit::TabBarController> tabs;
};

}  // namespace apptest
