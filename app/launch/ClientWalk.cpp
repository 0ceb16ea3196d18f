/*
 * Runs the walk's stages in a fixed order and holds the helpers they share for waiting, recording,
 * failing and going back. The first stage to return non-zero ends the walk, so each stage may
 * count on the screen the one before it left on top. Waits spin the main run loop, which lets the
 * client go on working in between. What was seen gathers in seen_, and the reason for a stop in
 * error_.
 */
#include "app/launch/ClientWalk.h"

#include <cstdio>
#include <filesystem>

#include "VyrSDK/MessagingService/UI/contacts/lists/ContactsViewController.h"
#include "app/launch/ClientWalkSteps.h"
#include "monitor/screens/MonitorIndexController.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/RefreshControl.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TestDriver.h"

namespace walksteps {

// False means the time ran out. On success the loop turns once more before the caller goes on, and
// `seen` is not tested again after that turn.
bool until(const std::function<bool()>& seen, double seconds) {
    auto& loop = kit::RunLoop::main();
    if (!loop.runUntil(seen, seconds)) return false;
    loop.runOnce(0);
    return true;
}

int firstOnlineCamera(const MonitorIndexController& monitor) {
    const auto& rows = monitor.nodesArray();
    for (size_t i = 0; i < rows.size(); ++i)
        if (MonitorIndexController::isPlayableCamera(*rows[i])) return static_cast<int>(i);
    return -1;
}

bool contactsLoaded(kit::TestDriver& driver, ContactsViewController& contacts) {
    return contacts.isVisible() && !contacts.slimeView()->isRefreshing() && driver.overlays().empty();
}

}  // namespace walksteps

using walksteps::until;

// driver_ is built from app_, not from `app`, which has been moved from by then; this needs app_
// declared before driver_ in the class.
ClientWalk::ClientWalk(std::shared_ptr<AppDelegate> app, Options options)
    : app_(std::move(app)), options_(std::move(options)), driver_(app_->window()) {}

int ClientWalk::run() {
    if (int failed = signIn()) return failed;
    if (int failed = deviceTree()) return failed;
    if (options_.everyScreen) {
        if (int failed = monitorScreens()) return failed;
        if (int failed = tabScreens()) return failed;
    }
    if (int failed = chat()) return failed;
    // Comes after chat(), which leaves the conversation list on top and the friend among the
    // contacts; contactScreens() needs both.
    if (options_.everyScreen) {
        if (int failed = contactScreens()) return failed;
    }
    return elsewhere();
}

int ClientWalk::fail(const std::string& why) {
    error_ = why;
    return 1;
}

void ClientWalk::step(const std::string& text) const { std::printf("  %s\n", text.c_str()); }

void ClientWalk::shot(const std::string& name, const std::string& what) {
    if (options_.shotsFolder.empty()) return;
    std::filesystem::create_directories(options_.shotsFolder);
    std::string path = options_.shotsFolder + "/" + name;
    if (driver_.screenshot(path, kit::Screen::main().scale()))
        std::printf("  screenshot of %s: %s\n", what.c_str(), path.c_str());
}

bool ClientWalk::arrived(const std::shared_ptr<kit::ViewController>& screen) {
    // On screen once its push has ended (what it lays out as it appears has run then too).
    if (!screen || !until([&] { return screen->isVisible(); })) return false;
    seen_.screens.push_back(screen->title());
    return true;
}

// A left item set by the screen wins over the standard back button.
bool ClientWalk::goBack() {
    auto top = driver_.topViewController();
    if (!top) return false;
    auto left = top->navigationItem().leftBarButtonItem();
    if (!(left ? driver_.tapBarButton(*left) : driver_.tapBackButton())) return false;
    // The screen under it shows once the pop has ended: until then the leaving one covers it.
    return until([&] {
        auto under = driver_.topViewController();
        return under && under != top && under->isVisible();
    });
}
