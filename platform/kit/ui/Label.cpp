/*
 * Draws, measures and hit-tests a label through one TextStyle from textStyle(). The index lookups
 * lay the text out again on each call and subtract textTop(), matching the vertically centred
 * drawing.
 */
#include "platform/kit/ui/Label.h"

#include <cmath>

namespace kit {

Label::Label(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string text) {
    text_ = std::move(text);
    // Runs mark byte ranges of the old text, so set new runs after the new text.
    runs_.clear();
    setNeedsDisplay();
}

void Label::setFont(Font f) {
    font_ = f;
    setNeedsDisplay();
}

TextStyle Label::textStyle() const {
    TextStyle s;
    s.font = font_;
    s.color = enabled_ ? textColor_ : Color::gray();
    s.alignment = alignment_;
    s.lineBreak = lineBreak_;
    s.numberOfLines = lines_;
    return s;
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    TextStyle s = textStyle();
    Size limit{0, 0};
    if (lines_ != 1) limit.width = size.width > 0 ? size.width : 0;
    // One line is measured with no width limit and clipped rather than truncated, so its natural
    // width comes back; 41.2 by 20.3 rounds up to 42 by 21.
    if (lines_ == 1) s.lineBreak = LineBreakMode::Clip;
    const Size m = TextLayout(text_, s, limit).size();
    return {std::ceil(m.width), std::ceil(m.height)};
}

double Label::textTop(Size textSize) const { return (bounds().height() - textSize.height) / 2; }

void Label::draw(Painter& painter, const Rect&) {
    painter.drawText(text_, bounds(), textStyle(), true, runs_);
}

long Label::characterIndexAt(Point p) const {
    const Rect b = bounds();
    TextLayout layout(text_, textStyle(), Size{b.width(), b.height()}, runs_);
    return layout.characterIndexAt({p.x - b.minX(), p.y - b.minY() - textTop(layout.size())});
}

long Label::characterAt(Point p) const {
    const Rect b = bounds();
    TextLayout layout(text_, textStyle(), Size{b.width(), b.height()}, runs_);
    return layout.characterAt({p.x - b.minX(), p.y - b.minY() - textTop(layout.size())});
}

}  // namespace kit
