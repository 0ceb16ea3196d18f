// vyr-bench-window: the live view in the desktop window. A 1920x1080 25 fps
// H.264 camera from the relay simulator plays in the live view (landscape,
// with its bars and buttons over the picture) twice, for N seconds each:
// headless, then in the desktop window (SdlWindow at zoom 1.5 as the program
// opens it, shown by the real SdlWindow::pump). It prints:
//   - pictures shown in the window / pictures decoded;
//   - the main thread's cost per shown picture (the pump that showed it) beside
//     the floor measured in the same run: one upload of a picture into a
//     texture plus one scaled copy of it to the window, with nothing else;
//   - the latency from the relay's send to the picture shown (median, 99th
//     percentile), beside the headless latency to the picture on the main loop;
//   - the main thread's busy share while the window plays.
//
//   vyr-bench-window [--seconds N]    (per play, 10 s by default)
//
// SDL's video driver is "offscreen" unless SDL_VIDEODRIVER says otherwise (it
// needs no display). The relay runs in a process of its own. The SDK's console
// log goes to standard error; the figures to standard output.
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/base/BaseNavigationController.h"
#include "bench/BenchRelay.h"
#include "bench/BenchSupport.h"
#include "monitor/screens/MonitoringLandscapeController.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/ViewController.h"
#include "platform/kit/ui/Window.h"
#include "platform/kit/ui/sdl/SdlWindow.h"
#include "sim/relay/RelayWire.h"

namespace {

FILE* out = stdout;

// Measured from the key frame at 2 s on, once the play has settled.
constexpr uint32_t kFirstMeasured = 50;
constexpr double kZoom = 1.5;

double NowMs() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct PlayFigures {
    int decoded = 0;  // pictures of the measured frames that reached the live view
    int shown = 0;    // of those, shown in the window (headless: all)
    std::vector<double> latencyMs;
    std::vector<double> pumpMsPerShown;
    double mainBusyShare = 0;
    double lastPaintedArea = 0;
    int repaints = 0, uploads = 0;
    // Of the paints while the measured pictures were shown: those that showed a new data
    // figure, and the rest (which nothing asked for).
    int figurePaints = 0, otherPaints = 0;
    double fullRepaintMs = 0;  // a paint of the whole window, for comparison
    std::shared_ptr<kit::Image> lastPicture;
    kit::Rect pictureRect;  // in the desktop window's pixels
};

// Plays the relay's camera in a live view, in the desktop window when `windowed`.
bool Play(uint16_t port, int frames, bool windowed, PlayFigures& f) {
    kit::RunLoop& loop = kit::RunLoop::main();
    kit::Application::shared().reset();
    auto window = std::make_shared<kit::Window>(kit::Screen::main().bounds());
    window->setBackgroundColor(kit::Color::gray());
    auto root = std::make_shared<kit::ViewController>();
    auto nav = std::make_shared<BaseNavigationController>(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    std::unique_ptr<kit::SdlWindow> desktop;
    if (windowed) {
        kit::SdlWindowOptions options;
        options.title = "vyr-bench-window";
        options.zoom = kZoom;
        std::string error;
        desktop = kit::SdlWindow::open(window, options, &error);
        if (!desktop) {
            std::fprintf(stderr, "vyr-bench-window: no window (%s)\n", error.c_str());
            return false;
        }
    }

    VyrNetTreeSXT camera;
    camera.m_strCameraId = bench::BenchStream().cameraId;
    camera.m_strCameraName = bench::BenchStream().name;
    camera.m_strTranspondIP = "127.0.0.1";
    camera.m_nTranspondPort = port;
    camera.m_nActive = 1;
    camera.m_bExpiredFlag = true;
    VyrTreeNodeData node;
    node.m_pSxt = &camera;
    auto live = std::make_shared<MonitoringLandscapeController>();
    live->placeString = camera.m_strCameraName;
    live->setDeviceNode(&node);
    node.m_pSxt = nullptr;
    nav->pushViewController(live, false);

    // The live view's pictures, with the relay's send time of each.
    const uint32_t end = kFirstMeasured + uint32_t(frames);
    std::map<const kit::Image*, uint32_t> sentAt;
    bool done = false;
    double wall0 = 0, wall1 = 0, thread0 = 0, thread1 = 0;
    int repaints0 = 0;
    const kit::Image* lastShown = nullptr;
    auto record = std::make_shared<CVyrCallBackManager>(
        nullptr,
        CVyrCallBackManager::ParamSelector([&loop, weak = std::weak_ptr<MonitoringLandscapeController>(live)](
                                               std::shared_ptr<NSImageParam> param, int code) {
            loop.post([weak, param, code] {
                if (auto l = weak.lock()) l->showCallBackMsg(param, code);
            });
        }),
        CVyrCallBackManager::PictureSelector([&](const VyrPicture& picture) {
            const uint32_t now = sim::RelayWire::steadyMicros();
            const FrameHeader h = SdkGetFrameInfo();  // the picture's own: the decoder waits meanwhile
            live->showImageOnMainThread(picture);
            const uint32_t sequence = h.Word(4);
            if (done || sequence < kFirstMeasured) return;
            if (sequence >= end) {
                wall1 = NowMs();
                thread1 = bench::ClockMs(CLOCK_THREAD_CPUTIME_ID);
                if (desktop) f.repaints = desktop->repaintCount() - repaints0;
                done = true;
                return;
            }
            if (f.decoded == 0) {
                wall0 = NowMs();
                thread0 = bench::ClockMs(CLOCK_THREAD_CPUTIME_ID);
                if (desktop) repaints0 = desktop->repaintCount();
            }
            ++f.decoded;
            if (!windowed) {
                ++f.shown;
                f.latencyMs.push_back(double(uint32_t(now - h.Word(8))) / 1000.0);
            } else {
                sentAt[live->monitorView->image().get()] = h.Word(8);
            }
        }));
    // Taken over from the live view once it plays, as a screen coming back does.
    if (!loop.runUntil([&] { return live->isMonitoring; }, 10)) return false;
    SdkSetPlayCallback(record);

    int paintsSeen = desktop ? desktop->repaintCount() : 0;
    std::optional<std::string> figureSeen;
    if (desktop) {
        desktop->setOnPresent([&] {
            // Each paint is put down to what it showed: a new data figure, or nothing asked for.
            const int paints = desktop->repaintCount();
            const auto figure = live->sizeButton ? live->sizeButton->titleForState(kit::ControlState::Normal) : std::nullopt;
            if (f.decoded > 0 && !done && paints != paintsSeen) ++(figure != figureSeen ? f.figurePaints : f.otherPaints);
            paintsSeen = paints;
            figureSeen = figure;
            auto image = live->monitorView->image();
            if (!image || image.get() == lastShown) return;
            lastShown = image.get();
            auto it = sentAt.find(image.get());
            if (it == sentAt.end()) return;
            const uint32_t now = sim::RelayWire::steadyMicros();
            f.latencyMs.push_back(double(uint32_t(now - it->second)) / 1000.0);
            f.pumpMsPerShown.push_back(desktop->pumpElapsed() * 1000);
            ++f.shown;
            f.lastPicture = image;
            sentAt.erase(it);
        });
    }
    loop.runUntil([&] { return done; }, double(end) / bench::BenchStream().fps + 30);
    if (done && wall1 > wall0) f.mainBusyShare = (thread1 - thread0) / (wall1 - wall0);
    if (desktop) {
        // What every picture cost when each one painted the whole window.
        std::vector<double> full;
        for (int i = 0; i < 20; ++i) {
            desktop->setNeedsRepaint();
            const double t0 = NowMs();
            desktop->pump();
            full.push_back(NowMs() - t0);
        }
        f.fullRepaintMs = bench::Percentile(full, 0.5);
        f.uploads = desktop->pictureUpdateCount();
        f.lastPaintedArea = desktop->lastPaintedArea();
        const kit::Rect r = window->orientedFromWindow().apply(live->monitorView->convertRect(live->monitorView->bounds(), nullptr));
        f.pictureRect = kit::Rect(r.minX() * kZoom, r.minY() * kZoom, r.width() * kZoom, r.height() * kZoom);
    }

    bool stopped = false;
    CVyrCallBackManager stopRecord(nullptr, CVyrCallBackManager::StopSelector([&] { stopped = true; }));
    SdkStopPlayVideo(&stopRecord);
    loop.runUntil([&] { return stopped; }, 30);
    desktop.reset();
    nav->popViewController(false);
    window->setRootViewController(nullptr);
    loop.runFor(0.1);
    return done && stopped;
}

// The floor: per picture, one upload into a streaming texture of the picture's format and one
// scaled copy to the window, in a window of the same size on the same driver.
double FloorMs(const kit::Image& picture, const kit::Rect& dst, std::string& rendererName) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    const kit::Size points = kit::Screen::main().bounds().size;
    SDL_Window* w = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     int(points.height * kZoom), int(points.width * kZoom), SDL_WINDOW_SHOWN);
    SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, 0) : nullptr;
    if (w && !r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    double ms = -1;
    if (r) {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(r, &info);
        rendererName = info.name ? info.name : "?";
        const uint32_t format =
            picture.layout() == kit::PixelLayout::BGRX ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB24;
        SDL_Texture* t = SDL_CreateTexture(r, format, SDL_TEXTUREACCESS_STREAMING, picture.pixelWidth(), picture.pixelHeight());
        if (t) {
            const SDL_FRect to{float(dst.minX()), float(dst.minY()), float(dst.width()), float(dst.height())};
            const int n = 100;
            const double t0 = NowMs();
            for (int i = 0; i < n; ++i) {
                SDL_UpdateTexture(t, nullptr, picture.bytes(), int(picture.stride()));
                SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
                SDL_RenderClear(r);
                SDL_RenderCopyF(r, t, nullptr, &to);
                SDL_RenderPresent(r);
            }
            ms = (NowMs() - t0) / n;
            SDL_DestroyTexture(t);
        }
        SDL_DestroyRenderer(r);
    }
    if (w) SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = bench::ParseSeconds(
        argc, argv, "vyr-bench-window",
        "Plays a 1920x1080 25 fps camera in the live view, headless and then in the desktop window (SDL's offscreen\n"
        "driver unless SDL_VIDEODRIVER says otherwise), and prints pictures shown against decoded, the main thread's\n"
        "cost per shown picture beside one upload and one scaled copy, the latency to the shown picture and the\n"
        "paints of the view tree while the pictures play.");
    const int frames = seconds * bench::BenchStream().fps;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);

    // The relay before any thread exists here.
    bench::Child relay;
    uint16_t port = 0;
    if (!relay.start([](int in, int up) { return bench::RelayMain(in, up); }) ||
        read(relay.fromChild, &port, sizeof port) != sizeof port || port == 0) {
        std::fprintf(stderr, "vyr-bench-window: the relay did not start\n");
        relay.finish();
        return 2;
    }
    out = bench::FiguresToStdoutLogToStderr();

    kit::RunLoop::main().bindToCurrentThread();
    PlayFigures headless, shown;
    const bool ok = Play(port, frames, false, headless) && Play(port, frames, true, shown);
    std::string renderer;
    const double floor = ok && shown.lastPicture ? FloorMs(*shown.lastPicture, shown.pictureRect, renderer) : -1;
    relay.finish();
    kit::RunLoop::main().shutdown();
    if (!ok || floor < 0) {
        std::fprintf(stderr, "vyr-bench-window: the plays did not complete\n");
        return 3;
    }
    const double pumpMedian = bench::Percentile(shown.pumpMsPerShown, 0.5);
    std::fprintf(out, "Live view in the desktop window: 1920x1080 H.264 at 25 fps, frames %u to %u, zoom %.1f\n",
                 kFirstMeasured, kFirstMeasured + unsigned(frames) - 1, kZoom);
    std::fprintf(out, "  SDL video driver %s, renderer %s\n", std::getenv("SDL_VIDEODRIVER"), renderer.c_str());
    std::fprintf(out, "  pictures shown / decoded: %d / %d\n", shown.shown, shown.decoded);
    std::fprintf(out, "  main thread per shown picture (the pump that showed it): median %.2f ms, 90th percentile %.2f ms\n",
                 pumpMedian, bench::Percentile(shown.pumpMsPerShown, 0.9));
    std::fprintf(out, "  floor, upload + one scaled copy + present of the picture: %.2f ms (ratio %.2f)\n", floor,
                 pumpMedian / floor);
    std::fprintf(out, "  latency relay send -> shown in the window: median %.1f ms, 99th percentile %.1f ms\n",
                 bench::Percentile(shown.latencyMs, 0.5), bench::Percentile(shown.latencyMs, 0.99));
    std::fprintf(out, "  latency relay send -> picture on the main loop, headless: median %.1f ms, 99th percentile %.1f ms\n",
                 bench::Percentile(headless.latencyMs, 0.5), bench::Percentile(headless.latencyMs, 0.99));
    std::fprintf(out, "  main thread busy while the window plays: %.0f%% (headless %.0f%%)\n", shown.mainBusyShare * 100,
                 headless.mainBusyShare * 100);
    std::fprintf(out, "  window paints of the tree while measured: %d (%d showed a new data figure, %d nothing asked for), "
                      "picture uploads without painting: %d\n",
                 shown.repaints, shown.figurePaints, shown.otherPaints, shown.uploads);
    std::fprintf(out, "  for comparison, a paint of the whole window with its picture: median %.2f ms\n",
                 shown.fullRepaintMs);
    bench::Result(out, "window: main thread per shown picture", pumpMedian, floor, "ms", "near the floor");
    bench::Result(out, "window: tree paints per picture shown, for a new data figure",
                  shown.shown ? double(shown.figurePaints) / shown.shown : 0, 0, "", "only when the figure changes");
    bench::Result(out, "window: tree paints per picture shown, unasked",
                  shown.shown ? double(shown.otherPaints) / shown.shown : 0, 0, "", "none");
    std::fflush(out);
    if (shown.otherPaints > 0) {
        std::fprintf(stderr, "vyr-bench-window: goal missed: %d paints of the tree nothing asked for\n", shown.otherPaints);
        return 4;
    }
    return 0;
}
