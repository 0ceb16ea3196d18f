#pragma once
// The upright live view: the camera's picture as it comes (not fitted), the
// place name with its drop-down list under it, the definition menu and one
// floating button for the pan-tilt-zoom panel. It plays, stops and swipes to
// neighbour cameras as the landscape view does (MonitoringPlayController).
//
// A tap on the picture area opens the landscape view over it. A running play
// goes along: the landscape view adopts it, and hands it back when the user
// comes back, so there is always exactly one screen that believes it plays
// and the back button of this one always leads out.

#include "monitor/screens/MonitoringLandscapeController.h"

class MonitoringTableViewController : public MonitoringPlayController {
public:
    MonitoringTableViewController() = default;

    // The floating PTZ button, made in code.
    std::shared_ptr<MonitorButton> floatButton;
    // Made at the first tap on the picture, then reused.
    std::shared_ptr<MonitoringLandscapeController> monitorLandscape() const { return _monitorLandscape; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return kit::InterfaceOrientationMask::Portrait; }

    void addBottomButton();
    void tapAction(kit::GestureRecognizer* gesture) override;

private:
    std::shared_ptr<MonitoringLandscapeController> _monitorLandscape;
    // The landscape view is (or was last) on top of this one.
    bool landscapeShown_ = false;
    kit::CancelToken menuToken_;
};

// Builds the portrait live view's interface: the views, the outlets and the actions.
std::shared_ptr<kit::View> BuildMonitoringTableInterface(MonitoringTableViewController& owner);
