/*
 * Hands notices to the desktop through libnotify. The constructor decides once whether the library
 * can be used; show() and the destructor go by that flag, so without a session bus libnotify is
 * never called.
 */
#include "platform/kit/ui/sdl/DesktopNotifier.h"

#include <cstdlib>

#include <libnotify/notify.h>

#include "platform/kit/runtime/Log.h"

namespace kit {

DesktopNotifier::DesktopNotifier(const std::string& appName) {
    // Without a session bus libnotify would try to start one through X: not ours to do.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) return;
    ready_ = notify_init(appName.c_str());
}

DesktopNotifier::~DesktopNotifier() {
    if (ready_) notify_uninit();
}

bool DesktopNotifier::show(const std::string& summary, const std::string& body) {
    bool shown = false;
    if (ready_) {
        NotifyNotification* n = notify_notification_new(summary.c_str(), body.c_str(), nullptr);
        notify_notification_set_timeout(n, NOTIFY_EXPIRES_DEFAULT);
        GError* error = nullptr;
        shown = notify_notification_show(n, &error);
        if (error) g_error_free(error);
        g_object_unref(G_OBJECT(n));
    }
    // warned_ is never reset, so repeated failures log one line per notifier, even when a notice
    // got through in between.
    if (!shown && !warned_) {
        warned_ = true;
        kit::logLine("notifications: no desktop notification service; notices are not shown");
    }
    return shown;
}

}  // namespace kit
