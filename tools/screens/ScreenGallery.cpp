#include "tools/screens/ScreenGallery.h"

#include <algorithm>

#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "VyrSDK/MessagingService/MessagingService.h"
#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/ClientLaunch.h"
#include "app/LoginViewController.h"
#include "app/Preference.h"
#include "app/UIViewControllerHUD.h"
#include "monitor/MonitorIndexController.h"
#include "monitor/MonitoringLandscapeController.h"
#include "platform/im/Client.h"
#include "platform/im/ClientDelegate.h"
#include "platform/kit/net/Reachability.h"
#include "platform/kit/runtime/Clock.h"
#include "platform/kit/runtime/Date.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/ManagedStore.h"
#include "platform/kit/storage/UserDefaults.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/SearchBar.h"
#include "platform/kit/ui/SearchDisplayController.h"
#include "platform/kit/ui/TestDriver.h"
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
// Every camera stops after this many frames, so the live view always ends on
// the same picture (its counter reads one less).
constexpr int kFrames = 40;
// The look-up service holds its answer this long while a progress state is taken.
constexpr int kHeldAnswerMs = 3000;

sim::LookupFault HeldAnswer() {
    sim::LookupFault f;
    f.delayMs = kHeldAnswerMs;
    return f;
}
constexpr const char* kUser = "demo";
constexpr const char* kPassword = "demo123";

const std::vector<ShotInfo> kShots = {
    {"login-empty", "Log-in form, empty", "The form as the client starts: user name and password fields, log-in and trial buttons.", false},
    {"login-keyboard", "Log-in form, keyboard up", "The user name typed, the password field in focus: the keyboard is up and the form has moved the field above it.", false},
    {"login-keyboard-scrolled", "Log-in form, dragged up", "With the keyboard still up, the form dragged up by a finger: the log-in button, which the keyboard covered, shows above it and can be tapped.", false},
    {"login-hint", "Log-in form, hint", "Log-in pressed with no password: the hint asks for one.", false},
    {"login-filled", "Log-in form, filled", "User name and password typed (the password as dots), keyboard down.", false},
    {"login-failed", "Log-in form, wrong password", "The platform refused the password: the overlay shows the failure text.", false},
    {"login-progress", "Log-in form, signing in", "Log-in pressed with the right password: the progress overlay while the platform answers.", false},
    {"tree-filled", "Device tree", "Signed in: the organisations with their cameras, each camera row with its picture, live and history buttons.", false},
    {"tree-collapsed", "Device tree, a node closed", "The node \"Warehouse\" closed with its arrow: its cameras are gone from the list.", false},
    {"tree-expired", "Device tree, expired camera", "The live button of an expired camera (\"Aisle 3\"): the alert says the camera has expired.", false},
    {"tree-offline", "Device tree, offline camera", "The live button of an offline camera (\"机房\"): the alert says the camera is not online.", false},
    {"tree-search", "Device tree, searching", "The list pulled down to its search bar and \"Lobby\" typed, keyboard up: the results over the list are the cameras whose name holds the text, each under its node.", false},
    {"tree-refreshing", "Device tree, refreshing", "The list pulled down past its top: the refresh spinner while it signs in again; the rows stay until the new tree replaces them.", false},
    {"tree-refresh-failed", "Device tree, refresh failed", "A refresh that could not sign in (the look-up service refused): the rows stay as they were and the hint says the log-in failed.", false},
    {"forget-password-open", "Forgotten password", "The forgotten-password screen pushed onto the tab's stack (no button of the form leads to it yet): its title and nothing else.", false},
    {"requests-empty", "Request list, empty", "The request list of the messaging account with nothing to answer.", false},
    {"requests-rows", "Request list with rows", "An application to join the user's group, a group invitation and a friend request, handed in in that order (newest on top), each with refuse and accept, the first row just below the bar; the friend request's sender is no user of the platform, so the row names the sender by user name with the default head.", false},
    {"live-loading", "Live view, waiting", "The live view of \"Lobby\" before its first picture: the spinner over the black screen, bars up.", true},
    {"live-playing", "Live view, playing", "\"Lobby\" playing in landscape: the decoded picture with the top bar (back, title, data figure), the place name, the PTZ button and the bottom bar.", true},
    {"live-ptz", "Live view, PTZ panel", "The PTZ button tapped: the panel with the direction pad and the zoom, aperture, focus and preset tabs, up from the bottom of the landscape screen.", true},
    {"live-ptz-zoom", "Live view, PTZ zoom", "The zoom tab of the PTZ panel: minus and plus buttons in place of the pad.", true},
    {"live-ptz-presets", "Live view, PTZ presets", "The preset tab of the PTZ panel: the preset number field with its call and set buttons.", true},
    {"live-record", "Live view, recording panel", "The recording button tapped: the recording panel (hold to record), up from the bottom.", true},
    {"live-recording", "Live view, recording", "The recording panel's button held for five seconds: the counter of the recording and the hint to let go.", true},
    {"live-talk", "Live view, talk-back panel", "The talk-back button tapped: the talk-back panel (hold to talk), up from the bottom.", true},
    {"live-talking", "Live view, talking", "The talk-back panel's button held: the recording level bar and the hint to let go.", true},
    {"live-places", "Live view, place list", "The place name tapped: the list of places under it.", true},
    {"live-hint", "Live view, guard hint", "The guard button tapped: the hint that arming a camera is not available (the platform has no request for it); the button keeps its state.", true},
    {"live-snapshot", "Live view, snapshot saved", "The snapshot button tapped: the picture on screen has been written as a PNG into the pictures folder, and only then the hint says so.", true},
    {"live-bars-hidden", "Live view, bars hidden", "A tap on the picture: the bars are hidden; the data figure, the place name and the PTZ button stay.", true},
    {"live-neighbour", "Live view, neighbour camera", "A swipe to the left on the picture: the camera before \"Lobby\" in its node (\"正门\", 704 x 576; the camera draws its name as \"??\") plays fitted to its own size, and the place name names it; the bars a tap hid and the next tap brought back are all up.", true},
    {"live-unplayable", "Live view, camera unreachable", "\"Lobby\" opened while its relay refuses every connection, also at the address the platform gives again: the spinner has stopped and the hint says the connection failed; back leaves.", true},
    {"auto-login-waiting", "Automatic log-in", "The next start of the client: the splash signs the remembered user in.", false},
};

std::vector<SceneFamily>& families() {
    static std::vector<SceneFamily> all;
    return all;
}

std::vector<SceneFamily> sortedFamilies() {
    auto all = families();
    // Families of one order by their first picture's name: the order in which
    // they registered depends on how the program was linked.
    auto key = [](const SceneFamily& f) {
        return std::pair(f.order, std::string_view(f.shots.empty() ? "" : f.shots.front().name));
    };
    std::stable_sort(all.begin(), all.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    return all;
}

struct RoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Thrown once the last picture asked for is written.
struct RoadDone {};

void need(bool condition, const std::string& what) {
    if (!condition) throw RoadError(what);
}

bool pump(const std::function<bool()>& pred, double seconds = 30) { return kit::RunLoop::main().runUntil(pred, seconds); }

// The window as a person sees it: a landscape screen is turned upright (the
// window stays portrait and the screen's view is rotated a quarter clockwise).
std::shared_ptr<kit::Image> upright(const kit::Image& portrait) {
    const int w = portrait.pixelWidth(), h = portrait.pixelHeight();
    kit::Image::Bytes src = portrait.rgbaPixels(), out(src.size());
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < h; ++x) {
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
        std::string pattern = (fs::temp_directory_path() / "vyr-screens-XXXXXX").string();
        if (::mkdtemp(pattern.data())) root_ = pattern;
    }
    ~World() {
        stop();
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }

    void start() {
        need(!root_.empty(), "no temporary folder");
        const std::string demo = std::string(VYR_RESOURCES_DIR) + "/sim/demo.json";
        auto data = sim::SimDataSet::load(demo);
        auto relaySettings = sim::loadRelaySettings(demo);
        need(data && relaySettings, "cannot read " + demo);
        sim::RelayScript script;
        script.frameLimit = kFrames;
        for (const auto& r : *relaySettings) {
            auto relay = std::make_unique<sim::RelayServer>(r.stream);
            relay->setScript(script);
            need(relay->start(), "a relay cannot listen");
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
        setenv("VYR_LOOKUP_HOST", "127.0.0.1", 1);
        setenv("VYR_LOOKUP_PORT", std::to_string(lookup.port()).c_str(), 1);

        kit::AppHome::setPath(root_ + "/home");
        kit::UserDefaults::resetStandardUserDefaults();
        auto preference = Preference::defaultPreference();
        preference->loadPreferences();
        im::Client::Options o;
        o.home = fs::path(root_) / "home" / "messaging";
        o.port = messaging->port();
        o.reconnectDelay = 0.2;
        o.requestTimeout = 5;
        o.clock = [] { return int64_t(kWallClock) * 1000; };
        im::Client::configureShared(o);
        started_ = true;
    }

    // Another messaging user, signed in with a client of its own.
    std::shared_ptr<im::Client> peer(const std::string& user) {
        need(messaging->createAccount(user, "pw"), "cannot make the account " + user);
        im::Client::Options o;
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
        need(pump([&] { return done; }) && !error, "the peer " + user + " cannot sign in");
        peers_.push_back(client);
        return client;
    }

    void stop() {
        if (!started_) return;
        started_ = false;
        for (auto& p : peers_) {
            bool out = false;
            p->signOut([&](auto, auto) { out = true; });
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

class Road : public SceneContext {
public:
    Road(const GalleryOptions& options, World& world) : options_(options), world_(world) {
        for (const auto& s : allShots()) info_[s.name] = &s;
    }

    void run() {
        clock_ = std::make_shared<kit::VirtualClock>();
        kit::RunLoop::main().setClock(clock_);
        app_ = ClientLaunch::launch();
        driver_ = std::make_unique<kit::TestDriver>(app_->window());
        driver_->advance(1);
        loginForm();
        deviceTree();
        otherScreens();
        liveView();
        restart();
        for (const auto& family : sortedFamilies()) {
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
    std::shared_ptr<im::Client> peer(const std::string& user) override { return world_.peer(user); }
    bool pump(const std::function<bool()>& pred, double seconds = 30) override { return screens::pump(pred, seconds); }
    void need(bool condition, const std::string& what) override { screens::need(condition, what); }

    void shutdown() {
        if (live_ && live_->isMonitoring) {
            live_->stopPlayVideo(true);
            pump([&] { return !live_->isMonitoring; }, 10);
        }
        live_.reset();
        if (app_) ClientLaunch::shutdown(*app_);
        driver_.reset();
        app_.reset();
        kit::Application::shared().reset();
    }

private:
    // ---- pictures

    void shot(const std::string& name) override {
        auto it = info_.find(name);
        need(it != info_.end(), "no such picture " + name);
        const bool wanted = options_.only.empty() || options_.only.count(name);
        if (wanted) {
            auto image = driver_->screenshot(kScale);
            need(image != nullptr, "no picture of " + name);
            if (it->second->landscape) image = upright(*image);
            const std::string path = (fs::path(options_.outDir) / (name + ".png")).string();
            need(image->writePNG(path), "cannot write " + path);
            std::printf("  %s\n", path.c_str());
            taken_.insert(name);
        }
        if (!options_.only.empty() && taken_.size() == options_.only.size()) throw RoadDone{};
    }

    // ---- touches

    void tap(const kit::View& view, const std::string& what) { need(driver_->tap(view), "cannot tap " + what); }
    // A tap on a spot with nothing to press (it takes the focus away from a field).
    void tapAt(kit::Point p) { driver_->tapAt(p); }
    void typeInto(kit::TextField& field, const std::string& text, const std::string& what) {
        need(driver_->type(field, text), "cannot type into " + what);
    }
    void settle(double seconds = 0.6) override { driver_->advance(seconds); }

    // ---- the log-in form

    std::shared_ptr<LoginViewController> form() const {
        return std::dynamic_pointer_cast<LoginViewController>(app_->monitorController()->presentedViewController());
    }

    void pressLogin() {
        auto button = driver_->findByTag(LoginViewController::kLoginTag);
        need(button != nullptr, "no log-in button");
        tap(*button, "the log-in button");
    }

    // Puts the focus away, so the keyboard goes down (a tap on the heading).
    void keyboardDown() {
        tapAt({160, 40});
        settle(kit::Keyboard::animationDuration() + 0.1);
    }

    void loginForm() {
        auto monitor = app_->monitorController();
        need(form() != nullptr, "the log-in form is not shown");
        auto login = form();
        shot("login-empty");

        typeInto(*login->accountText(), kUser, "the user name");
        settle(kit::Keyboard::animationDuration() + 0.1);
        tap(*login->PSDText(), "the password field");
        settle(kit::Keyboard::animationDuration() + 0.1);
        shot("login-keyboard");

        // The keyboard covers the log-in button; the form scrolls up to it under a finger.
        auto button = driver_->findByTag(LoginViewController::kLoginTag);
        need(button != nullptr, "no log-in button");
        need(driver_->scrollIntoView(*button), "the form cannot be dragged to its log-in button");
        need(login->PSDText()->isFirstResponder(), "the drag put the keyboard away");
        shot("login-keyboard-scrolled");

        keyboardDown();
        pressLogin();
        settle(0.5);
        shot("login-hint");
        settle(UIViewControllerHUD::kHintSeconds + 1);

        typeInto(*login->PSDText(), "wrong", "the password");
        keyboardDown();
        pressLogin();
        need(pump([&] {
                 auto hud = UIViewControllerHUD::HUD(*login);
                 return hud && hud->mode() == kit::ProgressOverlayMode::Text;
             }),
             "the wrong password got no answer");
        settle(0.2);
        shot("login-failed");
        settle(2.5);

        need(driver_->clear(*login->PSDText()), "cannot clear the password");
        typeInto(*login->PSDText(), kPassword, "the password");
        keyboardDown();
        shot("login-filled");

        world_.lookup.pushFault(HeldAnswer());
        pressLogin();
        settle(0.5);
        shot("login-progress");
        need(pump([&] { return login->isBeingDismissed() || !monitor->presentedViewController(); }, 40),
             "the sign-in did not complete");
        settle(1);
        need(!monitor->nodesArray().empty(), "the device tree is empty");
    }

    // ---- the device tree

    int rowOf(const std::string& title) const {
        const auto& rows = app_->monitorController()->nodesArray();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->title() == title) return int(i);
        throw RoadError("no row \"" + title + "\"");
    }

    template <class Cell>
    std::shared_ptr<Cell> cellOf(const std::string& title) {
        auto table = app_->monitorController()->tableView();
        const int row = rowOf(title);
        table->scrollToRow({0, row}, kit::TableViewScrollPosition::Middle, false);
        table->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<Cell>(table->cellForRow({0, row}));
        need(cell != nullptr, "the row \"" + title + "\" is not on screen");
        return cell;
    }

    void alertShot(const std::string& camera, const std::string& name) {
        tap(*cellOf<MonitorListTableViewCell>(camera)->startMonitoringBtn(), "the live button of " + camera);
        settle(0.5);
        auto alerts = driver_->alerts();
        need(!alerts.empty(), "no alert for " + camera);
        shot(name);
        need(driver_->tap(*alerts.back(), 0), "cannot close the alert");
        settle(0.5);
    }

    void scrollToTop() {
        auto table = app_->monitorController()->tableView();
        table->scrollToRow({0, 0}, kit::TableViewScrollPosition::Top, false);
        table->layoutIfNeeded();
    }

    void deviceTree() {
        auto monitor = app_->monitorController();
        auto table = monitor->tableView();
        shot("tree-filled");

        auto warehouse = cellOf<MonitorGroupTableViewCell>("Warehouse");
        tap(*warehouse->cellBtn(), "the row of Warehouse");
        settle(0.5);
        scrollToTop();
        shot("tree-collapsed");
        tap(*cellOf<MonitorGroupTableViewCell>("Warehouse")->cellBtn(), "the row of Warehouse");
        settle(0.5);

        alertShot("Aisle 3(已到期)", "tree-expired");
        alertShot("机房", "tree-offline");

        // The search bar sits above the first row: the list is pulled down to it.
        need(driver_->drag(*table, {0, 80}), "cannot drag the list down to its search bar");
        settle(0.5);
        auto search = monitor->searchBar();
        typeInto(*search->textField(), "Lobby", "the search bar");
        settle(kit::Keyboard::animationDuration() + 0.5);
        shot("tree-search");
        if (auto cancel = search->cancelButton(); cancel && driver_->isVisible(*cancel))
            tap(*cancel, "the search's cancel button");
        else
            monitor->strongSearchDisplayController()->setActive(false, false);
        settle(1);

        world_.lookup.pushFault(HeldAnswer());
        scrollToTop();
        driver_->pullToRefresh(*table, 90);
        settle(0.5);
        shot("tree-refreshing");
        need(pump([&] { return !monitor->isRefreshLogin(); }, 40), "the refresh did not end");
        settle(MonitorIndexController::kRefreshRebuildDelay + 1);
        need(!monitor->nodesArray().empty(), "the tree did not come back after the refresh");

        // A refresh that cannot sign in keeps the rows and says so; another one brings the tree back.
        for (bool fails : {true, false}) {
            world_.lookup.setRefuse(fails);
            scrollToTop();
            driver_->pullToRefresh(*table, 90);
            need(pump([&] { return !monitor->isRefreshLogin(); }, 40), "the refresh did not end");
            settle(fails ? 0.5 : MonitorIndexController::kRefreshRebuildDelay + 1);
            if (fails) {
                shot("tree-refresh-failed");
                settle(UIViewControllerHUD::kHintSeconds + 1);
            }
        }
        need(!monitor->nodesArray().empty() && monitor->nodesArray().front()->m_pNodeData(),
             "the tree did not come back after the refresh");
    }

    // ---- screens reached from the tab's stack

    void push(const std::shared_ptr<kit::ViewController>& screen) override {
        auto nav = app_->monitorController()->navigationController();
        // As the screens that open these do: a screen pushed from a tab hides the tab bar.
        screen->setHidesBottomBarWhenPushed(true);
        need(nav && nav->pushViewController(screen, true), "cannot push a screen");
        settle(kit::ViewController::kTransitionDuration + 0.3);
    }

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
        if (auto chats = app_->chatController(); chats && driver_->topNavigationController() == chats->navigationController()) {
            auto nav = chats->navigationController();
            if (nav->topViewController() != chats) {
                auto left = nav->topViewController()->navigationItem().leftBarButtonItem();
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
        need(nav->topViewController() == app_->monitorController(), "did not go back to the device tree");
    }

    void otherScreens() {
        push(std::make_shared<ForgetPsdViewController>());
        shot("forget-password-open");
        back();

        auto list = ApplyViewController::shareController();
        push(list);
        shot("requests-empty");

        // The application's messaging events turn what arrives into rows.
        auto client = im::Client::shared();
        const std::string me = client->currentUsername();
        // Oldest first: the list keeps the newest on top.
        std::string group;
        client->createGroup("总部值班", "", {}, "", {im::GroupStyle::PublicNeedsApproval, 0},
                            [&](im::GroupPtr g, im::OptError) { group = g ? g->groupId() : "?"; });
        need(pump([&] { return !group.empty(); }) && group != "?", "cannot make the user's group");
        bool applied = false;
        world_.peer("zhang_min")->applyJoinPublicGroup(group, "总部值班", "我是新来的保安",
                                                       [&](auto, auto) { applied = true; });
        need(pump([&] { return applied && list->dataSource().size() == 1; }), "the application did not arrive");
        std::string invited;
        world_.peer("li_wei")->createGroup("仓库夜班", "", {me}, "一起看仓库的摄像头",
                                           {im::GroupStyle::PrivateMembersInvite, 0},
                                           [&](im::GroupPtr g, im::OptError) { invited = g ? g->groupId() : "?"; });
        need(pump([&] { return list->dataSource().size() == 2; }), "the invitation did not arrive");
        need(!world_.peer("wang_fang")->sendFriendRequest(me, "我是仓库的小王"), "cannot send a friend request");
        need(pump([&] { return list->dataSource().size() == 3; }), "the friend request did not arrive");
        // The friend request's row asks the user-info loader for the nick; its
        // queue answers in order, so a question asked after it is answered after it.
        bool looked = false;
        EMUserInfoLoader::sharedInstance()->fetchUserInfoWithUserName(
            "wang_fang", [&](const auto&, const auto&) { looked = true; });
        need(pump([&] { return looked; }), "the user-info loader did not answer");
        settle(0.5);
        shot("requests-rows");
        back();
    }

    // ---- the live view

    void openLive(const std::string& camera) {
        scrollToTop();
        tap(*cellOf<MonitorListTableViewCell>(camera)->startMonitoringBtn(), "the live button of " + camera);
        auto nav = app_->monitorController()->navigationController();
        live_ = std::dynamic_pointer_cast<MonitoringLandscapeController>(nav->topViewController());
        need(live_ != nullptr, "the live view did not open");
        settle(kit::ViewController::kTransitionDuration + 0.1);
    }

    void leaveLive() {
        tap(*live_->backButton, "the back button of the live view");
        // The screen leaves once the play has stopped.
        need(pump([&] { return !live_->isMonitoring; }, 20), "the play did not stop");
        settle(kit::ViewController::kTransitionDuration + 0.5);
        auto nav = app_->monitorController()->navigationController();
        need(nav->topViewController() == app_->monitorController(), "the live view did not close");
        live_.reset();
    }

    void closePanel(MonitorButton& button) {
        // A tap on the picture away from the panel closes it.
        tapAt({300, 100});
        settle(kit::Keyboard::animationDuration() + 0.1);
        need(!button.isFirstResponder(), "the panel did not close");
    }

    void panelShot(MonitorButton& button, const std::string& name) {
        tap(button, name);
        settle(kit::Keyboard::animationDuration() + 0.2);
        need(button.isFirstResponder(), "the panel of " + name + " did not open");
        shot(name);
        closePanel(button);
    }

    // Opens the panel and holds its button down for `seconds`, then lets go and closes it.
    void holdShot(MonitorButton& button, int tag, double seconds, const std::string& name) {
        tap(button, name);
        settle(kit::Keyboard::animationDuration() + 0.2);
        auto hold = button.bgView ? button.bgView->viewWithTag(tag) : nullptr;
        need(hold != nullptr, "no button to hold in the panel of " + name);
        auto window = app_->window();
        auto finger = window->touchDown(hold->convertPoint(hold->bounds().center(), nullptr));
        settle(seconds);
        shot(name);
        window->touchUp(finger);
        settle(0.3);
        closePanel(button);
    }

    // The camera sends a fixed number of frames: its last picture is shown once
    // nothing new has come for a second.
    void waitForLastPicture() {
        for (auto last = live_->monitorView->image();;) {
            pump([&] { return live_->monitorView->image() != last; }, 1.0);
            if (live_->monitorView->image() == last) return;
            last = live_->monitorView->image();
        }
    }

    void liveView() {
        auto& lobby = *world_.relays.at("cam-102");
        // The first play stalls before its first frame: the screen waits.
        sim::RelayScript stall;
        stall.frameLimit = 0;
        lobby.setScript(stall);
        openLive("Lobby");
        settle(MonitoringLandscapeController::kStartDelay + 0.2);
        need(pump([&] { return lobby.connections() == 1; }), "the live view did not reach the relay");
        settle(0.5);
        shot("live-loading");
        leaveLive();

        sim::RelayScript limited;
        limited.frameLimit = kFrames;
        lobby.setScript(limited);
        openLive("Lobby");
        settle(MonitoringLandscapeController::kStartDelay + 0.2);
        auto sent = [&] {
            int n = 0;
            for (const auto& f : lobby.sentFrames()) n += f.connection == 2;
            return n;
        };
        need(pump([&] { return sent() == kFrames && live_->monitorView->image(); }, 30), "the camera did not play");
        waitForLastPicture();
        settle(0.5);
        shot("live-playing");

        // The PTZ panel, then its zoom and preset tabs, chosen with a tap on their segment.
        tap(*live_->ptzButton, "the PTZ button");
        settle(kit::Keyboard::animationDuration() + 0.2);
        need(live_->ptzButton->isFirstResponder() && live_->ptzButton->segment, "the PTZ panel did not open");
        shot("live-ptz");
        for (auto [index, name] : {std::pair{1, "live-ptz-zoom"}, std::pair{4, "live-ptz-presets"}}) {
            auto segment = live_->ptzButton->segment;
            const kit::Rect b = segment->bounds();
            const double width = b.width() / segment->numberOfSegments();
            tapAt(segment->convertPoint({b.origin.x + width * (index + 0.5), b.origin.y + b.height() / 2}, nullptr));
            settle(0.3);
            need(segment->selectedSegmentIndex() == index, std::string("the tap did not choose the tab of ") + name);
            shot(name);
        }
        closePanel(*live_->ptzButton);
        panelShot(*live_->recordButton, "live-record");
        holdShot(*live_->recordButton, MonitorButton::kRecordTag, 5.2, "live-recording");
        panelShot(*live_->intercomButton, "live-talk");
        holdShot(*live_->intercomButton, MonitorButton::kTalkTag, 1.55, "live-talking");

        tap(*live_->nameButton, "the place name");
        settle(0.3);
        shot("live-places");
        auto choice = driver_->findByText(live_->placeString + "[0]");
        need(choice != nullptr, "no place list");
        tap(*choice, "a place");
        settle(0.3);

        tap(*live_->aegistButton, "the guard button");
        settle(0.5);
        shot("live-hint");
        settle(UIViewControllerHUD::kHintSeconds + 1);

        // The snapshot's hint comes once the picture is on disk.
        tap(*live_->screenButton, "the snapshot button");
        need(pump([&] {
                 auto overlays = driver_->overlays();
                 return !overlays.empty() && overlays.back()->labelText() == MonitoringPlayController::kSnapshotSaved;
             }),
             "the snapshot was not saved");
        settle(0.5);
        shot("live-snapshot");
        settle(UIViewControllerHUD::kHintSeconds + 1);

        tapAt({160, 284});
        settle(0.3);
        shot("live-bars-hidden");
        tapAt({160, 284});
        settle(0.3);

        // A swipe to the left plays the camera before this one in its node.
        auto& gate = *world_.relays.at("cam-101");
        auto lastPicture = live_->monitorView->image();
        need(driver_->swipe(*live_->topView, kit::SwipeDirection::Left), "the swipe did not land");
        need(pump([&] { return !live_->isMonitoring || live_->camera()->m_strCameraId == "cam-101"; }, 20),
             "the swipe did not change the camera");
        need(pump([&] {
                 int n = 0;
                 for (const auto& f : gate.sentFrames()) n += f.connection == 1;
                 return n == kFrames && live_->monitorView->image() && live_->monitorView->image() != lastPicture;
             }, 30),
             "the neighbour camera did not play");
        waitForLastPicture();
        settle(0.5);
        shot("live-neighbour");
        leaveLive();

        // A camera whose relay cannot be reached: the play gives up and says so.
        lobby.setRefuse(true);
        openLive("Lobby");
        settle(MonitoringLandscapeController::kStartDelay + 0.2);
        need(pump([&] { return !live_->loadingView->isAnimating() && !driver_->overlays().empty(); }, 60),
             "the unreachable camera did not give up");
        settle(0.5);
        shot("live-unplayable");
        settle(UIViewControllerHUD::kHintSeconds + 1);
        leaveLive();
        lobby.setRefuse(false);
    }

    // ---- the next start: the remembered user is signed in by the splash

    void restart() {
        ClientLaunch::shutdown(*app_);
        driver_.reset();
        app_.reset();
        kit::Application::shared().reset();
        world_.lookup.pushFault(HeldAnswer());
        app_ = ClientLaunch::launch();
        driver_ = std::make_unique<kit::TestDriver>(app_->window());
        settle(1);
        need(std::dynamic_pointer_cast<AutoLoginViewController>(app_->monitorController()->presentedViewController()) !=
                 nullptr,
             "the automatic log-in did not start");
        shot("auto-login-waiting");
        auto monitor = app_->monitorController();
        need(pump([&] {
                 auto shown = monitor->presentedViewController();
                 return !shown || shown->isBeingDismissed();
             }, 40),
             "the automatic log-in did not complete");
        settle(1);
    }

    const GalleryOptions& options_;
    World& world_;
    std::map<std::string, const ShotInfo*> info_;
    std::set<std::string> taken_;
    std::shared_ptr<kit::VirtualClock> clock_;
    std::shared_ptr<AppDelegate> app_;
    std::unique_ptr<kit::TestDriver> driver_;
    std::shared_ptr<MonitoringLandscapeController> live_;
};

}  // namespace

bool registerSceneFamily(SceneFamily family) {
    families().push_back(std::move(family));
    return true;
}

const std::vector<ShotInfo>& allShots() {
    static const std::vector<ShotInfo> all = [] {
        std::vector<ShotInfo> shots = kShots;
        for (const auto& family : sortedFamilies()) shots.insert(shots.end(), family.shots.begin(), family.shots.end());
        return shots;
    }();
    return all;
}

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
        md += "| <img src=\"" + std::string(s.name) + ".png\" width=\"" + (s.landscape ? "284" : "160") + "\"> | " +
              s.title + "<br>`" + s.name + ".png` | " + s.caption + " |\n";
    }
    return md;
}

int runGallery(const GalleryOptions& options, std::string* error) {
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
    if (ec) {
        *error = "cannot make " + options.outDir;
        return 1;
    }
    setenv("TZ", "UTC", 1);
    tzset();
    kit::Date::setNowProvider([] { return kit::Date{kWallClock}; });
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
    road.shutdown();
    world.stop();
    kit::Date::setNowProvider(nullptr);
    if (status == 0 && options.only.empty()) {
        const std::string path = (fs::path(options.outDir) / "README.md").string();
        FILE* f = std::fopen(path.c_str(), "w");
        const std::string md = indexMarkdown();
        if (!f || std::fwrite(md.data(), 1, md.size(), f) != md.size() || std::fclose(f) != 0) {
            *error = "cannot write " + path;
            return 1;
        }
        std::printf("  %s\n", path.c_str());
    }
    return status;
}

}  // namespace screens
