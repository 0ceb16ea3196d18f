#pragma once
// Feedback every screen gives while it works: one waiting overlay per screen
// (a spinner with a status text over a given view, until the screen hides it)
// and self-hiding hints over the application delegate's window.
//
// The overlay is remembered per controller, the way the phone attaches a
// value to an object: the record goes with the controller.

#include <memory>
#include <string>

#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/ViewController.h"

struct UIViewControllerHUD {
    static constexpr double kHintSeconds = 2.0;
    static constexpr double kHintMargin = 10;

    static std::shared_ptr<kit::ProgressOverlay> HUD(const kit::ViewController& controller);
    static void setHUD(kit::ViewController& controller, std::shared_ptr<kit::ProgressOverlay> hud);

    // A new overlay over `view`, shown animated and remembered; a remembered one
    // leaves its view.
    static void showHudInView(kit::ViewController& controller, kit::View& view, const std::string& hint);
    // Hides the remembered overlay, animated; it stays in its view and remembered.
    static void hideHud(kit::ViewController& controller);
    static void showHint(kit::ViewController& controller, const std::string& hint);
    static void showHint(kit::ViewController& controller, const std::string& hint, float yOffset);

    // 200 points below the centre on a 568-point-high screen, else 150.
    static double hintOffset();
};
