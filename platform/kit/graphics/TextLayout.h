#pragma once
// Lays out a text in a font for measuring, drawing and hit testing. The one
// place that talks to Pango, so that Font::measure, the painter and a label's
// character hit test see the same lines.
//
// Runs may colour or underline byte ranges of the UTF-8 text (a label's
// attributed text). A layout is used on one thread.
//
// Only what the box can show is laid out: when the lines are bounded (a number
// of lines, or a height), a text longer than those lines could hold even in the
// narrowest characters is cut first, at whole characters (grapheme clusters),
// keeping the end that shows (the start, the end or both for a truncation at
// the head or in the middle) with an ellipsis where the cut is when the layout
// truncates. A 1 MB name in a one-line label costs what its first line does.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/graphics/Color.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/graphics/Geometry.h"

typedef struct _cairo cairo_t;

namespace kit {

enum class TextAlignment { Left, Center, Right, Justified, Natural };

struct TextRun {
    size_t start = 0;   // byte offset in the UTF-8 text
    size_t length = 0;  // bytes
    std::optional<Color> color;
    bool underline = false;
};

struct TextStyle {
    Font font = Font::system(17);
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Left;
    LineBreakMode lineBreak = LineBreakMode::TruncateTail;
    int numberOfLines = 1;  // 0 = unlimited
};

class TextLayout {
public:
    // bounds.width <= 0: unlimited width; bounds.height <= 0: unlimited height.
    TextLayout(const std::string& text, const TextStyle& style, Size bounds, std::vector<TextRun> runs = {});
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Width of the widest kept line, height of the kept lines.
    Size size() const { return size_; }
    int lineCount() const { return keptLines_; }
    // Draws with the top-left of the layout box at origin; lines are aligned within the box width
    // (the bounds' width, or the text's own width when unlimited).
    void draw(cairo_t* cr, Point origin) const;
    // The caret index (in characters, not bytes) nearest to p in layout coordinates, or -1
    // when p is outside the kept lines.
    long characterIndexAt(Point p) const;
    // The index (in characters) of the character whose box holds p in layout coordinates, or -1
    // when p is over no character (outside the kept lines, before or after a line's text).
    long characterAt(Point p) const;

    // What is laid out of `text` in `style` within `bounds`: the text itself, or the part of it
    // those lines can show, cut as described above.
    static std::string shownText(const std::string& text, const TextStyle& style, Size bounds);
    // The most bytes one layout has handed to Pango since the last reset (tests, benchmarks).
    static size_t largestLaidOut();
    static void resetLargestLaidOut();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Size size_;
    int keptLines_ = 0;
    // What was laid out: text_[0, head_) + the ellipsis + the rest from the original's byte
    // tailStart_ (at character tailChars_); all of it when nothing was cut.
    std::string text_;
    size_t head_ = 0, marker_ = 0, tailStart_ = 0;
    long tailChars_ = 0;
    // Characters of the original before a byte of the laid-out text.
    long originalCharacters(size_t laidOutByte) const;
};

}  // namespace kit
