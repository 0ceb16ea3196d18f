/*
 * Sets up the input field's look, shortens and draws its placeholder, and works out the height the
 * field needs. Font and placeholder are kept by the base class and read back when measuring and
 * drawing. The estimate from character counts stands apart from sizeThatFits, which lays the text
 * out.
 */
#include "VyrSDK/MessagingService/UI/conversations/XHMessageTextView.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/graphics/TextLayout.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TextRange.h"

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

XHMessageTextView::XHMessageTextView(const kit::Rect& frame) : kit::TextView(frame) {
    setPlaceholderColor(kit::Color::lightGray());
    setAutoresizingMask(kit::Autoresizing::FlexibleWidth);
    setContentInset(kit::EdgeInsets{});
    setScrollsToTop(false);
    setScrollEnabled(true);
    setFont(kit::Font::system(16));
    setTextColor(kit::Color::black());
    setBackgroundColor(kit::Color::white());
    setTextAlignment(kit::TextAlignment::Left);
}

void XHMessageTextView::setPlaceHolder(const std::string& text) {
    if (text == placeholder()) return;
    std::string p = text;
    const size_t max = maxCharactersPerLine();
    if (kit::characterCount(p) > max) {
        // The cut is made at a character's byte offset, so no multi-byte character is split. On a
        // phone a 40-character text keeps its first 25, and with the dots has at most 28.
        p = p.substr(0, kit::byteOffsetOfCharacter(p, max - 8));
        size_t begin = 0, end = p.size();
        while (begin < end && isBlank(p[begin])) ++begin;
        while (end > begin && isBlank(p[end - 1])) --end;
        p = p.substr(begin, end - begin) + "...";
    }
    setPlaceholder(p);
    setNeedsDisplay();
}

void XHMessageTextView::setPlaceHolderTextColor(kit::Color c) {
    setPlaceholderColor(c);
    setNeedsDisplay();
}

size_t XHMessageTextView::maxCharactersPerLine() {
    return kit::Screen::main().profile().idiom == kit::UserInterfaceIdiom::Phone ? 33 : 109;
}

size_t XHMessageTextView::numberOfLinesForMessage(const std::string& text) {
    const size_t max = maxCharactersPerLine();
    // The division drops the remainder: on a phone 32 characters give 1 line, exactly 33 give 2,
    // and an empty text gives 1.
    return (max == 0 ? 0 : kit::characterCount(text) / max) + 1;
}

kit::Size XHMessageTextView::sizeThatFits(kit::Size size) const {
    // Whole lines of the font, whatever the glyphs (a Chinese line measures taller than a
    // Latin one in the fallback font): one line comes to 36, the bar's least field height,
    // and the field grows by a line at a time.
    const double width = std::max(1.0, size.width - kTextInset.left - kTextInset.right);
    kit::TextStyle s;
    s.font = font();
    s.lineBreak = kit::LineBreakMode::WordWrap;
    s.numberOfLines = 0;
    // An empty text is measured as one letter, so the field keeps its one-line height.
    const int lines = std::max(1, kit::TextLayout(text().empty() ? std::string("X") : text(), s,
                                                  kit::Size{width, 0}).lineCount());
    // The line height is rounded up first: at 18.4 it counts as 19, so three lines give 36 + 2 *
    // 19 = 74.
    return {size.width, 36 + (lines - 1) * std::ceil(font().lineHeight())};
}

void XHMessageTextView::draw(kit::Painter& painter, const kit::Rect& rect) {
    if (!text().empty() || placeholder().empty()) {
        kit::TextView::draw(painter, rect);
        return;
    }
    // The placeholder sits at (10, 7), where the text's first line would start.
    kit::TextStyle s;
    s.font = font();
    s.color = placeholderColor();
    s.alignment = textAlignment();
    s.lineBreak = kit::LineBreakMode::TruncateTail;
    s.numberOfLines = 1;
    // Ten is left free on both sides, and the height loses the 7 above the line.
    painter.drawText(placeholder(), kit::Rect(10, 7, bounds().width() - 20, bounds().height() - 7), s);
}
