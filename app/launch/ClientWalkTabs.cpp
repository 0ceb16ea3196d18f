// The two tabs off the roads: the message tab with its edit bar, the profile
// tab with its nick-name form and its pages.
#include <string>

#include "app/profile/ChangeNickViewController.h"
#include "app/launch/ClientWalk.h"
#include "app/launch/ClientWalkSteps.h"
#include "app/profile/ProfileViewController.h"
#include "monitor/screens/MessageIndexController.h"
#include "monitor/screens/MonitorIndexController.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"

using walksteps::onTop;
using walksteps::until;

// Each step waits on a condition through until(), 30 seconds at most by default, and the first one
// that does not hold ends the run with fail()'s value. The order matters: the edit bar has to be
// gone before the profile tab is tapped, and every pushed page has to be left before the next row
// is tapped. On success the device tree is on top again and the result is 0.
int ClientWalk::tabScreens() {
    step("opening the message tab");
    auto messages = app_->messageController();
    if (!messages || !driver_.tapTab(2)) return fail("the message tab cannot be tapped");
    // Its list comes a moment after its view loads.
    if (!until([&] { return driver_.topViewController() == messages && messages->theTableView(); }) ||
        !arrived(messages))
        return fail("the message tab did not show");
    shot("12-message-tab.png", "the message tab");
    // The item is fetched once and tapped twice: the first tap brings the edit bar up, the second
    // sends it away.
    auto edit = messages->navigationItem().rightBarButtonItem();
    if (!edit || !driver_.tapBarButton(*edit)) return fail("\"编辑\" cannot be tapped");
    // The bar is where it goes as soon as its move starts.
    auto bar = messages->editView();
    if (!bar || !until([&] { return driver_.isVisible(*bar); })) return fail("the edit bar did not come up");
    shot("13-message-tab-editing.png", "the message tab's edit bar");
    if (!driver_.tapBarButton(*edit)) return fail("\"取消\" cannot be tapped");
    // It lies on the window over the tab bar until its move down has ended.
    if (!until([&] { return !bar->window(); })) return fail("the edit bar did not go");
    // Drops this function's own hold on the bar, which would otherwise last through the whole
    // profile part.
    bar.reset();

    step("opening the profile tab");
    auto profile = app_->profileController();
    if (!profile || !driver_.tapTab(3)) return fail("the profile tab cannot be tapped");
    // The label is read only once the tab is on top. An empty nick name counts as not loaded yet,
    // so the wait goes on until text arrives or the time runs out.
    if (!until([&] { return driver_.topViewController() == profile && !profile->nicknameLabel()->text().empty(); }) ||
        !arrived(profile))
        return fail("the profile tab shows no nick name");
    shot("14-profile.png", "the profile tab");
    if (!driver_.tap(*profile->nicknameLabel())) return fail("the nick name cannot be tapped");
    if (!arrived(onTop<ChangeNickViewController>(driver_))) return fail("the nick-name form did not open");
    shot("15-nick.png", "the nick-name form");
    if (!goBack()) return fail("the nick-name form cannot be left");
    struct Page {
        kit::IndexPath row;
        const char* file;
        const char* what;
    };
    // The paths are {section, row}, and the sections follow AccountRows::pageForSection: {2, 0},
    // for instance, is section 2, the feedback page.
    for (const Page& page : {Page{{1, 0}, "16-password.png", "the password form"},
                             Page{{2, 0}, "17-feedback.png", "the feedback page"},
                             Page{{3, 0}, "18-about.png", "the about page"}}) {
        // Taken before the tap, since the wait below looks for a top screen other than this one.
        // Read after the tap, it could already be the new page, and the wait would then see no
        // change.
        auto top = driver_.topViewController();
        if (!driver_.tapRow(*profile->theTableView(), page.row) || !until([&] { return driver_.topViewController() != top; }) ||
            !arrived(driver_.topViewController()))
            return fail(std::string("cannot open ") + page.what);
        shot(page.file, page.what);
        if (!goBack()) return fail(std::string("cannot leave ") + page.what);
    }
    auto monitor = app_->monitorController();
    if (!driver_.tapTab(0) || !until([&] { return driver_.topViewController() == monitor && monitor->isVisible(); }))
        return fail("the device-tree tab cannot be tapped");
    return 0;
}
