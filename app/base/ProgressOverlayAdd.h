#pragma once
// The progress-overlay category "Add": a short success or error message with
// its icon, and a waiting message. With no view they show on the key window;
// with neither they show nothing. Main thread only.

#include <memory>
#include <string>

#include "platform/kit/ui/ProgressOverlay.h"

class ProgressOverlayAdd {
public:
    static constexpr double kIconOverlayTime = 0.7;
    static constexpr const char* kIconFolder = "OverlayIcons.bundle";

    // The text under the icon OverlayIcons.bundle/<icon>; removed from its
    // view when it hides itself, animated, 0.7 s later.
    static void show(const std::string& text, const std::string& icon, kit::View* view);
    static void showError(const std::string& text, kit::View* view);
    static void showSuccess(const std::string& text, kit::View* view);
    // A waiting overlay (spinner and text) dimming what it covers, removed
    // from its view when hidden; the caller hides it.
    static std::shared_ptr<kit::ProgressOverlay> showMessag(const std::string& text, kit::View* view);
};
