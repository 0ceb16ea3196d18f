#include "platform/kit/ui/StatusBar.h"

#include <ctime>

#include "platform/kit/graphics/Font.h"
#include "platform/kit/runtime/Date.h"

namespace kit {

StatusBar::StatusBar(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
    setAccessibilityLabel("status bar");
}

std::string StatusBar::text() const {
    if (clock_) return clock_();
    // The process's clock, so a pinned "now" (tests, the screen gallery) shows here too.
    const auto now = static_cast<std::time_t>(Date::now().secondsSince1970);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[8];
    std::strftime(buf, sizeof buf, "%H:%M", &local);
    return buf;
}

void StatusBar::draw(Painter& p, const Rect&) {
    const Rect b = bounds();
    // An opaque band, so the text reads whatever lies under it.
    const bool light = style_ == StatusBarStyle::LightContent;
    p.fillRect(b, light ? Color::black() : Color::rgb255(247, 247, 247));
    TextStyle style;
    style.font = Font::boldSystem(12);
    style.color = light ? Color::white() : Color::black();
    style.alignment = TextAlignment::Center;
    p.drawText(text(), b, style, true);
}

}  // namespace kit
