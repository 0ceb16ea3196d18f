#pragma once
// The circular loading indicator: a ring of a line colour and width, visible
// while it spins.

#include "platform/kit/ui/View.h"

namespace kit {

class CircularSpinner : public View {
public:
    explicit CircularSpinner(const Rect& frame = Rect());

    Color lineColor() const { return lineColor_; }
    void setLineColor(Color c) { lineColor_ = c; }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w) { lineWidth_ = w; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    void draw(Painter& painter, const Rect& rect) override;

private:
    Color lineColor_ = Color::white();
    double lineWidth_ = 1.5;
    bool animating_ = false;
};

}  // namespace kit
