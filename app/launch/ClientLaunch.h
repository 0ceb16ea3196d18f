#pragma once
// The start-up of vyr-client, in the order a person's phone runs it: the status
// bar's style, the window, the four tab roots (device tree, conversations,
// message tab, profile) each in its navigation controller under the tab bar,
// the remote-notification registration, the messaging library (its
// registration, automatic contact fetch, the local store, the application's
// messaging events with the unread badge), the window shown, the appearance
// applied, the badge again and the store's version check. It signs in to
// nothing: the device-tree tab presents the log-in screens when it loads.

#include <memory>

#include "app/base/AppDelegate.h"
#include "platform/kit/graphics/Image.h"

struct ClientLaunch {
    // The messaging library's registration.
    static constexpr const char* kAppKey = "wexhalmor#pivrastelukobe482";
    static constexpr const char* kPushCertificate = "TarnixPush_Orvella_Production";
    // Badge, sound and alert.
    static constexpr unsigned kRemoteNotificationTypes = 7;

    static std::shared_ptr<AppDelegate> launch();
    // The client's logo, the desktop window's icon.
    static std::shared_ptr<kit::Image> windowIcon();
    // Signs out of both services and takes the screens down.
    static void shutdown(AppDelegate& app);
};
