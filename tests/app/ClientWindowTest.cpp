// The client in a desktop window on a private X server: while a camera plays,
// the window shows what the headless renderer paints, live picture included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "monitor/MonitoringLandscapeController.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/sdl/SdlWindow.h"
#include "tests/app/DemoWorld.h"
#include "tests/platform/kit/ui/VirtualDisplay.h"

namespace {

using ClientWindowTest = apptest::DemoWorldTest;

// Mean difference per channel, and the share of pixels off by more than 48 in any channel.
std::pair<double, double> Difference(const kit::Image& a, const kit::Image& b) {
    double sum = 0;
    long bad = 0, n = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            auto p = a.pixel(x, y), q = b.pixel(x, y);
            int d[3] = {std::abs(int(p.r) - int(q.r)), std::abs(int(p.g) - int(q.g)), std::abs(int(p.b) - int(q.b))};
            sum += d[0] + d[1] + d[2];
            bad += std::max({d[0], d[1], d[2]}) > 48;
            ++n;
        }
    return {sum / (3.0 * static_cast<double>(n)), static_cast<double>(bad) / static_cast<double>(n)};
}

TEST_F(ClientWindowTest, TheWindowShowsTheLivePicture) {
    if (kit::VirtualDisplay::program().empty()) GTEST_SKIP() << "Xvfb is not installed";
    kit::VirtualDisplay display;
    std::string error;
    ASSERT_TRUE(display.start(&error)) << error;

    app = ClientLaunch::launch();
    kit::SdlWindowOptions shown;
    shown.zoom = kit::Screen::main().scale();  // one desktop pixel per painted pixel
    std::unique_ptr<kit::SdlWindow> desktop = kit::SdlWindow::open(app->window(), shown, &error);
    ASSERT_TRUE(desktop) << error;

    ClientWalk::Options options;
    options.seconds = 0.5;
    ClientWalk walk(app, options);
    int compared = 0;
    walk.setOnPlaying([&](MonitoringLandscapeController& live) {
        // Painted and read back with no turn of the main loop in between: the
        // same picture in both.
        desktop->setNeedsRepaint();
        desktop->pump();
        auto shown = desktop->readPixels();
        auto headless = kit::Renderer::render(*app->window(), kit::Screen::main().scale());
        ASSERT_TRUE(shown && headless);
        ASSERT_EQ(shown->pixelWidth(), headless->pixelWidth());
        ASSERT_EQ(shown->pixelHeight(), headless->pixelHeight());
        auto [mean, badShare] = Difference(*shown, *headless);
        EXPECT_LE(mean, 1.5);
        EXPECT_LE(badShare, 0.005);
        // The picture is really there: its middle is not the dark background.
        kit::Rect r = live.monitorView->convertRect(live.monitorView->bounds(), nullptr);
        double scale = kit::Screen::main().scale();
        auto middle = shown->pixel(int((r.origin.x + r.size.width / 2) * scale), int((r.origin.y + r.size.height / 2) * scale));
        EXPECT_GT(int(middle.r) + int(middle.g) + int(middle.b), 60);
        ++compared;
    });
    ASSERT_EQ(walk.run(), 0) << walk.error();
    EXPECT_EQ(compared, 2);
    desktop.reset();
}

}  // namespace
