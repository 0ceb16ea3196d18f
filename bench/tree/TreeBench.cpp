// The device tree at size: 1,000 cameras in 50 organisational nodes on the
// platform simulator over loopback, listed by the device-tree screen in a
// headless 320x568 window at scale 2 (the gallery's pictures).
//
//   vyr-bench-tree [--cameras N] [--large M] [--runs R]
//
// Each step beside its floor, measured in the same run:
//   - sign-in to the painted tree: the SDK's sign-in, the screen's rows built
//     from its tree (the camera list of each node fetched) and the first
//     paint; floor, the same exchanges (look-up, log-in, node list, a camera
//     list per node) written straight on the wire to the same simulators,
//     which answer at once; also printed, the SDK's exchanges with no screen;
//   - the same sign-in with M cameras (5,000 by default; 0 leaves it out), at
//     most 3 runs;
//   - a repaint of the tree (the window rendered to a picture); floor, the
//     same visible texts drawn with raw Cairo and Pango into a surface of the
//     same size over a plain fill, and a second floor that also composites
//     the pictures the image views show;
//   - a scroll step (one screen of rows further) painted; same floor.
// Figures are medians of R runs in milliseconds.
#include <arpa/inet.h>
#include <cairo.h>
#include <netinet/in.h>
#include <pango/pangocairo.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/Internal/VyrTreeNodeData.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/base/AppDelegate.h"
#include "app/base/BaseNavigationController.h"
#include "app/core/Preference.h"
#include "bench/BenchSupport.h"
#include "monitor/screens/MonitorIndexController.h"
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
#include "sim/common/SimSocket.h"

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

// A blocking connection to a loopback port, or -1.
int connectLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) sim::closeFd(fd);
    return fd;
}

// One platform exchange written straight on the wire: [u32 LE length][0][JSON][0] out, the whole reply frame in.
bool rawExchange(int fd, const std::string& json) {
    const uint32_t l = uint32_t(json.size() + 2);
    std::string frame{char(l), char(l >> 8), char(l >> 16), char(l >> 24), '\0'};
    frame += json;
    frame += '\0';
    unsigned char header[4];
    if (!sim::writeAll(fd, frame) || !sim::readExactly(fd, header, 4, 10000)) return false;
    const uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24;
    std::string reply(length, '\0');
    return length >= 2 && sim::readExactly(fd, reply.data(), length, 10000) &&
           reply.find("\"status\":1") != std::string::npos;
}

// The floor of a sign-in: the exchanges the SDK makes (the look-up over HTTP, the log-in, the node list and each
// node's camera list), each written and read straight on the wire, with nothing else around them.
double rawSignInMs(uint16_t lookupPort, uint16_t platformPort, int nodes) {
    const auto t = Clock::now();
    int http = connectLoopback(lookupPort);
    if (http < 0 || !sim::writeAll(http, std::string("GET /MasterController/LogicalServices_alice HTTP/1.1\r\n"
                                                      "Host: 127.0.0.1\r\nConnection: close\r\n\r\n")))
        fail("the look-up does not answer");
    std::string answer;
    char piece[4096];
    for (ssize_t n; (n = read(http, piece, sizeof piece)) > 0;) answer.append(piece, size_t(n));
    sim::closeFd(http);
    if (answer.find("\"port\"") == std::string::npos) fail("the look-up named no server");
    int fd = connectLoopback(platformPort);
    if (fd < 0) fail("the platform does not answer");
    bool ok = rawExchange(fd, R"({"id":1,"msgType":2,"realm":11,"params":{"userName":"alice",)"
                              R"("password":"5EBE2294ECD0E0F08EAB7690D2A6EE69","oemId":"1"}})") &&
              rawExchange(fd, R"({"id":2,"msgType":3,"realm":11,"params":{"userId":1001}})");
    for (int n = 0; ok && n < nodes; ++n)
        ok = rawExchange(fd, R"({"id":)" + std::to_string(3 + n) + R"(,"msgType":4,"realm":11,"params":{"nodeId":"n)" +
                                 std::to_string(n) + R"("}})");
    sim::closeFd(fd);
    if (!ok) fail("a raw exchange failed");
    return msSince(t);
}

}  // namespace

int main(int argc, char** argv) {
    int cameras = 1000, large = 5000, runs = 7;
    bench::Options("vyr-bench-tree",
                   "Signs in to the platform simulator and lists the device tree in a headless window, each step\n"
                   "beside a floor measured in the same run: sign-in to the painted tree (floor: the same exchanges\n"
                   "straight on the wire), the same with the large tree, a repaint and a scroll step (floor: the\n"
                   "same texts drawn with bare Cairo and Pango).")
        .add("--cameras", "N", "cameras in the usual tree, 20 to a node", cameras, 1, 1000000)
        .add("--large", "M", "cameras in the large tree (0 leaves it out)", large, 0, 1000000)
        .add("--runs", "R", "runs measured, the median printed", runs, 1, 1000)
        .parse(argc, argv);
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
        if (!kit::RunLoop::main().runUntil([&] { return code != 999; }, 60) || code != 0) fail("the sign-in failed");
    };
    struct SignIn {
        std::vector<double> total, sdk, raw, built, firstPaint;
        size_t rows = 0;
    };
    // Sign-in to the painted tree of the platform's data set, beside its floors; `between` runs after each paint.
    auto measureSignIn = [&](const sim::PlatformServer& server, int count, int times, const std::function<void()>& between) {
        lookup.setPlatform("127.0.0.1", server.port());
        const int nodes = std::max(1, count / 20);
        SignIn s;
        for (int run = 0; run < times; ++run) {
            s.raw.push_back(rawSignInMs(lookup.port(), server.port(), nodes));

            // The SDK's sign-in and its camera lists of every node, no screen.
            auto t = Clock::now();
            signInSdk();
            if (VyrTreeNodeData* root = SdkGetRootNode())
                for (VyrTreeNodeData* child : root->m_vecChildren) SdkGetNodeSxt(child);
            s.sdk.push_back(msSince(t));

            // Sign-in to the painted tree: the same exchanges, the rows built, the first paint.
            t = Clock::now();
            signInSdk();
            const auto b = Clock::now();
            monitor->loadData();
            monitor->tableView()->layoutIfNeeded();
            s.built.push_back(msSince(b));
            const auto p = Clock::now();
            if (!kit::Renderer::render(*window, kScale)) fail("no picture");
            s.firstPaint.push_back(msSince(p));
            s.total.push_back(msSince(t));
            s.rows = monitor->nodesArray().size();
            if (s.rows < size_t(count)) fail("the tree has " + std::to_string(s.rows) + " rows");
            between();
        }
        return s;
    };

    std::vector<double> repaint, scrollStep;
    const SignIn usual = measureSignIn(platform, cameras, runs, [&] {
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
    });

    std::vector<Text> texts;
    std::vector<Picture> pictures;
    window->layoutIfNeeded();
    collect(*window, texts, pictures);
    const double floorPaint = rawPaintMs(texts, {}, window->bounds().size);
    const double floorWithPictures = rawPaintMs(texts, pictures, window->bounds().size);
    const double paint = median(repaint), scroll = median(scrollStep);

    std::fprintf(out, "vyr-bench-tree: %d cameras in %d nodes (%zu rows), window 320x568 at scale %.0f; median of %d runs (ms)\n",
                 cameras, std::max(1, cameras / 20), usual.rows, kScale, runs);
    std::fprintf(out, "  %-44s %9s %9s %7s\n", "", "figure", "floor", "ratio");
    auto printSignIn = [&](const SignIn& s, const std::string& what) {
        const double total = median(s.total), raw = median(s.raw), sdk = median(s.sdk);
        std::fprintf(out, "  %-44s %9.2f %9.2f %7.2f\n", what.c_str(), total, raw, total / raw);
        std::fprintf(out, "  %-44s %9.2f %9.2f %7.2f\n", "  beside the SDK's exchanges, no screen", total, sdk, total / sdk);
        std::fprintf(out, "  %-44s %9.2f\n", "  of which rows built (with the camera lists)", median(s.built));
        std::fprintf(out, "  %-44s %9.2f\n", "  of which the first paint", median(s.firstPaint));
    };
    printSignIn(usual, "sign-in to the painted tree");
    std::fprintf(out, "  %-44s %9.2f %9.2f %7.2f\n", "repaint of the tree", paint, floorPaint, paint / floorPaint);
    std::fprintf(out, "  %-44s %9.2f %9.2f %7.2f\n", "  beside texts and pictures", paint, floorWithPictures,
                 paint / floorWithPictures);
    std::fprintf(out, "  %-44s %9.2f %9.2f %7.2f\n", "scroll one screen, painted", scroll, floorPaint, scroll / floorPaint);
    std::fprintf(out, "  (floor: the %zu visible texts drawn with raw Cairo + Pango over a fill, then with the %zu pictures of\n"
                      "  the image views composited too; sign-in's floor: the same exchanges written straight on the wire)\n",
                 texts.size(), pictures.size());
    std::fflush(out);

    // The large tree: sign-in only, on a platform of its own.
    SignIn big;
    std::unique_ptr<sim::PlatformServer> bigPlatform;
    if (large > 0) {
        bigPlatform = std::make_unique<sim::PlatformServer>(TreeData(large));
        if (!bigPlatform->start()) fail("the simulators cannot listen");
        const int bigRuns = std::min(runs, 3);
        big = measureSignIn(*bigPlatform, large, bigRuns, [] {});
        std::fprintf(out, "vyr-bench-tree: %d cameras in %d nodes (%zu rows); median of %d runs (ms)\n", large,
                     std::max(1, large / 20), big.rows, bigRuns);
        printSignIn(big, "sign-in to the painted tree");
    }

    bench::Result(out, "tree: sign-in to the painted tree, " + std::to_string(cameras) + " cameras", median(usual.total),
                  median(usual.raw), "ms", "within 2x");
    if (large > 0)
        bench::Result(out, "tree: sign-in to the painted tree, " + std::to_string(large) + " cameras",
                      median(big.total), median(big.raw), "ms", "within 2x");
    bench::Result(out, "tree: first paint of the built tree", median(usual.firstPaint), 0, "ms", "far under 16.7 ms");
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
    if (bigPlatform) bigPlatform->stop();
    PlatformClient::Instance().Close();
    kit::AppHome::setPath("");
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
