#pragma once
// The navigation controller of each tab: light status bar, content below the bar.

#include "platform/kit/ui/NavigationController.h"

class BaseNavigationController : public kit::NavigationController {
public:
    using kit::NavigationController::NavigationController;

    kit::StatusBarStyle preferredStatusBarStyle() const override { return kit::StatusBarStyle::LightContent; }
    bool prefersStatusBarHidden() const override { return false; }
    void viewDidLoad() override;
};

// Every navigation controller of the application, ours or not, lets the screen
// on top of its stack decide rotation. Installed once at start-up.
struct UINavigationControllerAutorotate {
    static void install();
};
