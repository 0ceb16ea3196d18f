#pragma once
// A font: the system font, regular or bold, at a size in points.
//
// Every font is the one CJK-capable face "WenQuanYi Micro Hei" (bold is
// synthesised), laid out by Pango at 72 dpi with unhinted metrics, so one point
// is one unit, measurements do not depend on the output scale, and what the
// code measures is what the painter draws.

#include <string>

#include "platform/kit/graphics/Geometry.h"

namespace kit {

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

class Font {
public:
    static constexpr const char* kFamily = "WenQuanYi Micro Hei";

    Font() = default;
    static Font system(double size) { return Font(size, false); }
    static Font boldSystem(double size) { return Font(size, true); }

    double pointSize() const { return size_; }
    bool isBold() const { return bold_; }
    bool operator==(const Font&) const = default;

    // Height of one line (ascent + descent), and the ascent/descent.
    double lineHeight() const;
    double ascender() const;
    double descender() const;  // positive, below the baseline

    // The size of the text laid out in lines no wider than bounds.width (a width of 0 or less
    // means unlimited), as boundingRectWithSize with line-fragment origins: the width of the
    // widest line and the height of the lines that fit in bounds.height (at least the first).
    // numberOfLines > 0 also limits the lines. Not rounded.
    Size measure(const std::string& text, Size bounds, LineBreakMode mode = LineBreakMode::WordWrap,
                 int numberOfLines = 0) const;
    // One line, no limit (sizeWithFont:).
    Size measure(const std::string& text) const;

private:
    Font(double size, bool bold) : size_(size), bold_(bold) {}
    double size_ = 17;
    bool bold_ = false;
};

}  // namespace kit
