/*
 * Draws twelve spokes around the centre of its bounds and ties visibility to the animating flag
 * and hidesWhenStopped_. The style sets the colour and the fitting size.
 */
#include "platform/kit/ui/ActivityIndicatorView.h"

#include <algorithm>
#include <cmath>

namespace kit {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style) {
    // Must precede the frame, because sizeThatFits reads style_.
    setStyle(style);
    setFrame(Rect(Point{}, sizeThatFits({})));
    setHidden(true);
    setUserInteractionEnabled(false);
}

// Replaces a colour given by setColor, and leaves the frame as it was even when the new style's
// size differs.
void ActivityIndicatorView::setStyle(ActivityIndicatorStyle s) {
    style_ = s;
    color_ = s == ActivityIndicatorStyle::Gray ? Color::gray() : Color::white();
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    if (!animating_) setHidden(h);
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    return style_ == ActivityIndicatorStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::draw(Painter& p, const Rect&) {
    const Rect b = bounds();
    const double r = std::min(b.width(), b.height()) / 2;
    const Point c = b.center();
    for (int i = 0; i < 12; ++i) {
        const double a = 2 * M_PI * i / 12;
        Path spoke;
        spoke.moveTo({c.x + std::cos(a) * r * 0.45, c.y + std::sin(a) * r * 0.45});
        spoke.lineTo({c.x + std::cos(a) * r * 0.95, c.y + std::sin(a) * r * 0.95});
        // Opacity climbs from 0.25 at the first spoke to 1 at the last. In a 20-point square r is
        // 10, so spokes run from 4.5 to 9.5 and are 2 wide.
        p.strokePath(spoke, color_.withAlpha(0.25 + 0.75 * i / 11.0), std::max(1.5, r / 5));
    }
}

}  // namespace kit
