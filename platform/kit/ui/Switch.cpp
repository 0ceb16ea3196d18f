/*
 * Keeps an on/off flag and paints a pill with a round thumb from it. A tap and setOn both change
 * the flag and ask for a redraw, but only the tap reports the change to listeners.
 */
#include "platform/kit/ui/Switch.h"

#include "platform/kit/ui/Animation.h"

namespace kit {

// The base constructor stores the frame as given, so setFrame runs again here to force the fixed
// size.
Switch::Switch(const Rect& frame) : Control(frame) { setFrame(frame); }

void Switch::setFrame(const Rect& frame) { View::setFrame(Rect(frame.origin, kSize)); }

void Switch::setOn(bool on, bool animated) {
    on_ = on;
    AnimationLog::record("Switch.setOn", animated);
    setNeedsDisplay();
}

void Switch::didTouchUpInside(Point) {
    on_ = !on_;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::draw(Painter& p, const Rect&) {
    const Rect b = bounds();
    const double r = b.height() / 2;
    if (on_) {
        p.fillPath(Path::roundedRect(b, r), onTint_);
    } else {
        p.fillPath(Path::roundedRect(b, r), Color::white());
        p.strokePath(Path::roundedRect(b.insetBy(0.75, 0.75), r - 0.75), Color::rgb255(229, 229, 229), 1.5);
    }
    const double d = b.height() - 3;
    // At 31 high the thumb is 28 wide: x is 1.5 when off, 21.5 when on.
    const Rect thumb(on_ ? b.maxX() - d - 1.5 : b.minX() + 1.5, b.minY() + 1.5, d, d);
    p.beginShadow(Color::black().withAlpha(0.3), Size{0, 2}, 2);
    p.fillPath(Path::ellipse(thumb), thumbTint_);
    p.endShadow();
}

}  // namespace kit
