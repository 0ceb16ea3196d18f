#pragma once
// A label: text in a font and colour, aligned, on one or more lines, drawn
// vertically centred in its bounds. Attributed runs colour or underline byte
// ranges of the text. Labels take no touches unless told to.

#include <string>
#include <vector>

#include "platform/kit/graphics/Font.h"
#include "platform/kit/graphics/TextLayout.h"
#include "platform/kit/ui/View.h"

namespace kit {

class Label : public View {
public:
    explicit Label(const Rect& frame = Rect());

    const std::string& text() const { return text_; }
    void setText(std::string text);
    Font font() const { return font_; }
    void setFont(Font f);
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    // 0 means as many lines as the bounds hold.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n) { lines_ = n; setNeedsDisplay(); }
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; setNeedsDisplay(); }
    const std::vector<TextRun>& textRuns() const { return runs_; }
    void setTextRuns(std::vector<TextRun> runs) { runs_ = std::move(runs); setNeedsDisplay(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; setNeedsDisplay(); }

    TextStyle textStyle() const;
    // One line: the text's own width. Several lines: wrapped within size.width. Rounded up.
    Size sizeThatFits(Size size) const override;
    void draw(Painter& painter, const Rect& rect) override;
    // The caret index (in characters) at p in the label's coordinates, or -1 off the text.
    long characterIndexAt(Point p) const;
    // The index of the character under p in the label's coordinates, or -1 over no character.
    long characterAt(Point p) const;

private:
    // Where the drawn text's box starts (it is centred vertically).
    double textTop(Size textSize) const;
    std::string text_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    std::vector<TextRun> runs_;
    bool enabled_ = true;
};

}  // namespace kit
