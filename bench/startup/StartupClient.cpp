// vyr-bench-startup-client: what vyr-client --window does up to its first
// painted frame (the launch, the first screen's appearance, the desktop window
// at zoom 1.5 and its first paint shown), then prints the monotonic clock and
// its CPU milliseconds at that moment and leaves. Run by vyr-bench-startup.
//
//   vyr-bench-startup-client --home DIR
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/launch/ClientLaunch.h"
#include "bench/startup/StartupClock.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/sdl/SdlWindow.h"

int main(int argc, char** argv) {
    if (!kit::AppHome::useArguments(argc, argv) || argc != 1) {
        std::fprintf(stderr, "usage: vyr-bench-startup-client --home DIR\n");
        return 2;
    }
    im::Client::Options messaging = im::Client::environmentOptions();
    messaging.home = std::filesystem::path(kit::AppHome::path()) / "im";
    im::Client::configureShared(messaging);
    kit::RunLoop::main().bindToCurrentThread();
    auto app = ClientLaunch::launch();
    kit::RunLoop::main().runOnce(0);
    std::string error;
    kit::SdlWindowOptions options;
    options.title = "vyr-client";
    options.zoom = 1.5;
    auto desktop = kit::SdlWindow::open(app->window(), options, &error);
    if (!desktop) {
        std::fprintf(stderr, "vyr-bench-startup-client: no window (%s)\n", error.c_str());
        return 3;
    }
    double shownAt = 0, cpu = 0;
    desktop->setOnPresent([&] {
        if (shownAt > 0) return;
        shownAt = startup::MonotonicMs();
        cpu = startup::CpuMs();
        kit::RunLoop::main().quit();
    });
    kit::RunLoop::main().runUntil([&] { return shownAt > 0; }, 30);
    if (shownAt <= 0) return 4;
    std::printf("%.3f %.3f\n", shownAt, cpu);
    std::fflush(stdout);
    // What comes after the first frame is not measured.
    _exit(0);
}
