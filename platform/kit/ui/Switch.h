#pragma once
// An on/off switch of the phone's fixed size (51 x 31): a frame only moves it.
// A tap flips it and sends value-changed; setOn does not send anything.

#include "platform/kit/ui/Control.h"

namespace kit {

class Switch : public Control {
public:
    static constexpr Size kSize{51, 31};
    explicit Switch(const Rect& frame = Rect());

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    Color onTintColor() const { return onTint_; }
    void setOnTintColor(Color c) { onTint_ = c; }
    Color thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(Color c) { thumbTint_ = c; }

    void setFrame(const Rect& frame) override;
    Size sizeThatFits(Size) const override { return kSize; }
    void draw(Painter& painter, const Rect& rect) override;

protected:
    void didTouchUpInside(Point location) override;

private:
    bool on_ = false;
    Color onTint_ = Color::rgb255(76, 217, 100);
    Color thumbTint_ = Color::white();
};

}  // namespace kit
