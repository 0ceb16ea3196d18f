#include "monitor/screens/MonitoringTableViewController.h"

#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"

namespace {
using kit::ControlState::Normal;
}  // namespace

void MonitoringTableViewController::loadView() { setView(BuildMonitoringTableInterface(*this)); }

void MonitoringTableViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    placeListHidesWhenClosed_ = false;
    setUpPlayView(kit::Rect(145, 90, 30, 30));

    auto bg = std::make_shared<kit::ImageView>(kit::Image::named("bg"));
    bg->setFrame(view()->bounds());
    view()->insertSubview(bg, 0);

    menuToken_ = kit::RunLoop::main().after(0.1, kit::weakCallback(*this, &MonitoringTableViewController::addBottomButton));
}

void MonitoringTableViewController::addBottomButton() {
    const double h = view()->bounds().height();
    if (mtableview) mtableview->setFrame(kit::Rect(0, 0, view()->bounds().width(), h));
    floatButton = std::make_shared<MonitorButton>(kit::Rect(140, h - 40, 40, 40));
    floatButton->setBackgroundImage(kit::Image::named("btn_float_fault"), Normal);
    floatButton->addTarget(kit::weakCallback(*this, &MonitoringTableViewController::monitorSetting),
                           kit::ControlEvent::TouchUpInside);
    view()->addSubview(floatButton);
    addDefinitionMenu(kit::Rect(260, 170, 45, 26));
}

// Not the base screen's appearance work: the title stays as this screen set it.
void MonitoringTableViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    if (landscapeShown_) {
        landscapeShown_ = false;
        // Back from the landscape view: its play (perhaps of a neighbour camera) comes back here.
        if (_monitorLandscape && _monitorLandscape->handedBackPlay()) {
            adoptPlay(*_monitorLandscape);
            return;
        }
        if (_monitorLandscape) takeCamera(*_monitorLandscape);
    }
    if (resumeAfterStop()) return;
    if (isMonitoring) {
        changePlayCallBack();
        return;
    }
    scheduleStart();
}

void MonitoringTableViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    // The landscape view starts its own play when this one had none yet.
    cancelStart();
}

void MonitoringTableViewController::tapAction(kit::GestureRecognizer*) {
    // A stop under way ends here first (a leave, or the restart of a swipe).
    if (stopping()) return;
    if (!_monitorLandscape) _monitorLandscape = std::make_shared<MonitoringLandscapeController>();
    _monitorLandscape->setHandsBackPlay(true);
    if (isMonitoring) {
        _monitorLandscape->adoptPlay(*this);
        isMonitoring = false;
    } else {
        _monitorLandscape->takeCamera(*this);
    }
    landscapeShown_ = true;
    if (auto nav = navigationController()) nav->pushViewController(_monitorLandscape, false);
}
