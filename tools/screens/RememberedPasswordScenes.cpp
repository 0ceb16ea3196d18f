// A sign-in whose password the keychain cannot keep: the person logs out on
// the profile tab and signs in again through the form while a file stands
// where the keychain folder belongs. The sign-in completes and the hint says
// the next start will ask for the password. The keychain folder is put back.
#include <filesystem>
#include <fstream>

#include "app/base/AppDelegate.h"
#include "app/signin/LoginViewController.h"
#include "app/profile/ProfileViewController.h"
#include "monitor/screens/MonitorIndexController.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/TestDriver.h"
#include "tools/screens/Scenes.h"

namespace remembered_password_scenes {

namespace fs = std::filesystem;

// The profile tab's log-out row.
constexpr kit::IndexPath kLogOutRow{4, 0};

void run(screens::SceneContext& c) {
    auto& d = c.driver();
    auto profile = c.app().profileController();
    c.need(profile && d.tapTab(3), "cannot tap the profile tab");
    c.settle(1);
    auto& table = *profile->theTableView();
    c.need(d.scrollRowIntoView(table, kLogOutRow), "the log-out row cannot be scrolled to");
    auto cell = table.cellForRow(kLogOutRow);
    auto logOut = cell ? cell->contentView()->viewWithTag(ProfileViewController::kLogOutButtonTag) : nullptr;
    c.need(logOut && d.tap(*logOut), "the log-out button cannot be tapped");
    auto monitor = c.app().monitorController();
    auto form = [&] { return std::dynamic_pointer_cast<LoginViewController>(monitor->presentedViewController()); };
    c.need(c.pump([&] { return form() != nullptr; }), "the log-in form did not come up");
    c.settle();

    // The keychain folder moved aside, a file in its place.
    const fs::path folder = fs::path(kit::AppHome::path()) / "Library" / "Keychains";
    const fs::path aside = folder.string() + ".kept";
    std::error_code ec;
    fs::rename(folder, aside, ec);
    c.need(!ec, "the keychain folder cannot be moved aside");
    std::ofstream(folder) << "not a folder";

    screens::signInThroughForm(c);
    c.settle(0.5);
    c.shot("login-password-not-remembered");
    c.settle(2);

    fs::remove(folder, ec);
    fs::rename(aside, folder, ec);
    c.need(!ec, "the keychain folder cannot be put back");
}

// After the other sign-out: it also ends the messaging session and signs in again.
const bool registered = screens::registerSceneFamily(
    {95,
     {{"login-password-not-remembered", "Signed in, password not remembered",
       "Signed in again through the form after \"注销\" while the keychain could not keep the password (a file where "
       "its folder belongs): the device tree is up and the hint says the password was not saved, so the next start "
       "asks for it.",
       false}},
     run});

}  // namespace remembered_password_scenes
