#pragma once
// What vyr-client sets up before the user sees anything: the screen, the
// local store, the messaging library's registration, the application
// delegate's record, and the window with the device-tree tab in its
// navigation controller (which presents the log-in screens). The start-up
// sequence with the tab bar builds on this.

#include <memory>

#include "app/AppDelegate.h"

struct ClientLaunch {
    static std::shared_ptr<AppDelegate> launch();
    // Signs out of both services and takes the screens down.
    static void shutdown(AppDelegate& app);
};
