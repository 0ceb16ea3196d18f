// The client in a desktop window on a private X server: the window turns to
// landscape for the live view and back, shows upright what the headless
// renderer paints (live picture included), and a click on a control of the
// turned screen reaches that control.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "monitor/screens/MonitoringLandscapeController.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/sdl/SdlWindow.h"
#include "tests/app/launch/DemoWorld.h"
#include "tests/support/VirtualDisplay.h"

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

// The window stands as `orientation` at `zoom` desktop pixels per point, and shows (painted and
// read back with no turn of the main loop in between) what the headless renderer paints, upright
// as a person holding the phone sees it. Returns what it showed.
std::shared_ptr<kit::Image> ExpectShownAsHeadless(kit::SdlWindow& desktop, kit::Window& window,
                                                  kit::InterfaceOrientation orientation, double zoom) {
    desktop.pump();
    const kit::Size seen = window.orientedBounds().size;
    EXPECT_EQ(desktop.orientation(), orientation);
    EXPECT_EQ(desktop.pixelWidth(), int(seen.width * zoom));
    EXPECT_EQ(desktop.pixelHeight(), int(seen.height * zoom));
    desktop.setNeedsRepaint();
    desktop.pump();
    auto shown = desktop.readPixels();
    auto headless = kit::Renderer::renderAsShown(window, zoom);
    EXPECT_TRUE(shown && headless);
    if (!shown || !headless) return nullptr;
    EXPECT_EQ(shown->pixelWidth(), headless->pixelWidth());
    EXPECT_EQ(shown->pixelHeight(), headless->pixelHeight());
    if (shown->pixelWidth() != headless->pixelWidth() || shown->pixelHeight() != headless->pixelHeight()) return nullptr;
    auto [mean, badShare] = Difference(*shown, *headless);
    EXPECT_LE(mean, 1.5);
    EXPECT_LE(badShare, 0.005);
    return shown;
}

// A left click at a point of the kit window, pushed as the desktop sends it: at the desktop
// pixel the turned window shows that point at.
void ClickAt(kit::SdlWindow& desktop, kit::Window& window, kit::Point p, double zoom) {
    const kit::Point seen = window.orientedFromWindow().apply(p);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = desktop.windowID();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = int(std::lround(seen.x * zoom));
        e.button.y = int(std::lround(seen.y * zoom));
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    desktop.pump();
}

TEST_F(ClientWindowTest, TheWindowTurnsForTheLiveViewAndShowsItUpright) {
    if (kit::VirtualDisplay::program().empty()) GTEST_SKIP() << "Xvfb is not installed";
    kit::VirtualDisplay display;
    std::string error;
    ASSERT_TRUE(display.start(&error)) << error;

    app = ClientLaunch::launch();
    kit::SdlWindowOptions shown;
    const double zoom = kit::Screen::main().scale();  // one desktop pixel per painted pixel
    shown.zoom = zoom;
    // The client's logo is the window's icon.
    shown.icon = ClientLaunch::windowIcon();
    ASSERT_TRUE(shown.icon && !shown.icon->isPlaceholder());
    EXPECT_EQ(shown.icon->pixelWidth(), 172);
    EXPECT_EQ(shown.icon->pixelHeight(), 214);
    std::unique_ptr<kit::SdlWindow> desktop = kit::SdlWindow::open(app->window(), shown, &error);
    ASSERT_TRUE(desktop) << error;
    const kit::Size screen = kit::Screen::main().bounds().size;
    EXPECT_EQ(desktop->orientation(), kit::InterfaceOrientation::Portrait);
    EXPECT_EQ(desktop->pixelWidth(), int(screen.width * zoom));

    ClientWalk::Options options;
    options.seconds = 0.5;
    options.everyScreen = false;  // the roads turn the window; the screens off them do not
    ClientWalk walk(app, options);
    int compared = 0;
    walk.setOnPlaying([&](MonitoringLandscapeController& live) {
        // Turned: wide, the screen's sides swapped.
        auto shownPixels =
            ExpectShownAsHeadless(*desktop, *app->window(), kit::InterfaceOrientation::LandscapeRight, zoom);
        ASSERT_TRUE(shownPixels);
        // The picture is really there: its middle is not the dark background.
        const kit::Rect r = app->window()->orientedFromWindow().apply(
            live.monitorView->convertRect(live.monitorView->bounds(), nullptr));
        auto middle = shownPixels->pixel(int(r.midX() * zoom), int(r.midY() * zoom));
        EXPECT_GT(int(middle.r) + int(middle.g) + int(middle.b), 60);

        if (compared == 0) {
            // A click on a control of the turned screen reaches that control, and a second
            // one puts it back.
            ASSERT_TRUE(live.voiceButton && !live.voiceButton->isHidden());
            const kit::Rect button = live.voiceButton->convertRect(live.voiceButton->bounds(), nullptr);
            const bool before = live.voiceButton->isSelected();
            ClickAt(*desktop, *app->window(), button.center(), zoom);
            EXPECT_NE(live.voiceButton->isSelected(), before);
            ClickAt(*desktop, *app->window(), button.center(), zoom);
            EXPECT_EQ(live.voiceButton->isSelected(), before);
        }
        ++compared;
    });
    ASSERT_EQ(walk.run(), 0) << walk.error();
    EXPECT_EQ(compared, 2);

    // Back at the device tree: upright again.
    EXPECT_TRUE(ExpectShownAsHeadless(*desktop, *app->window(), kit::InterfaceOrientation::Portrait, zoom));
    desktop.reset();
}

}  // namespace
