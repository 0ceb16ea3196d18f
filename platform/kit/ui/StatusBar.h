#pragma once
// The status bar a window paints along the top of its screen: the time of
// day, dark on a light band or light on a dark one as the screen's status-bar
// style asks (StatusBarStyle::Default / LightContent). The window keeps it on
// top of everything, hides it when the screen hides the status bar, and turns
// it with the status bar's orientation. It takes no touches.

#include <functional>
#include <string>

#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/View.h"

namespace kit {

class StatusBar : public View {
public:
    static constexpr double kHeight = 20;

    explicit StatusBar(const Rect& frame = Rect());

    StatusBarStyle style() const { return style_; }
    void setStyle(StatusBarStyle s) { style_ = s; }
    // What it shows now, "HH:MM" of the local time.
    std::string text() const;
    // Tests fix the time shown.
    void setClockText(std::function<std::string()> clock) { clock_ = std::move(clock); }

    void draw(Painter& painter, const Rect& rect) override;

private:
    StatusBarStyle style_ = StatusBarStyle::Default;
    std::function<std::string()> clock_;
};

}  // namespace kit
