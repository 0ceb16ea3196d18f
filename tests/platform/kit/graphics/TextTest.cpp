#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glib.h>

#include "platform/kit/graphics/Font.h"
#include "platform/kit/graphics/ImageContext.h"
#include "platform/kit/graphics/TextLayout.h"

namespace kit {
namespace {

// The bounding box of the pixels that are not transparent.
Rect inkBounds(const Image& img) {
    int x0 = img.pixelWidth(), y0 = img.pixelHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < img.pixelHeight(); ++y)
        for (int x = 0; x < img.pixelWidth(); ++x)
            if (img.pixel(x, y).a > 40) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) return Rect::null();
    return Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

struct MeasureCase {
    const char* name;
    std::string text;
    Font font;
    Size bounds;
    LineBreakMode mode;
    int lines;  // expected line count
};

class MeasureTest : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(MeasureTest, IsStableAndAgreesWithThePaintedExtent) {
    const auto& c = GetParam();
    const Size size = c.font.measure(c.text, c.bounds, c.mode);
    EXPECT_EQ(size, c.font.measure(c.text, c.bounds, c.mode)) << "stable";
    EXPECT_GT(size.width, 0);
    if (c.bounds.width > 0) {
        EXPECT_LE(size.width, c.bounds.width + 1e-6);
    }
    EXPECT_NEAR(size.height, c.lines * c.font.lineHeight(), 0.5) << "lines";

    // Paint at scale 2 and compare the ink with the measured box: the ink stays inside it
    // (one pixel of antialiasing allowed) and fills most of its width.
    TextStyle style;
    style.font = c.font;
    style.lineBreak = c.mode;
    style.numberOfLines = 0;
    const Rect box(4, 4, c.bounds.width > 0 ? c.bounds.width : size.width, size.height);
    ImageContext ctx(Size{box.maxX() + 8, box.maxY() + 8}, 2);
    const Size drawn = ctx.painter().drawText(c.text, box, style);
    EXPECT_EQ(drawn, size) << "the painter lays out what was measured";
    const Rect ink = inkBounds(*ctx.makeImage());
    ASSERT_FALSE(ink.isNull());
    EXPECT_GE(ink.minX() / 2, box.minX() - 1);
    EXPECT_LE(ink.maxX() / 2, box.minX() + size.width + 1);
    EXPECT_GE(ink.minY() / 2, box.minY() - 1);
    EXPECT_LE(ink.maxY() / 2, box.minY() + size.height + 1);
    EXPECT_GE(ink.width() / 2, size.width * 0.8) << "the measured width is what is painted";
}

INSTANTIATE_TEST_SUITE_P(
    Strings, MeasureTest,
    ::testing::Values(
        MeasureCase{"LatinOneLine", "Hello, world", Font::system(14), {0, 0}, LineBreakMode::WordWrap, 1},
        MeasureCase{"ChineseOneLine", "实时监控", Font::system(18), {200, 20}, LineBreakMode::WordWrap, 1},
        MeasureCase{"BoldMixed", "设备 Camera 01", Font::boldSystem(15), {0, 0}, LineBreakMode::WordWrap, 1},
        MeasureCase{"ChineseWrapped", "这是一条比较长的中文消息需要换行显示", Font::system(14), {100, 0},
                    LineBreakMode::CharWrap, 3},
        MeasureCase{"LatinWrapped", "the quick brown fox jumps over the lazy dog", Font::system(14), {120, 0},
                    LineBreakMode::WordWrap, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontTest, CjkCharactersAreFullWidthAndBoldIsWider) {
    const Font f = Font::system(14);
    EXPECT_NEAR(f.measure("中文").width, 28, 0.5);
    EXPECT_NEAR(f.measure("中文中文").width, 2 * f.measure("中文").width, 1e-6);
    EXPECT_LT(f.measure("iiii").width, f.measure("中文中文").width);
    EXPECT_GE(Font::boldSystem(14).measure("Camera").width, f.measure("Camera").width);
    EXPECT_NEAR(Font::system(28).lineHeight(), 2 * f.lineHeight(), 0.1) << "metrics scale with the size";
}

TEST(FontTest, HeightLimitKeepsTheLinesThatFitButAtLeastOne) {
    const Font f = Font::system(14);
    const std::string text = "一二三四五六七八九十一二三四五六七八九十";
    const double line = f.lineHeight();
    EXPECT_NEAR(f.measure(text, {70, 0}, LineBreakMode::CharWrap).height, 4 * line, 0.5);
    EXPECT_NEAR(f.measure(text, {70, 20}, LineBreakMode::CharWrap).height, 1 * line, 0.5) << "(w, 20) as the helpers ask";
    EXPECT_NEAR(f.measure(text, {70, 2 * line + 1}, LineBreakMode::CharWrap).height, 2 * line, 0.5);
    EXPECT_NEAR(f.measure(text, {70, 1}, LineBreakMode::CharWrap).height, line, 0.5) << "never less than one line";
    EXPECT_NEAR(f.measure(text, {70, 0}, LineBreakMode::CharWrap, 2).height, 2 * line, 0.5) << "line limit";
    EXPECT_EQ(f.measure("").width, 0);
}

TEST(TextLayoutTest, TruncatesAndHitTestsCharacters) {
    TextStyle style;
    style.font = Font::system(14);
    style.lineBreak = LineBreakMode::TruncateTail;
    style.numberOfLines = 1;
    TextLayout cut("一二三四五六七八九十", style, {60, 0});
    EXPECT_EQ(cut.lineCount(), 1);
    EXPECT_LE(cut.size().width, 60);

    style.lineBreak = LineBreakMode::CharWrap;
    style.numberOfLines = 0;
    TextLayout layout("abc中文def", style, {0, 0});
    EXPECT_EQ(layout.characterIndexAt({0.5, 5}), 0);
    const double w = Font::system(14).measure("abc").width;
    EXPECT_EQ(layout.characterIndexAt({w + 2, 5}), 3) << "in the first half of 中";
    EXPECT_EQ(layout.characterIndexAt({w + 12, 5}), 4) << "in the second half of 中: caret after it";
    EXPECT_EQ(layout.characterIndexAt({5, 100}), -1) << "below the text";

    // The character under the point, whichever half of it.
    struct Case {
        Point p;
        long index;
        const char* what;
    };
    const double full = Font::system(14).measure("abc中文def").width;
    for (const Case& c : {Case{{0.5, 5}, 0, "left edge of a"}, Case{{w + 2, 5}, 3, "first half of 中"},
                          Case{{w + 12, 5}, 3, "second half of 中"}, Case{{full - 0.5, 5}, 7, "end of f"},
                          Case{{full + 3, 5}, -1, "right of the text"}, Case{{-1, 5}, -1, "left of the text"},
                          Case{{5, 100}, -1, "below the text"}}) {
        EXPECT_EQ(layout.characterAt(c.p), c.index) << c.what;
    }
}

// A word broken by character wrapping shows no hyphen, so the lines add up to the text.
TEST(TextLayoutTest, CharacterWrapAddsNoHyphen) {
    TextStyle style;
    style.font = Font::system(14);
    style.lineBreak = LineBreakMode::CharWrap;
    style.numberOfLines = 0;
    const std::string word = "http://example.org/averyveryverylongpathname";
    const double half = Font::system(14).measure(word).width / 2;
    TextLayout layout(word, style, {half, 0});
    ASSERT_GE(layout.lineCount(), 2);
    // The widest line is as wide as its characters: the character at its right end closes it.
    const long lastOfFirst = layout.characterAt({layout.size().width - 0.5, 5});
    ASSERT_GT(lastOfFirst, 0);
    const double firstLine = Font::system(14).measure(word.substr(0, size_t(lastOfFirst) + 1)).width;
    EXPECT_LE(layout.size().width, firstLine + 0.01);
}

// A text far longer than its box can show is cut before it is laid out: what the box shows
// stays (start, end or both, whole characters), an ellipsis marks the cut where the layout
// truncates, and a box of unbounded lines keeps the whole text.
TEST(TextLayoutTest, OnlyWhatTheBoxCanShowIsLaidOut) {
    const std::string ascii(1 << 20, 'a');
    std::string cjk;
    while (cjk.size() < 100000) cjk += "名字很长";
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character of 18 bytes
    std::string families;
    while (families.size() < 100000) families += family;
    std::string marks;  // "e" with its accent: two code points, one character
    while (marks.size() < 100000) marks += "e\u0301";
    std::string broken = ascii.substr(0, 5000) + "\xff\xfe" + ascii.substr(0, 5000);
    auto style = [](LineBreakMode mode, int lines) {
        TextStyle s;
        s.font = Font::system(17);
        s.lineBreak = mode;
        s.numberOfLines = lines;
        return s;
    };
    const std::string ellipsis = "\u2026";
    struct Case {
        const char* name;
        std::string text;
        TextStyle style;
        Size bounds;
        size_t most;            // bytes laid out at most; 0: the whole text
        std::string begins, ends;  // what the laid-out text starts and ends with
    };
    const std::vector<Case> cases = {
        {"a short name", "安妮", style(LineBreakMode::TruncateTail, 1), {200, 20}, 0, "安妮", "安妮"},
        {"1 MB in a one-line row", ascii, style(LineBreakMode::TruncateTail, 1), {200, 20}, 200, "aaaa", "a" + ellipsis},
        {"1 MB measured on one line (unlimited width)", ascii, style(LineBreakMode::Clip, 1), {0, 0}, 4000, "aaaa", "aaaa"},
        {"Chinese, cut between characters", cjk, style(LineBreakMode::TruncateTail, 1), {200, 20}, 400, "名字很长",
         ellipsis},
        {"a family emoji is never split", families, style(LineBreakMode::TruncateTail, 1), {200, 20}, 2500, family,
         family + ellipsis},
        {"an accent stays with its letter", marks, style(LineBreakMode::TruncateTail, 1), {200, 20}, 500, "e",
         "\u0301" + ellipsis},
        {"truncated at the head: the end stays", cjk + "尾", style(LineBreakMode::TruncateHead, 1), {200, 20}, 400,
         ellipsis, "很长尾"},
        {"truncated in the middle: both ends", "头" + cjk + "尾", style(LineBreakMode::TruncateMiddle, 1), {200, 20},
         800, "头名字", "很长尾"},
        {"two lines", ascii, style(LineBreakMode::TruncateTail, 2), {200, 40}, 400, "aaaa", "a" + ellipsis},
        {"lines bounded by the height", ascii, style(LineBreakMode::WordWrap, 0), {200, 40}, 1000, "aaaa", "aaaa"},
        {"broken UTF-8", broken, style(LineBreakMode::TruncateTail, 1), {200, 20}, 200, "aaaa", "a" + ellipsis},
        {"unbounded lines keep the whole text", cjk, style(LineBreakMode::WordWrap, 0), {200, 0}, 0, "名字", "很长"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = TextLayout::shownText(c.text, c.style, c.bounds);
        if (c.most) {
            EXPECT_LE(shown.size(), c.most);
        } else {
            EXPECT_EQ(shown, c.text);
        }
        EXPECT_TRUE(shown.starts_with(c.begins)) << shown.substr(0, 40);
        EXPECT_TRUE(shown.ends_with(c.ends)) << shown.substr(shown.size() - std::min<size_t>(shown.size(), 40));
        if (c.text != broken) {
            EXPECT_TRUE(g_utf8_validate(shown.data(), gssize(shown.size()), nullptr));
        }
        // What is laid out is what was shown, no more.
        TextLayout::resetLargestLaidOut();
        TextLayout layout(c.text, c.style, c.bounds);
        EXPECT_EQ(TextLayout::largestLaidOut(), shown.size());
        EXPECT_GE(layout.lineCount(), 1);
    }
}

// The cut text draws as the whole text would: a 1 MB name in a one-line box looks like its
// first hundred characters do in the same box, ellipsis included; its measured width is still
// wider than any screen.
TEST(TextLayoutTest, ACutNameDrawsAsTheWholeNameWould) {
    std::string name;
    while (name.size() < (1 << 20)) name += "王小明Wang.";
    TextStyle style;
    style.font = Font::system(17);
    style.lineBreak = LineBreakMode::TruncateTail;
    style.numberOfLines = 1;
    auto draw = [&](const std::string& text) {
        ImageContext ctx(Size{240, 30}, 2);
        TextLayout(text, style, {240, 30}).draw(ctx.painter().context(), {0, 4});
        return ctx.makeImage()->rgbaPixels();
    };
    EXPECT_EQ(draw(name), draw(name.substr(0, 300)));
    style.lineBreak = LineBreakMode::Clip;
    EXPECT_GT(TextLayout(name, style, {0, 0}).size().width, 4000);
    // Hit tests count the original's characters: at the right end of a head truncation, its last.
    style.lineBreak = LineBreakMode::TruncateHead;
    const std::string tail = name + "END";
    TextLayout head(tail, style, {240, 30});
    EXPECT_EQ(head.characterAt({head.size().width - 0.5, 5}), long(g_utf8_strlen(tail.data(), gssize(tail.size()))) - 1);
}

}  // namespace
}  // namespace kit
