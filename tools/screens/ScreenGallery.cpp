/*
 * Runs the client in this process against simulators on loopback, drives it through the registered
 * scenes and writes a PNG of the pictures asked for. Scenes register themselves during static
 * initialisation, and the list of pictures is fixed the first time allShots() is called.
 * runGallery pins the time and time zone, starts a World (servers, temporary home, environment
 * variables), then has a Road launch the client and run the main road, followed by the sorted
 * families. Scenes work through the SceneContext that Road implements, and failure or early
 * completion leaves them as an exception. Whatever ended the road, the client is shut down before
 * the servers it talks to.
 */
#include "tools/screens/ScreenGallery.h"

#include <algorithm>

#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "VyrSDK/MessagingService/MessagingService.h"
#include "VyrSDK/MessagingService/UI/conversations/ChatThumbnails.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/launch/ClientLaunch.h"
#include "app/signin/LoginViewController.h"
#include "app/core/Preference.h"
#include "monitor/screens/MonitorIndexController.h"
#include "monitor/screens/MonitoringLandscapeController.h"
#include "platform/im/Client.h"
#include "platform/im/ClientDelegate.h"
#include "platform/kit/net/Reachability.h"
#include "platform/kit/runtime/Clock.h"
#include "platform/kit/runtime/Date.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/ManagedStore.h"
#include "platform/kit/storage/UserDefaults.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/Window.h"
#include "sim/messaging/MessagingServer.h"
#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "sim/relay/RelayServer.h"
#include "sim/relay/RelaySettings.h"
#include "tools/screens/Scenes.h"

namespace fs = std::filesystem;

namespace screens {

namespace {

constexpr double kScale = 2;
// Saturday 12 December 2026, 09:41 UTC: whatever shows a time shows this one.
constexpr double kWallClock = 1797068460;

// The list is a function-local static because scene files register from their own static
// initialisers, whose order across files is not defined. It is built on the first call, so no
// registration can meet an unconstructed vector.
std::vector<SceneFamily>& families() {
    static std::vector<SceneFamily> all;
    return all;
}

// Stays empty until registerMainRoad fills it. Road::run fails when it is still empty.
std::optional<MainRoad>& mainRoad() {
    static std::optional<MainRoad> road;
    return road;
}

// Returns a sorted copy and leaves the registration list as it is. An order of 60 runs before one
// of 95, whatever their picture names.
std::vector<SceneFamily> sortedFamilies() {
    auto all = families();
    // Families of one order by their first picture's name: the order in which
    // they registered depends on how the program was linked.
    auto key = [](const SceneFamily& f) {
        // The string_view makes the pair compare the text; with plain const char* it would compare
        // addresses, which again depend on linking. front() is reached only when the family has
        // pictures.
        return std::pair(f.order, std::string_view(f.shots.empty() ? "" : f.shots.front().name));
    };
    std::stable_sort(all.begin(), all.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    return all;
}

// Carries the reason of a failed need() up to runGallery, which copies what() into *error.
// RoadDone has no std::exception base, so a handler for std::exception does not mistake a finished
// road for a failure.
struct RoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Thrown once the last picture asked for is written.
struct RoadDone {};

void need(bool condition, const std::string& what) {
    if (!condition) throw RoadError(what);
}

// Gives the result of runUntil, so a caller that must not go on after a timeout has to wrap this
// in need().
bool pump(const std::function<bool()>& pred, double seconds = 30) { return kit::RunLoop::main().runUntil(pred, seconds); }

// The window as a person sees it: a landscape screen is turned upright (the
// window stays portrait and the screen's view is rotated a quarter clockwise).
std::shared_ptr<kit::Image> upright(const kit::Image& portrait) {
    // Width and height swap: a 640 x 1136 portrait picture becomes 1136 x 640, turned a quarter
    // counter-clockwise.
    const int w = portrait.pixelWidth(), h = portrait.pixelHeight();
    kit::Image::Bytes src = portrait.rgbaPixels(), out(src.size());
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < h; ++x) {
            // Output pixel (x, y) comes from row x, column w - 1 - y of the source, four bytes a
            // pixel. With w = 640, the output's top left corner (0, 0) is taken from column 639 of
            // row 0, the portrait's top right corner.
            const size_t from = (size_t(x) * w + size_t(w - 1 - y)) * 4, to = (size_t(y) * h + size_t(x)) * 4;
            for (int c = 0; c < 4; ++c) out[to + c] = src[from + c];
        }
    return kit::Image::fromPixels(std::move(out), h, w, portrait.scale());
}

// The simulators of the demo data set on loopback, in this process, and the
// client's home in a temporary folder.
class World {
public:
    World() {
        // mkdtemp overwrites the six X in the string's own buffer. If it fails, root_ stays empty:
        // start() then reports it, and the destructor has no folder to remove.
        std::string pattern = (fs::temp_directory_path() / "vyr-screens-XXXXXX").string();
        if (::mkdtemp(pattern.data())) root_ = pattern;
    }
    ~World() {
        // The servers and clients are stopped before the folder that holds their files is deleted.
        // After an explicit stop() this second call returns at once.
        stop();
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }

    // The order follows the ports: the relays' go into the data set, the platform server is built
    // from that data, the look-up service is told the platform's port, and the environment names
    // the look-up service. This must be complete before Road::run launches the client.
    void start() {
        need(!root_.empty(), "no temporary folder");
        const std::string demo = std::string(VYR_RESOURCES_DIR) + "/sim/demo.json";
        auto data = sim::SimDataSet::load(demo);
        auto relaySettings = sim::loadRelaySettings(demo);
        need(data && relaySettings, "cannot read " + demo);
        sim::RelayScript script;
        script.frameLimit = kCameraFrames;
        for (const auto& r : *relaySettings) {
            auto relay = std::make_unique<sim::RelayServer>(r.stream);
            relay->setScript(script);
            need(relay->start(), "a relay cannot listen");
            // The relay's port can be read once it listens. It is written to the camera of the
            // same id here, ahead of the PlatformServer that is constructed from *data below.
            for (auto& c : data->cameras)
                if (c.id == r.stream.cameraId) c.relayPort = relay->port();
            relays[r.stream.cameraId] = std::move(relay);
        }
        // Messages are stamped with the pinned time too (the server keeps them in order).
        messaging = std::make_unique<sim::messaging::MessagingServer>(sim::messaging::MessagingServer::Options{
            fs::path(root_) / "messaging-server", 0, [] { return int64_t(kWallClock) * 1000; }});
        messaging->start();
        need(messaging->port() != 0, "the messaging server cannot listen");
        for (const auto& u : data->users) messaging->createAccount(u.imUser, u.imPassword);
        platform = std::make_unique<sim::PlatformServer>(*data);
        need(platform->start(), "the platform server cannot listen");
        need(lookup.start(), "the look-up service cannot listen");
        lookup.setPlatform("127.0.0.1", platform->port());
        kit::Reachability::setOverride(true);
        // These variables point the client at the local look-up service; stop() removes them
        // again.
        setenv("VYR_LOOKUP_HOST", "127.0.0.1", 1);
        setenv("VYR_LOOKUP_PORT", std::to_string(lookup.port()).c_str(), 1);

        // The home path is set before the user defaults are reset and the preferences loaded, so
        // that both work from the temporary home and not from the one used before.
        kit::AppHome::setPath(root_ + "/home");
        kit::UserDefaults::resetStandardUserDefaults();
        auto preference = Preference::defaultPreference();
        preference->loadPreferences();
        im::Client::Options o;
        o.home = fs::path(root_) / "home" / "messaging";
        o.port = messaging->port();
        o.reconnectDelay = 0.2;
        o.requestTimeout = 5;
        // Milliseconds: 1797068460 seconds become 1797068460000. The messaging server and the
        // peers use the same fixed value, so their stamps agree.
        o.clock = [] { return int64_t(kWallClock) * 1000; };
        im::Client::configureShared(o);
        // Set last, so stop() does nothing for a start that threw part way; what had been created
        // by then is left to the members' destructors.
        started_ = true;
    }

    // Another messaging user, signed in with a client of its own.
    std::shared_ptr<im::Client> peer(const std::string& user) {
        // A refused account fails the gallery here, before a client is made for it.
        need(messaging->createAccount(user, "pw"), "cannot make the account " + user);
        im::Client::Options o;
        // A home folder named after the user keeps a peer's stored data apart from the client's
        // and from other peers'.
        o.home = fs::path(root_) / ("peer-" + user);
        o.port = messaging->port();
        o.requestTimeout = 5;
        o.clock = [] { return int64_t(kWallClock) * 1000; };
        auto client = im::Client::create(o);
        client->registerApp("vyr#client", "VyrPush_Production");
        bool done = false;
        im::OptError error;
        client->signIn(user, "pw", [&](auto, auto e) {
            error = e;
            done = true;
        });
        // Sign-in answers through the callback, so the main loop is pumped until it has come. A
        // timeout and an error answer both fail the gallery.
        need(pump([&] { return done; }) && !error, "the peer " + user + " cannot sign in");
        // Kept so that stop() can sign the peer out even if the scene has dropped its own pointer.
        peers_.push_back(client);
        return client;
    }

    // Clients go before servers: the peers sign out while the messaging server can still answer,
    // and the SDK logs off before the look-up, platform and relay servers stop. Clearing started_
    // first makes a repeated call harmless.
    void stop() {
        if (!started_) return;
        started_ = false;
        for (auto& p : peers_) {
            bool out = false;
            p->signOut([&](auto, auto) { out = true; });
            // The result is ignored on purpose of teardown: a peer that does not answer costs at
            // most five seconds and does not keep the rest from being stopped.
            pump([&] { return out; }, 5);
        }
        peers_.clear();
        SdkLoginOff();
        kit::Reachability::setOverride(std::nullopt);
        lookup.stop();
        if (platform) platform->stop();
        PlatformClient::Instance().Close();
        for (auto& [id, relay] : relays) relay->stop();
        if (messaging) messaging->stop();
        unsetenv("VYR_LOOKUP_HOST");
        unsetenv("VYR_LOOKUP_PORT");
        kit::AppHome::setPath("");
    }

    std::map<std::string, std::unique_ptr<sim::RelayServer>> relays;
    std::unique_ptr<sim::messaging::MessagingServer> messaging;
    std::unique_ptr<sim::PlatformServer> platform;
    sim::LookupServer lookup;

private:
    std::string root_;
    bool started_ = false;
    std::vector<std::shared_ptr<im::Client>> peers_;
};

// Owns the launched client, its test driver and the virtual clock, and is the SceneContext that
// scenes are handed. Some overrides are private here, but scenes call them through SceneContext,
// where they are public.
class Road : public SceneContext {
public:
    Road(const GalleryOptions& options, World& world) : options_(options), world_(world) {
        // The pointers refer to elements of the static vector in allShots(), which does not change
        // once built, so they stay valid. Of two pictures with the same name, the later one would
        // replace the earlier.
        for (const auto& s : allShots()) info_[s.name] = &s;
    }

    void run() {
        clock_ = std::make_shared<kit::VirtualClock>();
        // The virtual clock is installed before the launch, so that timers the client starts while
        // launching already run on it.
        kit::RunLoop::main().setClock(clock_);
        app_ = ClientLaunch::launch();
        driver_ = std::make_unique<kit::TestDriver>(app_->window());
        driver_->advance(1);
        need(mainRoad().has_value(), "no main road");
        mainRoad()->run(*this);
        for (const auto& family : sortedFamilies()) {
            // The main road runs even if none of its pictures is wanted, because it signs in. A
            // family is skipped unless it holds a wanted picture: with only "qr-scan" asked for,
            // the family of order 60 runs and the one of order 95 does not.
            bool wanted = options_.only.empty();
            for (const auto& s : family.shots) wanted = wanted || options_.only.count(s.name);
            if (wanted) family.run(*this);
        }
    }

    // ---- what the families of scenes are given

    kit::TestDriver& driver() override { return *driver_; }
    AppDelegate& app() override { return *app_; }
    sim::messaging::MessagingServer& messaging() override { return *world_.messaging; }
    sim::PlatformServer& platform() override { return *world_.platform; }
    sim::LookupServer& lookup() override { return world_.lookup; }
    sim::RelayServer& relay(const std::string& cameraId) override {
        auto it = world_.relays.find(cameraId);
        need(it != world_.relays.end(), "no relay for " + cameraId);
        return *it->second;
    }
    std::shared_ptr<im::Client> peer(const std::string& user) override { return world_.peer(user); }
    bool pump(const std::function<bool()>& pred, double seconds = 30) override { return screens::pump(pred, seconds); }
    void need(bool condition, const std::string& what) override { screens::need(condition, what); }

    // The driver is bound to the old window, so it goes before the application and a new one is
    // made after the launch. References a scene got earlier from driver() or app() are stale
    // afterwards and must be fetched again. The virtual clock is kept and does not start over.
    void relaunch(const std::function<void()>& meanwhile) override {
        ClientLaunch::shutdown(*app_);
        driver_.reset();
        app_.reset();
        kit::Application::shared().reset();
        if (meanwhile) meanwhile();
        app_ = ClientLaunch::launch();
        driver_ = std::make_unique<kit::TestDriver>(app_->window());
    }

    void shutdown() {
        // A road that ended in the live view stops its play first.
        auto monitor = app_ ? app_->monitorController() : nullptr;
        // Each step allows for null, because runGallery also calls shutdown() when World::start()
        // failed and no client was launched.
        auto nav = monitor ? monitor->navigationController() : nullptr;
        if (auto live = std::dynamic_pointer_cast<MonitoringLandscapeController>(nav ? nav->topViewController() : nullptr);
            live && live->isMonitoring) {
            live->stopPlayVideo(true);
            // Stopping is not immediate, so the loop is pumped for up to ten seconds. A timeout is
            // not raised as an error: this runs outside runGallery's try block.
            pump([&] { return !live->isMonitoring; }, 10);
        }
        if (app_) ClientLaunch::shutdown(*app_);
        driver_.reset();
        app_.reset();
        kit::Application::shared().reset();
    }

private:
    // ---- pictures

    void shot(const std::string& name) override {
        auto it = info_.find(name);
        // The name is checked even when the picture is not wanted, so a scene that uses an
        // unregistered name fails in partial runs too.
        need(it != info_.end(), "no such picture " + name);
        const bool wanted = options_.only.empty() || options_.only.count(name);
        if (wanted) {
            // Chat bubbles decode their thumbnails off the main thread: they are in before the picture.
            driver_->window()->layoutIfNeeded();
            need(pump([] { return ChatThumbnails::shared().idle(); }), "the chat's thumbnails were never decoded");
            // At scale 2 the phone's 320 x 568 points give 640 x 1136 pixels.
            auto image = driver_->screenshot(kScale);
            need(image != nullptr, "no picture of " + name);
            if (it->second->landscape) image = upright(*image);
            const std::string path = (fs::path(options_.outDir) / (name + ".png")).string();
            need(image->writePNG(path), "cannot write " + path);
            std::printf("  %s\n", path.c_str());
            taken_.insert(name);
        }
        // Comparing sizes is enough, since runGallery has checked the requested names and only
        // wanted ones enter taken_. With "qr-scan" and "barcode-scan" asked for, the road goes on
        // after the first (1 of 2) and ends after the second. The throw unwinds the scene, so its
        // clean-up must sit in destructors, as CameraChoice's does.
        if (!options_.only.empty() && taken_.size() == options_.only.size()) throw RoadDone{};
    }

    void settle(double seconds = 0.6) override { driver_->advance(seconds); }

    // ---- screens reached from the tab's stack

    void push(const std::shared_ptr<kit::ViewController>& screen) override {
        auto nav = app_->monitorController()->navigationController();
        // As the screens that open these do: a screen pushed from a tab hides the tab bar.
        screen->setHidesBottomBarWhenPushed(true);
        need(nav && nav->pushViewController(screen, true), "cannot push a screen");
        // Lets the push animation finish, with 0.3 seconds to spare, before the scene taps or
        // takes a picture.
        settle(kit::ViewController::kTransitionDuration + 0.3);
    }

    // Tab 1 is tapped first and given a second to settle, so the push happens on the stack that is
    // on screen. back() later recognises this case by comparing navigation controllers.
    void pushOnChatTab(const std::shared_ptr<kit::ViewController>& screen) override {
        auto chats = app_->chatController();
        need(chats && driver_->tapTab(1), "cannot tap the conversations tab");
        settle(1);
        auto nav = chats->navigationController();
        screen->setHidesBottomBarWhenPushed(true);
        need(nav && nav->pushViewController(screen, true), "cannot push a screen on the conversations tab");
        settle(kit::ViewController::kTransitionDuration + 0.3);
    }

    void back() override {
        // Which stack to leave is read from the screen and not remembered: if the top navigation
        // controller is the conversations', that branch applies, otherwise the device tree's.
        if (auto chats = app_->chatController(); chats && driver_->topNavigationController() == chats->navigationController()) {
            auto nav = chats->navigationController();
            // If the scene has already returned to the conversation list there is nothing to pop,
            // and only the change of tab remains.
            if (nav->topViewController() != chats) {
                auto left = nav->topViewController()->navigationItem().leftBarButtonItem();
                // A screen with its own left bar item is left through that item, others through
                // the standard back button.
                need(left ? driver_->tapBarButton(*left) : driver_->tapBackButton(), "cannot go back");
                settle(kit::ViewController::kTransitionDuration + 0.3);
                need(nav->topViewController() == chats, "did not go back to the conversations");
            }
            need(driver_->tapTab(0), "cannot go back to the device-tree tab");
            settle(1);
            return;
        }
        auto nav = app_->monitorController()->navigationController();
        auto top = nav->topViewController();
        auto left = top->navigationItem().leftBarButtonItem();
        need(left ? driver_->tapBarButton(*left) : driver_->tapBackButton(), "cannot go back");
        settle(kit::ViewController::kTransitionDuration + 0.3);
        // One press has to reach the tree. A scene that pushed several screens must therefore have
        // left the upper ones itself, or this fails.
        need(nav->topViewController() == app_->monitorController(), "did not go back to the device tree");
    }

    // Held by reference: the options and the world must outlive the Road. runGallery declares the
    // world first, so it is destroyed last.
    const GalleryOptions& options_;
    World& world_;
    std::map<std::string, const ShotInfo*> info_;
    std::set<std::string> taken_;
    std::shared_ptr<kit::VirtualClock> clock_;
    std::shared_ptr<AppDelegate> app_;
    std::unique_ptr<kit::TestDriver> driver_;
};

}  // namespace

bool registerSceneFamily(SceneFamily family) {
    families().push_back(std::move(family));
    return true;
}

// Expects the form to be presented over the monitor screen already, and fails otherwise. The form
// is operated through the test driver, so its own input handling and log-in path are exercised.
void signInThroughForm(SceneContext& c) {
    auto& d = c.driver();
    auto monitor = c.app().monitorController();
    auto login = std::dynamic_pointer_cast<LoginViewController>(monitor->presentedViewController());
    c.need(login != nullptr, "the log-in form is not up");
    for (auto [field, text] : {std::pair{login->accountText(), "demo"}, std::pair{login->PSDText(), "demo123"}}) {
        // A field may still hold earlier text, and typing without emptying it could leave both. An
        // empty field is not cleared, so clear() is not asked to act on nothing.
        if (!field->text().empty()) c.need(d.clear(*field), "a field of the form cannot be emptied");
        c.need(d.type(*field, text), "the form cannot be typed into");
    }
    auto button = d.findByTag(LoginViewController::kLoginTag);
    c.need(button && d.scrollIntoView(*button) && d.tap(*button), "the log-in button cannot be tapped");
    auto me = im::Client::shared();
    // Both conditions are needed, as the form's disappearance alone does not show that the
    // messaging session is signed in. The wait is limited to 40 seconds of real time.
    c.need(c.pump([&] { return !monitor->presentedViewController() && me->isSignedIn(); }, 40),
           "the form did not sign in again");
}

// The first registration wins; a second is refused with false and changes nothing.
bool registerMainRoad(MainRoad road) {
    if (mainRoad()) return false;
    mainRoad() = std::move(road);
    return true;
}

// Built once, on the first call, so registrations must be finished by then. A family added later
// would still be run, but its pictures would be unknown to shot() and missing from the index.
const std::vector<ShotInfo>& allShots() {
    static const std::vector<ShotInfo> all = [] {
        std::vector<ShotInfo> shots;
        if (mainRoad()) shots = mainRoad()->shots;
        for (const auto& family : sortedFamilies()) shots.insert(shots.end(), family.shots.begin(), family.shots.end());
        return shots;
    }();
    return all;
}

// Lists the registered pictures without looking at the files on disk. Titles and captions go into
// the table unescaped, so a vertical bar or a line break in one would break its row.
std::string indexMarkdown() {
    std::string md =
        "# Screen gallery\n\n"
        "Every screen of the client in its main states, taken from the real screens signed in to the simulators\n"
        "and driven as a person would (taps, typing, drags). `scripts/screens` draws them again with\n"
        "`tools/screens` (`vyr-screens`); the pictures come out the same each time: the main loop runs on a\n"
        "virtual clock, the time is pinned to 12 December 2026 09:41 UTC and every camera stops on its fortieth\n"
        "frame. The phone has 320 x 568 points, drawn at twice that; landscape screens are shown upright.\n"
        "[inventory.md](inventory.md) lists every screen with its pictures here, the headless walk's\n"
        "screenshot of it and how a person reaches it.\n\n"
        "| Picture | Screen and state | What it shows |\n"
        "|---|---|---|\n";
    for (const auto& s : allShots()) {
        // The widths are a quarter of the pixel widths: 1136 / 4 = 284 for landscape and 640 / 4 =
        // 160 for portrait, so both kinds appear at the same scale.
        md += "| <img src=\"" + std::string(s.name) + ".png\" width=\"" + (s.landscape ? "284" : "160") + "\"> | " +
              s.title + "<br>`" + s.name + ".png` | " + s.caption + " |\n";
    }
    return md;
}

int runGallery(const GalleryOptions& options, std::string* error) {
    // Unknown names are refused before anything is started. Otherwise the count in shot() could
    // not be reached and the road would be walked to its end for nothing.
    for (const auto& name : options.only) {
        bool known = false;
        for (const auto& s : allShots()) known = known || name == s.name;
        if (!known) {
            *error = "no picture named " + name;
            return 1;
        }
    }
    std::error_code ec;
    fs::create_directories(options.outDir, ec);
    // The error code is tested and not the return value, which is also false when the folder
    // already exists.
    if (ec) {
        *error = "cannot make " + options.outDir;
        return 1;
    }
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new TZ before the client formats a time.
    tzset();
    kit::Date::setNowProvider([] { return kit::Date{kWallClock}; });
    // Done before the world starts, as the pumping in it and in the road runs the main loop on
    // this thread.
    kit::RunLoop::main().bindToCurrentThread();

    World world;
    Road road(options, world);
    int status = 0;
    try {
        world.start();
        road.run();
    } catch (const RoadDone&) {
    } catch (const std::exception& e) {
        *error = e.what();
        status = 1;
    }
    // Reached after success, early completion and failure alike. The client is shut down while the
    // simulators still run, then they are stopped.
    road.shutdown();
    world.stop();
    kit::Date::setNowProvider(nullptr);
    // Written for a full run only: the index names every picture, and a partial run has not drawn
    // them all.
    if (status == 0 && options.only.empty()) {
        const std::string path = (fs::path(options.outDir) / "README.md").string();
        FILE* f = std::fopen(path.c_str(), "w");
        const std::string md = indexMarkdown();
        // fclose belongs to the test because buffered bytes may reach the disk only then, so a
        // full disk can show up there first.
        if (!f || std::fwrite(md.data(), 1, md.size(), f) != md.size() || std::fclose(f) != 0) {
            *error = "cannot write " + path;
            return 1;
        }
        std::printf("  %s\n", path.c_str());
    }
    return status;
}

}  // namespace screens
