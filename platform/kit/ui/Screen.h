#pragma once
// The phone's screen and device, from a profile that tests and the program
// choose: bounds in points, scale, whether a display mode is reported, the
// interface idiom, the system version and the hardware model string.

#include <optional>
#include <string>

#include "platform/kit/graphics/Geometry.h"

namespace kit {

enum class UserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };

struct ScreenProfile {
    Size size{320, 568};
    double scale = 2;
    bool hasMode = true;  // currentMode present (its size is size x scale)
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
    std::string systemVersion = "8.1";
    std::string machine = "iPhone5,2";

    static ScreenProfile points320x480();
    static ScreenProfile points320x568();
    static ScreenProfile points375x667();
};

class Screen {
public:
    static Screen& main();

    const ScreenProfile& profile() const { return profile_; }
    void setProfile(const ScreenProfile& p) { profile_ = p; }

    Rect bounds() const { return Rect(Point{}, profile_.size); }
    double scale() const { return profile_.scale; }
    // The display mode's size in pixels, absent when the profile reports no mode.
    std::optional<Size> currentModeSize() const;

private:
    ScreenProfile profile_;
};

class Device {
public:
    static Device& current();
    UserInterfaceIdiom userInterfaceIdiom() const { return Screen::main().profile().idiom; }
    const std::string& systemVersion() const { return Screen::main().profile().systemVersion; }
    // The hardware model (uname's machine field on the phone).
    const std::string& machine() const { return Screen::main().profile().machine; }
};

}  // namespace kit
