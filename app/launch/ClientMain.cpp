// vyr-client: the application. It shows the device-tree tab in its navigation
// controller in the window, with the log-in screens it presents.
//
//   vyr-client [--home DIR] [--window] [--walk] [--out DIR] [--user U] [--password P] [--seconds N]
//              [--chat USER]
//
// --window opens a desktop window when a display answers; otherwise (or with
// --walk) it runs headless and walks the main road (ClientWalk), printing each
// step and writing screenshots to the --out folder (default "out"). --chat
// opens a one-to-one chat with that messaging user as soon as the user has
// signed in (the walk chats with it after the main road; by default with the
// demo's scripted friend). The
// look-up and messaging services come from VYR_LOOKUP_HOST/PORT and
// VYR_IM_HOST/PORT, the store's version look-up from VYR_STORE_HOST/PORT.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/launch/ClientLaunch.h"
#include "app/launch/ClientWalk.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/Keychain.h"
#include "platform/kit/storage/PhotoAlbum.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/DesktopServices.h"
#include "platform/kit/ui/sdl/DesktopNotifier.h"
#include "platform/kit/ui/sdl/SdlAudio.h"
#include "platform/kit/ui/sdl/SdlSound.h"
#include "platform/kit/ui/sdl/SdlWindow.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: vyr-client [--home DIR] [--window] [--walk] [--out DIR] [--user U] [--password P] "
                 "[--seconds N] [--chat USER]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (!kit::AppHome::useArguments(argc, argv)) return usage();
    // The messaging library keeps its folder inside the application home, so
    // --home moves the chat history with everything else.
    im::Client::Options messaging = im::Client::environmentOptions();
    messaging.home = std::filesystem::path(kit::AppHome::path()) / "im";
    im::Client::configureShared(messaging);
    ClientWalk::Options walkOptions;
    walkOptions.shotsFolder = "out";
    bool window = false, walk = false;
    std::string chatWith;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) std::exit(usage());
            return argv[++i];
        };
        if (a == "--window")
            window = true;
        else if (a == "--walk")
            walk = true;
        else if (a == "--out")
            walkOptions.shotsFolder = value();
        else if (a == "--user")
            walkOptions.user = value();
        else if (a == "--password")
            walkOptions.password = value();
        else if (a == "--seconds")
            walkOptions.seconds = std::atof(value().c_str());
        else if (a == "--chat")
            chatWith = value();
        else
            return usage();
    }

    kit::RunLoop::main().bindToCurrentThread();
    // On the desktop the password goes to the desktop's secret service when one answers (the automatic
    // log-in reads it during the launch).
    if (window && !walk) kit::Keychain::setSecretServiceEnabled(true);
    auto app = ClientLaunch::launch();
    // What the launch queued (the first screen's appearance) runs before the window opens.
    kit::RunLoop::main().runOnce(0);

    int status = 0;
    std::unique_ptr<kit::SdlWindow> desktop;
    if (window && !walk) {
        std::string error;
        kit::SdlWindowOptions options;
        options.title = "vyr-client";
        options.zoom = 1.5;
        options.icon = ClientLaunch::windowIcon();
        desktop = kit::SdlWindow::open(app->window(), options, &error);
        if (!desktop) std::fprintf(stderr, "vyr-client: no window (%s); walking headless instead\n", error.c_str());
    }
    if (desktop) {
        // Snapshots go where the desktop keeps pictures; headless they stay in the home.
        kit::PhotoAlbum::setFolder(kit::desktopPicturesFolder());
        if (!chatWith.empty()) {
            // Once signed in (by hand or automatically), straight into the chat, once.
            auto opened = std::make_shared<bool>(false);
            kit::NotificationCenter::defaultCenter().addObserver(
                "loginStateChange", [app, chatWith, opened](const kit::Notification& n) {
                    if (*opened || !n.object.asBool()) return;
                    *opened = true;
                    kit::RunLoop::main().post([app, chatWith] { ClientWalk::openChat(*app, chatWith); });
                });
        }
        // The desktop shows the application's notices, and its icon badge in the title.
        kit::DesktopNotifier notifier("vyr-client");
        auto& application = kit::Application::shared();
        application.setNotificationPresenter(
            [&notifier](const kit::LocalNotification& n) { notifier.show("vyr-client", n.alertBody); });
        kit::SdlWindow* shown = desktop.get();
        application.setBadgeObserver([shown](long badge) {
            shown->setTitle(badge > 0 ? "vyr-client (" + std::to_string(badge) + ")" : std::string("vyr-client"));
        });
        // The new-message tone through the default output device, when there is one.
        kit::SdlSound sound;
        std::string soundError;
        if (sound.open(&soundError)) im::Client::setSoundDevice([&sound] { sound.playNewMessageTone(); });
        else std::fprintf(stderr, "vyr-client: no sound device (%s); the new-message tone is not played\n", soundError.c_str());
        // Voice messages and videos: the default microphone and loudspeaker, when there are some.
        auto microphone = std::make_shared<kit::SdlAudioCapture>();
        auto speaker = std::make_shared<kit::SdlAudioPlayback>();
        std::string captureError, playbackError;
        const bool canCapture = microphone->available(&captureError);
        const bool canPlay = speaker->open(&playbackError);
        if (!canCapture) std::fprintf(stderr, "vyr-client: no microphone (%s); voice messages record silence\n", captureError.c_str());
        if (!canPlay) std::fprintf(stderr, "vyr-client: no loudspeaker (%s); voice and video sound is not heard\n", playbackError.c_str());
        kit::AudioDevices::install(canCapture ? microphone : nullptr, canPlay ? speaker : nullptr);
        kit::RunLoop::main().run();
        kit::AudioDevices::install(nullptr, nullptr);
        im::Client::setSoundDevice(nullptr);
        application.setNotificationPresenter(nullptr);
        application.setBadgeObserver(nullptr);
        desktop.reset();
    } else {
        std::printf("vyr-client: walking the main road headless\n");
        if (!chatWith.empty()) walkOptions.chatWith = chatWith;
        ClientWalk walker(app, walkOptions);
        status = walker.run();
        if (status != 0) std::fprintf(stderr, "vyr-client: %s\n", walker.error().c_str());
    }
    ClientLaunch::shutdown(*app);
    kit::RunLoop::main().shutdown();
    return status;
}
