/*
 * Draws a centred stack of titles and reports the index of the title under a finger. Drawing and
 * hit testing compute the same top edge, so they must change together.
 */
#include "platform/kit/ui/SectionIndexStrip.h"

#include <cmath>
#include <utility>

#include "platform/kit/graphics/Font.h"
#include "platform/kit/graphics/TextLayout.h"

namespace kit {

SectionIndexStrip::SectionIndexStrip(std::function<void(int)> onTouchTitle) : onTouchTitle_(std::move(onTouchTitle)) {}

int SectionIndexStrip::titleAt(double y, double height, size_t count) {
    const double top = (height - kLineHeight * double(count)) / 2;
    // With height 100 and 3 titles, top is 29, so y = 45 gives 1. Rounding down makes y = 28 give
    // -1, where truncation would wrongly name title 0.
    const double i = std::floor((y - top) / kLineHeight);
    if (i < 0 || i >= double(count)) return -1;
    return int(i);
}

void SectionIndexStrip::draw(Painter& p, const Rect& rect) {
    TextStyle style;
    style.font = Font::boldSystem(11);
    style.color = color_;
    style.alignment = TextAlignment::Center;
    const double top = rect.minY() + (rect.height() - kLineHeight * double(titles_.size())) / 2;
    for (size_t i = 0; i < titles_.size(); ++i)
        p.drawText(titles_[i], Rect(rect.minX(), top + kLineHeight * double(i), rect.width(), kLineHeight), style, true);
}

void SectionIndexStrip::touched(const Touches& touches) {
    if (touches.empty() || titles_.empty() || !onTouchTitle_) return;
    const Point p = touches.front()->locationInView(this);
    const Rect b = bounds();
    // Only the first touch counts, and each move within one title reports it again.
    if (p.x < b.minX() || p.x >= b.maxX()) return;
    const int index = titleAt(p.y - b.minY(), b.height(), titles_.size());
    if (index >= 0) onTouchTitle_(index);
}

}  // namespace kit
