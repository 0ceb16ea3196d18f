// The monitoring screens around the live views: the portrait live view with
// its place list and a camera it cannot play, the history screen and its time choice, device adding, the
// group screen and its search, the camera list, and the map with a callout.
// None of them is opened by the device tree's rows; each is brought up as the
// screen that opens it would, then driven by taps and typing.
#include <functional>

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/base/AppDelegate.h"
#include "app/base/UIViewControllerHUD.h"
#include "monitor/screens/AddDeviceViewController.h"
#include "monitor/screens/AutoAddDeviceViewController.h"
#include "monitor/screens/HistoryViewController.h"
#include "monitor/screens/MapViewController.h"
#include "monitor/screens/MonitorDetailViewController.h"
#include "monitor/screens/MonitorIndexController.h"
#include "monitor/screens/MonitorListTableViewController.h"
#include "monitor/screens/MonitoringTableViewController.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/SearchBar.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "sim/relay/RelayServer.h"
#include "tools/screens/Scenes.h"

namespace monitor_more_scenes {

using screens::SceneContext;

// Brings up the monitoring screens one after another, drives them with taps and typing, and takes
// a shot at each state. The portrait scenes find their camera by name in the SDK's node tree,
// depth first with the first match winning, and hand that node to the screen before pushing it.
// The other scenes mostly reach a next screen by tapping and then cast the stack's top controller
// to the class they expect, so a wrong screen shows up as a null pointer. Each scene ends back on
// the device tree, which is where the next one starts.
VyrTreeNodeData* CameraNamed(const std::string& name, VyrTreeNodeData* node) {
    if (!node) return nullptr;
    if (node->m_pSxt && node->m_pSxt->m_strCameraName == name) return node;
    for (auto* child : node->m_vecChildren)
        if (auto* found = CameraNamed(name, child)) return found;
    return nullptr;
}

// Looks the stack up through the app on each call, so waiting conditions compare against the
// controller that is on top at that moment.
std::shared_ptr<kit::NavigationController> Stack(SceneContext& c) {
    return c.app().monitorController()->navigationController();
}

// Pops the screens over the device tree one by one with the bar's back button.
void BackToTree(SceneContext& c) {
    auto nav = Stack(c);
    // Stops at two controllers, the tree and the first screen pushed over it, and leaves that last
    // one to c.back(). From tree, group, list and map (4) the button is tapped twice; from tree
    // and history (2) not at all.
    while (nav->viewControllers().size() > 2) {
        c.need(c.driver().tapBackButton(), "cannot go back");
        // The slide must be over before the next round, which taps the back button of the screen
        // that has just come to the top.
        c.settle(kit::ViewController::kTransitionDuration + 0.3);
    }
    c.back();
}

void Portrait(SceneContext& c) {
    auto& d = c.driver();
    auto* lobby = CameraNamed("Lobby", SdkGetRootNode());
    c.need(lobby != nullptr, "no camera Lobby");
    auto portrait = std::make_shared<MonitoringTableViewController>();
    // Place name and node are both set before the push, so the screen has them by the time its
    // view comes up.
    portrait->placeString = lobby->m_pSxt->m_strCameraName;
    portrait->setDeviceNode(lobby);
    c.push(portrait);
    c.settle(1);
    c.need(c.pump([&] { return portrait->monitorView->image() != nullptr; }), "no picture in the portrait view");
    // The camera sends a fixed number of frames: wait for its last picture, so the shot is the same each run.
    for (auto last = portrait->monitorView->image();;) {
        // The result is ignored on purpose: running the full second without a new picture is how
        // the end of the camera's frames is recognised. A changed picture ends the wait early,
        // becomes the new last one and starts another second.
        c.pump([&] { return portrait->monitorView->image() != last; }, 1.0);
        if (portrait->monitorView->image() == last) break;
        last = portrait->monitorView->image();
    }
    c.shot("portrait-live");

    c.need(d.tap(*portrait->nameButton), "cannot open the place list");
    c.settle();
    c.shot("portrait-places");
    // The entry is tapped by its text rather than by position, so the list must hold at least four
    // names and the fourth must be visible.
    c.need(d.tapText(portrait->datasArray[3]), "cannot choose a place");
    c.settle();

    // The leaving stop reports on the main loop; the screen goes when it has.
    auto left = portrait->navigationItem().leftBarButtonItem();
    c.need(left && d.tapBarButton(*left), "cannot tap back");
    c.need(c.pump([&] { return Stack(c)->topViewController() == c.app().monitorController(); }), "the portrait view stayed");
    c.settle(1);
}

// A camera whose relay refuses every connection: the portrait view's picture says the play
// failed, and so does the landscape view a tap opens on that play.
void PortraitUnplayable(SceneContext& c) {
    auto& d = c.driver();
    auto& relay = c.relay("cam-102");
    // Refusal is switched on before the screen is pushed, so that even the first connection
    // attempt fails. The relay outlives this scene, which is why the setting is taken back at the
    // end.
    relay.setRefuse(true);
    auto portrait = std::make_shared<MonitoringTableViewController>();
    portrait->placeString = "Lobby";
    portrait->setDeviceNode(CameraNamed("Lobby", SdkGetRootNode()));
    c.push(portrait);
    // Lets the start delay pass first, so that the limit of 60 below is spent on the connection
    // attempts alone.
    c.settle(MonitoringPlayController::kStartDelay + 0.2);
    const std::string failed = MonitoringPlayController::kRelayFailedText;
    // Both halves are needed: the shot is meant to show the failure text together with a spinner
    // that has stopped.
    c.need(c.pump([&] { return d.findByText(failed) && !portrait->loadingView->isAnimating(); }, 60),
           "the unreachable camera did not give up");
    // Outlasts any passing hint, so the shot proves that the message stays in the picture itself.
    c.settle(UIViewControllerHUD::kHintSeconds + 1);
    c.shot("portrait-unplayable");

    c.need(d.tap(*portrait->monitorView), "cannot tap the picture");
    c.settle(kit::ViewController::kTransitionDuration + 0.3);
    auto landscape = portrait->monitorLandscape();
    // The landscape view comes from the portrait screen and must also be the stack's top, which
    // shows that this very object was opened by the tap.
    c.need(landscape && Stack(c)->topViewController() == landscape, "the landscape view did not open");
    c.settle(UIViewControllerHUD::kHintSeconds + 1);
    c.shot("portrait-unplayable-landscape");
    c.need(d.tap(*landscape->backButton), "cannot leave the landscape view");
    c.settle(kit::ViewController::kTransitionDuration + 0.3);

    auto left = portrait->navigationItem().leftBarButtonItem();
    c.need(left && d.tapBarButton(*left), "cannot tap back");
    // Waits for the screen to be gone and for monitoring to have ended, since the two need not
    // happen at the same moment.
    c.need(c.pump([&] {
               return Stack(c)->topViewController() == c.app().monitorController() && !portrait->isMonitoring;
           }),
           "the portrait view stayed");
    c.settle(1);
    // Lifted only after the play has stopped, so this play cannot connect after all, and later
    // users of the relay find it accepting again.
    relay.setRefuse(false);
}

void History(SceneContext& c) {
    auto& d = c.driver();
    auto history = std::make_shared<HistoryViewController>();
    history->placeString = "Lobby";
    c.push(history);
    c.need(d.tap(*history->chooseDateButton), "cannot open the time choice");
    c.settle(1);
    // The cast gives null when some other screen is on top, which the next check turns into a
    // clear message instead of a crash on choose.
    auto choose = std::dynamic_pointer_cast<ChooseDateViewController>(Stack(c)->topViewController());
    c.need(choose != nullptr, "no time choice");
    c.shot("history-dates-empty");
    // Section 0 holds the start time and section 1 the end time. Each is opened and closed in
    // turn, and only the end time is altered, so the end comes after the start.
    for (int section : {0, 1}) {
        c.need(d.tapRow(*choose->mtableview, {section, 0}), "cannot tap a time row");
        c.settle();
        if (section == 1) {
            // An hour later than the start: the hour wheel turned one step on.
            auto cell = std::dynamic_pointer_cast<kit::DateInputTableViewCell>(choose->mtableview->cellForRow({1, 0}));
            auto picker = cell->datePicker();
            // Aims one row below the picker's centre line, where the next value stands. With a
            // height of 200 and rows of 40, for example, y is 100 + 40 = 140.
            const double y = picker->bounds().height() / 2 + kit::DatePicker::kRowHeight;
            // Wheel positions are not known here, so x is moved across in steps of 4 until the
            // picker reports the last wheel but one; with three wheels that is index 1. The break
            // keeps it to a single tap, hence a single hour.
            for (double x = 2; x < picker->bounds().width(); x += 4)
                if (picker->wheelAt(x) == picker->numberOfWheels() - 2) {
                    // The point was worked out in the picker's own coordinates, while tapAt takes
                    // window coordinates.
                    d.tapAt(picker->convertPointToWindow({x, y}));
                    break;
                }
            c.settle();
            c.shot("history-dates-picker");
        }
        // Ends the editing of this row before the next row or the confirm button is tapped.
        c.need(d.tapText("完成"), "cannot end the time editing");
        c.settle();
    }
    c.shot("history-dates");
    c.need(d.tap(*choose->confirmButton), "cannot confirm the times");
    c.settle(1);
    c.shot("history");
    BackToTree(c);
}

void DeviceAdding(SceneContext& c) {
    auto& d = c.driver();
    c.need(d.tapBarButton(*c.app().monitorController()->navigationItem().rightBarButtonItem()), "no add button");
    c.settle(1);
    auto add = std::dynamic_pointer_cast<AutoAddDeviceViewController>(Stack(c)->topViewController());
    c.need(add != nullptr, "the device-adding screen did not open");
    c.need(d.tapRow(*add->mtableview, {0, 2}), "cannot choose a zone");
    c.need(d.type(*add->passwordText, "123456"), "cannot type the password");
    c.need(d.tap(*add->addButton), "cannot tap add");
    // Kept short so that the screen's answer to the tap is still up in the shot; the longer wait
    // after the shot lets it go before the next tap.
    c.settle(0.3);
    c.shot("device-add");
    c.settle(3);
    c.need(d.tapBarButton(*add->navigationItem().rightBarButtonItem()), "no manual adding");
    c.settle(1);
    auto manual = std::dynamic_pointer_cast<AddDeviceViewController>(Stack(c)->topViewController());
    c.need(manual != nullptr, "the manual adding screen did not open");
    c.need(d.type(*manual->deviceText, "861234567890123"), "cannot type the number");
    c.need(d.tap(*manual->addButton), "cannot tap add");
    c.settle(0.3);
    c.shot("device-add-manual");
    c.settle(3);
    // Two screens lie over the tree here, so the back button is tapped once and c.back() takes the
    // other.
    BackToTree(c);
}

void Lists(SceneContext& c) {
    auto& d = c.driver();
    auto group = std::make_shared<MonitorDetailViewController>();
    group->setTitle("Warehouse");
    // Six equal names let the search below match all of them, which guarantees that the third
    // result exists to be tapped.
    group->datasArray = std::vector<std::string>(6, "Warehouse");
    c.push(group);
    c.settle(0.5);
    c.shot("group-list");
    // The search bar starts out of sight, and typing needs it on screen.
    c.need(d.scrollIntoView(*group->searchBar()), "the search bar stays out of sight");
    c.need(d.type(*group->searchBar()->textField(), "ware"), "cannot type a search");
    c.settle();
    c.shot("group-search");
    // While searching, the results are in a table of their own, so the tap goes to that table and
    // not to the group's list underneath.
    c.need(d.tapRow(*group->strongSearchDisplayController()->searchResultsTableView(), {0, 2}), "cannot tap a result");
    c.settle(1);
    auto list = std::dynamic_pointer_cast<MonitorListTableViewController>(Stack(c)->topViewController());
    c.need(list != nullptr, "the camera list did not open");
    c.shot("camera-list");

    c.need(d.tapBarButton(*list->navigationItem().rightBarButtonItem()), "no map button");
    c.settle(1);
    auto map = std::dynamic_pointer_cast<MapViewController>(Stack(c)->topViewController());
    c.need(map != nullptr, "the map did not open");
    c.shot("map");
    std::shared_ptr<kit::MapAnnotationView> last;
    // Each pass overwrites the view, so the loop ends holding the one for the last annotation.
    // With no annotations it stays null and the check below reports it.
    for (auto& a : map->mMapView->annotations()) last = map->mMapView->viewForAnnotation(a);
    c.need(last && d.tap(*last), "cannot tap the last pin");
    c.settle();
    c.shot("map-callout");
    BackToTree(c);
}

// Registration happens while the program's static objects are initialised, so nothing has to call
// into this namespace. The names listed are those the scenes pass to c.shot, in the order they are
// taken.
const bool registered = screens::registerSceneFamily({
    30,
    {
        {"portrait-live", "Portrait live view", "\"Lobby\" playing upright: the picture as it comes, the data figure, the command row, the place name and the floating PTZ button.", false},
        {"portrait-places", "Portrait live view, place list", "The place name tapped: its six names two to a row under it.", false},
        {"portrait-unplayable", "Portrait live view, camera unreachable", "\"Lobby\" opened upright while its relay refuses every connection: the spinner has stopped and, three seconds on, the black picture still says the connection failed.", false},
        {"portrait-unplayable-landscape", "Portrait live view, failed play turned", "The picture of that failed play tapped: the landscape view takes the play, and its black picture says the connection failed too.", true},
        {"history-dates-empty", "Time choice", "The history screen's time button: the start and end rows before a time is chosen.", false},
        {"history-dates-picker", "Time choice, picker", "The end row tapped: the date and time picker with its done bar, the hour turned one on.", false},
        {"history-dates", "Time choice, chosen", "Both times chosen, written in full to the second.", false},
        {"history", "History", "Back on the history screen of \"Lobby\": the chosen start and end under the picture area.", false},
        {"device-add", "Adding a device", "A zone chosen (its name in the number field and the row marked), a password typed, add tapped: adding is not available, and the screen says so.", false},
        {"device-add-manual", "Adding a device by hand", "A number typed, no password: add asks for the password. The scan button stands in the number field.", false},
        {"group-list", "Group screen", "The entries of \"Warehouse\", each with its index.", false},
        {"group-search", "Group screen, searching", "\"ware\" typed: every entry contains it.", false},
        {"camera-list", "Camera list", "The two zones of the group, each with its live and history buttons; the map button in the bar.", false},
        {"map", "Map", "Four pins around Hangzhou, the region ending on the last one (north-east), the graticule and the place names of the GeoNames index.", false},
        {"map-callout", "Map, callout", "The last pin tapped: the callout bubble over it with a place, a zone and two video buttons; the map centred on it.", false},
    },
    [](SceneContext& c) {
        Portrait(c);
        PortraitUnplayable(c);
        History(c);
        DeviceAdding(c);
        Lists(c);
    },
});

}  // namespace monitor_more_scenes
