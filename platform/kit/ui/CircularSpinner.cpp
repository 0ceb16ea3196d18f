/*
 * Draws a static three-quarter ring and ties its visibility to the animating flag, starting
 * hidden.
 */
#include "platform/kit/ui/CircularSpinner.h"

#include <algorithm>
#include <cmath>

namespace kit {

CircularSpinner::CircularSpinner(const Rect& frame) : View(frame) {
    setHidden(true);
    setUserInteractionEnabled(false);
}

void CircularSpinner::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void CircularSpinner::stopAnimating() {
    animating_ = false;
    setHidden(true);
}

void CircularSpinner::draw(Painter& p, const Rect&) {
    const Rect b = bounds();
    // A stroke reaches half its width beyond the path, so this keeps it inside: 20x20 at width 1.5
    // gives a radius of 8.5.
    const double r = std::min(b.width(), b.height()) / 2 - lineWidth_;
    if (r <= 0) return;
    Path ring;
    ring.arc(b.center(), r, -M_PI / 2, M_PI);  // three quarters of a turn
    p.strokePath(ring, lineColor_, lineWidth_);
}

}  // namespace kit
