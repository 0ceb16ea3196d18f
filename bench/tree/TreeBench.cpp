// The device tree at size: 1,000 cameras in 50 organisational nodes on the
// platform simulator over loopback, listed by the device-tree screen in a
// headless 320x568 window at scale 2 (the gallery's pictures).
//
//   vyr-bench-tree [--cameras N] [--runs R]
//
// Each step beside its floor, measured in the same run:
//   - sign-in to the painted tree: the SDK's sign-in, the screen's rows built
//     from its tree (the camera list of each node fetched) and the first
//     paint; floor, the same exchanges through the SDK with no screen;
//   - a repaint of the tree (the window rendered to a picture); floor, the
//     same visible texts drawn with raw Cairo and Pango into a surface of the
//     same size over a plain fill, and a second floor that also composites
//     the pictures the image views show;
//   - a scroll step (one screen of rows further) painted; same floor.
// Figures are medians of R runs in milliseconds.
#include <cairo.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/Internal/VyrTreeNodeData.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/AppDelegate.h"
#include "app/BaseNavigationController.h"
#include "app/Preference.h"
#include "bench/BenchSupport.h"
#include "monitor/MonitorIndexController.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/net/Reachability.h"
#include "platform/kit/runtime/Clock.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/UserDefaults.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/Window.h"
#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;
using bench::msSince;

namespace {

constexpr double kScale = 2;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "vyr-bench-tree: %s\n", why.c_str());
    std::exit(1);
}

sim::SimDataSet TreeData(int cameras) {
    sim::SimDataSet d;
    d.users.push_back({"alice", "5EBE2294ECD0E0F08EAB7690D2A6EE69", 1001, "im_alice", "impw", {}});
    const int nodes = std::max(1, cameras / 20);
    for (int n = 0; n < nodes; ++n)
        d.nodes.push_back({"n" + std::to_string(n), (n % 2 ? "Site " : "分部 ") + std::to_string(n), 1});
    for (int i = 0; i < cameras; ++i) {
        sim::SimCamera c;
        c.id = "c" + std::to_string(i);
        c.name = (i % 3 ? "Camera " : "摄像机 ") + std::to_string(i);
        c.nodeId = "n" + std::to_string(i % nodes);
        c.relayPort = 9000;
        c.active = i % 7 ? 1 : 0;
        c.expired = i % 11 ? 1 : 0;
        d.cameras.push_back(std::move(c));
    }
    return d;
}

// What a label shows, where, in window points.
struct Text {
    std::string text;
    kit::Font font;
    kit::Rect rect;
};

// What an image view shows, where, in window points.
struct Picture {
    std::shared_ptr<kit::Image> image;
    kit::Rect rect;
};

void collect(kit::View& v, std::vector<Text>& texts, std::vector<Picture>& pictures) {
    if (v.isHidden() || v.alpha() < 0.01) return;
    if (auto* label = dynamic_cast<kit::Label*>(&v); label && !label->text().empty())
        texts.push_back({label->text(), label->font(), label->convertRect(label->bounds(), nullptr)});
    if (auto* view = dynamic_cast<kit::ImageView*>(&v); view && view->displayedImage())
        pictures.push_back({view->displayedImage(), view->convertRect(view->bounds(), nullptr)});
    for (const auto& sub : v.subviews()) collect(*sub, texts, pictures);
}

// The floor: the texts drawn with Pango straight into a Cairo surface, over a plain fill, and,
// when given, the pictures composited where the image views show them (unscaled where they fit).
double rawPaintMs(const std::vector<Text>& texts, const std::vector<Picture>& pictures, kit::Size size) {
    const int w = int(size.width * kScale), h = int(size.height * kScale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    PangoFontMap* map = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);
    PangoContext* ctx = pango_font_map_create_context(map);
    std::vector<double> times;
    for (int run = 0; run < 21; ++run) {
        const auto t = Clock::now();
        cairo_identity_matrix(cr);
        cairo_scale(cr, kScale, kScale);
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
        cairo_paint(cr);
        for (const Picture& p : pictures) {
            cairo_surface_t* source = kit::cairoSurfaceOf(*p.image);
            if (!source) continue;
            cairo_save(cr);
            cairo_rectangle(cr, p.rect.minX(), p.rect.minY(), p.rect.width(), p.rect.height());
            cairo_clip(cr);
            cairo_translate(cr, p.rect.minX(), p.rect.minY());
            cairo_scale(cr, p.rect.width() / p.image->pixelWidth(), p.rect.height() / p.image->pixelHeight());
            cairo_set_source_surface(cr, source, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        for (const Text& t : texts) {
            PangoLayout* layout = pango_layout_new(ctx);
            PangoFontDescription* d = pango_font_description_new();
            pango_font_description_set_family(d, kit::Font::kFamily);
            pango_font_description_set_absolute_size(d, t.font.pointSize() * PANGO_SCALE);
            pango_layout_set_font_description(layout, d);
            pango_font_description_free(d);
            pango_layout_set_width(layout, int(t.rect.width() * PANGO_SCALE));
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            pango_layout_set_text(layout, t.text.data(), int(t.text.size()));
            cairo_move_to(cr, t.rect.minX(), t.rect.minY());
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
        }
        cairo_surface_flush(surface);
        times.push_back(msSince(t));
    }
    g_object_unref(ctx);
    g_object_unref(map);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    int cameras = 1000, runs = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cameras" && i + 1 < argc) cameras = std::atoi(argv[++i]);
        else if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
        else fail("usage: vyr-bench-tree [--cameras N] [--runs R]");
    }
    if (cameras < 1 || runs < 1) fail("usage: vyr-bench-tree [--cameras N] [--runs R]");
    FILE* out = bench::FiguresToStdoutLogToStderr();

    kit::RunLoop::main().bindToCurrentThread();
    auto clock = std::make_shared<kit::VirtualClock>();
    kit::RunLoop::main().setClock(clock);
    const fs::path home = fs::temp_directory_path() / ("vyr-bench-tree-" + std::to_string(::getpid()));
    fs::create_directories(home);
    kit::AppHome::setPath(home.string());
    kit::UserDefaults::resetStandardUserDefaults();
    auto preference = Preference::defaultPreference();
    preference->loadPreferences();
    preference->setAutoLogin(false);
    preference->setRecentOrCurrentUser("");

    sim::PlatformServer platform(TreeData(cameras));
    sim::LookupServer lookup;
    if (!platform.start() || !lookup.start()) fail("the simulators cannot listen");
    lookup.setPlatform("127.0.0.1", platform.port());
    kit::Reachability::setOverride(true);

    kit::Application::shared().reset();
    kit::Screen::main().setProfile(kit::ScreenProfile::points320x568());
    auto window = std::make_shared<kit::Window>();
    window->setBackgroundColor(kit::Color::white());
    window->makeKeyAndVisible();
    auto delegate = std::make_shared<AppDelegate>();
    delegate->setWindow(window);
    kit::Application::shared().setDelegate(delegate);
    auto monitor = std::make_shared<MonitorIndexController>();
    delegate->setMonitorController(monitor);
    window->setRootViewController(std::make_shared<BaseNavigationController>(monitor));
    kit::RunLoop::main().advance(1.0);
    if (monitor->presentedViewController()) monitor->dismissViewController(false);
    kit::RunLoop::main().advance(1.0);

    auto signInSdk = [&] {
        int code = 999;
        CVyrCallBackManager record(nullptr, CVyrCallBackManager::CodeSelector([&](int c) { code = c; }));
        SdkLogin("127.0.0.1", lookup.port(), "alice", "secret", &record);
        if (!kit::RunLoop::main().runUntil([&] { return code != 999; }, 30) || code != 0) fail("the sign-in failed");
    };
    std::vector<double> signIn, sdkOnly, built, repaint, scrollStep, firstPaint;
    size_t rows = 0;
    for (int run = 0; run < runs; ++run) {
        // The floor: the SDK's sign-in and its camera lists of every node, no screen.
        auto t = Clock::now();
        signInSdk();
        if (VyrTreeNodeData* root = SdkGetRootNode())
            for (VyrTreeNodeData* child : root->m_vecChildren) SdkGetNodeSxt(child);
        sdkOnly.push_back(msSince(t));

        // Sign-in to the painted tree: the same exchanges, the rows built, the first paint.
        t = Clock::now();
        signInSdk();
        const auto b = Clock::now();
        monitor->loadData();
        monitor->tableView()->layoutIfNeeded();
        built.push_back(msSince(b));
        const auto p = Clock::now();
        if (!kit::Renderer::render(*window, kScale)) fail("no picture");
        firstPaint.push_back(msSince(p));
        signIn.push_back(msSince(t));
        rows = monitor->nodesArray().size();
        if (rows < size_t(cameras)) fail("the tree has " + std::to_string(rows) + " rows");

        // Repaints of the same screen.
        for (int i = 0; i < 5; ++i) {
            const auto r = Clock::now();
            kit::Renderer::render(*window, kScale);
            repaint.push_back(msSince(r));
        }
        // A screen of rows further, painted.
        auto table = monitor->tableView();
        for (int i = 0; i < 5; ++i) {
            kit::Point o = table->contentOffset();
            o.y += table->bounds().height();
            const auto s = Clock::now();
            table->setContentOffset(o);
            kit::Renderer::render(*window, kScale);
            scrollStep.push_back(msSince(s));
        }
        table->setContentOffset({0, 44});
    }

    std::vector<Text> texts;
    std::vector<Picture> pictures;
    window->layoutIfNeeded();
    collect(*window, texts, pictures);
    const double floorPaint = rawPaintMs(texts, {}, window->bounds().size);
    const double floorWithPictures = rawPaintMs(texts, pictures, window->bounds().size);
    const double sdk = median(sdkOnly), total = median(signIn), paint = median(repaint), scroll = median(scrollStep);

    std::fprintf(out, "vyr-bench-tree: %d cameras in %d nodes (%zu rows), window 320x568 at scale %.0f; median of %d runs (ms)\n",
                 cameras, std::max(1, cameras / 20), rows, kScale, runs);
    std::fprintf(out, "  %-44s %9s %9s %7s\n", "", "figure", "floor", "ratio");
    std::fprintf(out, "  %-44s %9.2f %9.2f %7.2f\n", "sign-in to the painted tree", total, sdk, total / sdk);
    std::fprintf(out, "  %-44s %9.2f\n", "  of which rows built (with the camera lists)", median(built));
    std::fprintf(out, "  %-44s %9.2f\n", "  of which the first paint", median(firstPaint));
    std::fprintf(out, "  %-44s %9.2f %9.2f %7.2f\n", "repaint of the tree", paint, floorPaint, paint / floorPaint);
    std::fprintf(out, "  %-44s %9.2f %9.2f %7.2f\n", "  beside texts and pictures", paint, floorWithPictures,
                 paint / floorWithPictures);
    std::fprintf(out, "  %-44s %9.2f %9.2f %7.2f\n", "scroll one screen, painted", scroll, floorPaint, scroll / floorPaint);
    std::fprintf(out, "  (floor: the %zu visible texts drawn with raw Cairo + Pango over a fill, then with the %zu pictures of\n"
                      "  the image views composited too; sign-in's floor: the SDK's sign-in and camera lists)\n",
                 texts.size(), pictures.size());
    bench::Result(out, "tree: sign-in to the painted tree", total, sdk, "ms", "under a frame beyond the floor");
    bench::Result(out, "tree: first paint of the built tree", median(firstPaint), 0, "ms", "far under 16.7 ms");
    bench::Result(out, "tree: repaint", paint, floorPaint, "ms", "within 4x");
    bench::Result(out, "tree: repaint, floor with the pictures", paint, floorWithPictures, "ms", "within 4x");
    bench::Result(out, "tree: scroll a screen, painted", scroll, floorPaint, "ms", "far under 16.7 ms");
    std::fflush(out);

    window->setRootViewController(nullptr);
    monitor.reset();
    delegate.reset();
    kit::Application::shared().reset();
    SdkLoginOff();
    kit::Reachability::setOverride(std::nullopt);
    lookup.stop();
    platform.stop();
    PlatformClient::Instance().Close();
    kit::AppHome::setPath("");
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
