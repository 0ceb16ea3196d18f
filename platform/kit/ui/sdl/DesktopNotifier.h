#pragma once
// The desktop's notifications (the freedesktop notification service through
// libnotify), for the notices the application schedules while the window is
// not in front. Without a notification service (no session bus, no daemon)
// nothing is shown and the notice is logged once; nothing waits for long.

#include <string>

namespace kit {

class DesktopNotifier {
public:
    explicit DesktopNotifier(const std::string& appName);
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // False when no notification service took it.
    bool show(const std::string& summary, const std::string& body);

private:
    bool ready_ = false;
    bool warned_ = false;
};

}  // namespace kit
