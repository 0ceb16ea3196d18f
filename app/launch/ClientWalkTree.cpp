// The device tree's road: the log-in form, the tree, a live camera with its
// command panel, a swipe to its neighbour, back; then the screens around the
// tree (a camera's history, device adding by zone, by hand and by QR code).
#include <cstdio>

#include "app/launch/ClientWalk.h"
#include "app/launch/ClientWalkSteps.h"
#include "app/signin/LoginViewController.h"
#include "monitor/screens/AddDeviceViewController.h"
#include "monitor/screens/AutoAddDeviceViewController.h"
#include "monitor/screens/ChooseDateViewController.h"
#include "monitor/screens/HistoryViewController.h"
#include "monitor/screens/MonitorButton.h"
#include "monitor/screens/MonitorIndexController.h"
#include "monitor/screens/MonitoringLandscapeController.h"
#include "monitor/scan/QRCodeViewController.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationBar.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TextField.h"

using walksteps::firstOnlineCamera;
using walksteps::onTop;
using walksteps::until;

int ClientWalk::signIn() {
    auto monitor = app_->monitorController();
    if (!monitor) return fail("no device-tree screen");
    std::shared_ptr<LoginViewController> form;
    if (!until([&] {
            form = std::dynamic_pointer_cast<LoginViewController>(monitor->presentedViewController());
            return form && form->isVisible();
        }))
        return fail("the log-in form is not shown");
    shot("01-login.png", "the log-in form");

    driver_.type(*form->accountText(), options_.user);
    driver_.type(*form->PSDText(), options_.password);
    auto login = driver_.findByTag(LoginViewController::kLoginTag);
    if (!login || !driver_.tap(*login)) return fail("the log-in button cannot be tapped");
    step("signing in as \"" + options_.user + "\"");
    // The form leaves once the platform and the messaging service let the user in; the tree
    // shows when its dismissal has ended.
    if (!until([&] { return !monitor->presentedViewController() && !monitor->nodesArray().empty() && monitor->isVisible(); },
               40))
        return fail("the sign-in did not complete");
    step("signed in; the device tree:");
    auto table = monitor->tableView();
    for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
        auto cell = monitor->cellForRow(*table, {0, row});
        auto camera = std::dynamic_pointer_cast<MonitorListTableViewCell>(cell);
        std::string text = camera ? "    " + camera->monitorNameLabel()->text() : cell->textLabel()->text();
        seen_.rows.push_back(text);
        std::printf("    %s\n", text.c_str());
    }
    shot("02-tree.png", "the device tree");
    return 0;
}

int ClientWalk::deviceTree() {
    auto monitor = app_->monitorController();
    auto table = monitor->tableView();
    int row = firstOnlineCamera(*monitor);
    if (row < 0) return fail("no online camera to open");
    // Dragged into reach as a person does; the tree may be longer than the screen.
    if (!driver_.scrollRowIntoView(*table, {0, row})) return fail("the camera's row cannot be scrolled into reach");
    auto cell = std::dynamic_pointer_cast<MonitorListTableViewCell>(table->cellForRow({0, row}));
    if (!cell || !driver_.tap(*cell->startMonitoringBtn())) return fail("the live button cannot be tapped");
    step("opening \"" + cell->monitorNameLabel()->text() + "\"");
    auto nav = monitor->navigationController();
    auto live = std::dynamic_pointer_cast<MonitoringLandscapeController>(nav->topViewController());
    if (!live) return fail("the live view did not open");
    if (!watch(*live)) return fail("no picture arrived");
    shot("03-live.png", "the live view");
    if (options_.everyScreen) {
        step("opening the command panel");
        if (!driver_.tap(*live->ptzButton)) return fail("the PTZ button cannot be tapped");
        // Up at once: a panel's move ends where it goes as it starts.
        if (!until([&] { return live->ptzButton->isFirstResponder(); })) return fail("the command panel did not open");
        shot("04-live-ptz.png", "the command panel");
        // A tap on the picture away from the panel closes it.
        driver_.tapAt(live->view()->convertPoint({live->view()->bounds().width() - 20, 100}, nullptr));
        if (!until([&] { return !live->ptzButton->isFirstResponder(); })) return fail("the command panel did not close");
    }

    // A swipe to the left plays the camera before this one in the node.
    step("swiping to the neighbour camera");
    if (!driver_.swipe(*live->topView, kit::SwipeDirection::Left)) return fail("the swipe did not land");
    if (!watch(*live)) return fail("no picture arrived after the swipe");
    shot("05-neighbour-camera.png", "the neighbour camera");

    step("going back");
    if (!driver_.tap(*live->backButton)) return fail("the back button cannot be tapped");
    // The live view leaves once its play has stopped; the tree shows when the pop has ended.
    if (!until([&] { return nav->topViewController() == monitor && monitor->isVisible(); }))
        return fail("the live view did not close");
    seen_.backAtTree = true;
    shot("06-back.png", "back at the device tree");
    // The live view hid the bar; leaving gives it back, with the tree's title and its "+".
    auto bar = nav->navigationBar();
    auto add = monitor->navigationItem().rightBarButtonItem();
    seen_.treeBarShown = driver_.isVisible(*bar) && bar->frame().height() > 0;
    seen_.treeTitleShown = bar->titleLabel() && driver_.isVisible(*bar->titleLabel()) &&
                           bar->titleLabel()->text() == monitor->title();
    seen_.addButtonShown = add && add->view() && driver_.isVisible(*add->view());
    if (!seen_.treeBarShown || !seen_.treeTitleShown || !seen_.addButtonShown)
        return fail("back at the tree, its navigation bar, title or \"+\" button is not shown");
    return 0;
}

bool ClientWalk::watch(MonitoringLandscapeController& live) {
    size_t before = seen_.played.size();
    std::string previous = seen_.played.empty() ? std::string() : seen_.played.back();
    // A swipe's stop ends first: until then the old camera's pictures may still come in.
    if (!until([&] { return !live.stopping(); }, 60)) return false;
    auto lastPicture = previous.empty() ? nullptr : live.monitorView->image();
    // A new camera, and a decoded picture of its own (not the named placeholder a stop leaves).
    bool shown = until(
        [&] {
            auto image = live.monitorView->image();
            return live.hasVideoRect() && image && image != lastPicture && image->name().empty() && live.camera() &&
                   live.camera()->m_strCameraName != previous;
        },
        20);
    if (!shown) return false;
    if (onPlaying_) onPlaying_(live);
    // Watched for as long as the options say, as a person looks at a camera: no wait for anything.
    kit::RunLoop::main().runFor(options_.seconds);
    auto image = live.monitorView->image();
    std::string name = live.camera() ? live.camera()->m_strCameraName : live.placeString;
    seen_.played.push_back(name);
    seen_.pictureSizes.emplace_back(image->pixelWidth(), image->pixelHeight());
    seen_.sizeFigures.push_back(live.sizeButton->currentTitle());
    std::printf("  playing \"%s\": %dx%d pictures, %s\n", name.c_str(), image->pixelWidth(), image->pixelHeight(),
                seen_.sizeFigures.back().c_str());
    return seen_.played.size() > before;
}

int ClientWalk::monitorScreens() {
    auto monitor = app_->monitorController();
    auto table = monitor->tableView();
    const int row = firstOnlineCamera(*monitor);
    if (row < 0 || !driver_.scrollRowIntoView(*table, {0, row})) return fail("no camera row for its history");
    auto cell = std::dynamic_pointer_cast<MonitorListTableViewCell>(table->cellForRow({0, row}));
    step("opening the history of \"" + (cell ? cell->monitorNameLabel()->text() : std::string()) + "\"");
    if (!cell || !driver_.tap(*cell->historyMonitorBtn())) return fail("the history button cannot be tapped");
    auto history = onTop<HistoryViewController>(driver_);
    if (!arrived(history)) return fail("the history screen did not open");
    shot("07-history.png", "the history screen");
    step("choosing its times");
    if (!driver_.tap(*history->chooseDateButton)) return fail("the time button cannot be tapped");
    if (!arrived(onTop<ChooseDateViewController>(driver_))) return fail("the time choice did not open");
    shot("08-history-times.png", "the time choice");
    for (int i = 0; i < 2; ++i)
        if (!goBack()) return fail("the history screens cannot be left");

    step("adding a device");
    auto add = monitor->navigationItem().rightBarButtonItem();
    if (!add || !driver_.tapBarButton(*add)) return fail("the \"+\" button cannot be tapped");
    auto zones = onTop<AutoAddDeviceViewController>(driver_);
    if (!arrived(zones)) return fail("device adding did not open");
    shot("09-device-add.png", "device adding by zone");
    auto manualItem = zones->navigationItem().rightBarButtonItem();
    if (!manualItem || !driver_.tapBarButton(*manualItem)) return fail("\"手动添加\" cannot be tapped");
    auto manual = onTop<AddDeviceViewController>(driver_);
    if (!arrived(manual)) return fail("adding by hand did not open");
    shot("10-device-add-manual.png", "device adding by hand");
    step("scanning a QR code");
    auto scan = manual->deviceText->rightView();
    if (!scan || !driver_.tap(*scan)) return fail("the scan button cannot be tapped");
    auto qr = onTop<QRCodeViewController>(driver_);
    if (!arrived(qr)) return fail("the QR-code scanner did not open");
    // The camera's first picture, or the frame saying there is none.
    until([&] { return !qr->hasCamera() || (qr->preview() && qr->preview()->image()); });
    shot("11-qr-scan.png", "the QR-code scanner");
    for (int i = 0; i < 3; ++i)
        if (!goBack()) return fail("device adding cannot be left");
    if (driver_.topViewController() != monitor) return fail("device adding did not go back to the tree");
    return 0;
}
