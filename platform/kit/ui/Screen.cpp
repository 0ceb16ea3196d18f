/*
 * Builds the screen profiles and the shared Screen and Device; Device reads through
 * Screen::main(), so setting that screen's profile changes both.
 */
#include "platform/kit/ui/Screen.h"

namespace kit {

ScreenProfile ScreenProfile::points320x480() {
    ScreenProfile p;
    p.size = {320, 480};
    p.machine = "iPhone4,1";
    return p;
}

ScreenProfile ScreenProfile::points320x568() { return ScreenProfile{}; }

ScreenProfile ScreenProfile::points375x667() {
    ScreenProfile p;
    p.size = {375, 667};
    p.machine = "iPhone7,2";
    return p;
}

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

std::optional<Size> Screen::currentModeSize() const {
    if (!profile_.hasMode) return std::nullopt;
    // Points times scale gives pixels: the default 320 x 568 at scale 2 yields 640 x 1136.
    return Size{profile_.size.width * profile_.scale, profile_.size.height * profile_.scale};
}

Device& Device::current() {
    static Device device;
    return device;
}

}  // namespace kit
