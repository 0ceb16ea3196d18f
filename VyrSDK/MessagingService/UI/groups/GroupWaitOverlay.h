#pragma once
// One waiting overlay for all the waits a screen has out at once: the first
// wait shows it, a later one only changes nothing, and the overlay goes when
// the last wait ends. (The screen's remembered overlay is one per screen, so
// two overlapping waits would otherwise leave the first one up for good.)

#include <string>

#include "app/base/UIViewControllerHUD.h"
#include "platform/kit/ui/ViewController.h"

class GroupWaitOverlay {
public:
    void begin(kit::ViewController& screen, const std::string& hint) {
        if (count_++ == 0 && screen.view()) UIViewControllerHUD::showHudInView(screen, *screen.view(), hint);
    }
    void end(kit::ViewController& screen) {
        if (count_ == 0) return;
        if (--count_ == 0) UIViewControllerHUD::hideHud(screen);
    }
    int count() const { return count_; }

private:
    int count_ = 0;
};
