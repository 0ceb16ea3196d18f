#include "platform/kit/graphics/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

// Fontconfig keeps a few process-wide allocations that it reaches only through
// its own encoded offsets, so the leak checker of sanitizer builds reports them
// at exit. They are fontconfig's, not ours: tell the checker.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace kit {

namespace {

// One Pango context per thread: font maps are not thread-safe. 72 dpi and
// unhinted metrics make layout positions independent of the output transform.
PangoContext* measuringContext() {
    struct Holder {
        PangoFontMap* map = nullptr;
        PangoContext* ctx = nullptr;
        Holder() {
            map = pango_cairo_font_map_new();
            pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);
            ctx = pango_font_map_create_context(map);
            cairo_font_options_t* opts = cairo_font_options_create();
            cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
            pango_cairo_context_set_font_options(ctx, opts);
            cairo_font_options_destroy(opts);
            pango_context_set_round_glyph_positions(ctx, FALSE);
        }
        ~Holder() {
            g_object_unref(ctx);
            g_object_unref(map);
        }
    };
    thread_local Holder holder;
    return holder.ctx;
}

PangoFontDescription* describe(const Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, Font::kFamily);
    pango_font_description_set_absolute_size(d, font.pointSize() * PANGO_SCALE);
    pango_font_description_set_weight(d, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return d;
}

guint16 channel(double v) { return guint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

constexpr double kUnit = PANGO_SCALE;

// No character the font shows is narrower than kNarrowestCharacter ems (its narrowest glyphs,
// 'i' and '.', take about a quarter) and no line is lower than kLowestLine ems: the most
// characters a box can show follow from its width and lines. An unlimited width counts as
// kWidestLine points, wider than any screen.
constexpr double kNarrowestCharacter = 0.1;
constexpr double kLowestLine = 0.5;
constexpr double kWidestLine = 4096;
// Bytes looked at per character when finding a cut (a character of several code points takes
// more than one; in a longer one the cut falls between its code points).
constexpr size_t kBytesPerCharacter = 16;
constexpr const char* kEllipsis = "\u2026";

std::atomic<size_t> gLargestLaidOut{0};

// The most characters the box shows, or 0 when its lines are not bounded.
size_t characterBound(const TextStyle& style, Size bounds) {
    const double em = std::max(1.0, style.font.pointSize());
    int lines = style.numberOfLines;
    if (bounds.height > 0) {
        const int fit = int(std::min(1e6, bounds.height / (em * kLowestLine))) + 1;
        lines = lines > 0 ? std::min(lines, fit) : fit;
    }
    if (lines <= 0) return 0;
    const double width = bounds.width > 0 ? bounds.width : kWidestLine;
    const size_t perLine = size_t(std::min(1e7, std::ceil(width / (em * kNarrowestCharacter)))) + 1;
    return size_t(lines) * perLine;
}

bool continuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

// Byte offsets strictly inside text[from, to) where a character (grapheme cluster) starts,
// ascending. Not valid UTF-8: where a code point (or a stray byte) starts.
std::vector<size_t> characterStarts(const std::string& text, size_t from, size_t to) {
    std::vector<size_t> out;
    const char* base = text.data() + from;
    const size_t length = to - from;
    if (!g_utf8_validate(base, gssize(length), nullptr)) {
        for (size_t i = 1; i < length; ++i)
            if (!continuation(base[i])) out.push_back(from + i);
        return out;
    }
    const glong chars = g_utf8_strlen(base, gssize(length));
    std::vector<PangoLogAttr> attrs(size_t(chars) + 1);
    pango_get_log_attrs(base, int(length), -1, pango_language_get_default(), attrs.data(), int(attrs.size()));
    const char* p = base;
    for (glong i = 1; i < chars; ++i) {
        p = g_utf8_next_char(p);
        if (attrs[size_t(i)].is_cursor_position) out.push_back(from + size_t(p - base));
    }
    return out;
}

// Where the first `count` characters end, looking at a bounded start of the text.
size_t afterFirst(const std::string& text, size_t count) {
    if (text.size() <= count) return text.size();
    size_t window = std::min(text.size(), count * kBytesPerCharacter + 64);
    while (window < text.size() && window > 0 && continuation(text[window])) --window;
    std::vector<size_t> starts = characterStarts(text, 0, window);
    if (window == text.size()) starts.push_back(window);
    if (starts.size() >= count) return starts[count - 1];
    if (window == text.size()) return text.size();
    return starts.empty() ? window : starts.back();
}

// Where the last `count` characters start, looking at a bounded end of the text.
size_t beforeLast(const std::string& text, size_t count) {
    if (text.size() <= count) return 0;
    const size_t span = count * kBytesPerCharacter + 64;
    size_t start = text.size() > span ? text.size() - span : 0;
    while (start > 0 && start < text.size() && continuation(text[start])) ++start;
    std::vector<size_t> starts = characterStarts(text, start, text.size());
    if (start == 0) starts.insert(starts.begin(), 0);
    if (starts.size() >= count) return starts[starts.size() - count];
    if (start == 0) return 0;
    return starts.empty() ? start : starts.front();
}

// The text as laid out: text[0, head) + the ellipsis (when the layout truncates) + text[tail, end).
struct Cut {
    size_t head = 0, tail = 0;
    bool ellipsis = false;
};

Cut cutFor(const std::string& text, const TextStyle& style, Size bounds) {
    const Cut whole{text.size(), text.size(), false};
    const size_t bound = characterBound(style, bounds);
    if (bound == 0 || text.size() <= bound) return whole;
    Cut cut;
    switch (style.lineBreak) {
        case LineBreakMode::TruncateHead: cut = {0, beforeLast(text, bound), true}; break;
        case LineBreakMode::TruncateMiddle:
            cut = {afterFirst(text, bound / 2 + 1), beforeLast(text, bound / 2 + 1), true};
            break;
        case LineBreakMode::TruncateTail: cut = {afterFirst(text, bound), text.size(), true}; break;
        default: cut = {afterFirst(text, bound), text.size(), false}; break;
    }
    if (cut.head >= cut.tail) return whole;
    // Only a layout that truncates shows where the text was cut.
    cut.ellipsis = cut.ellipsis && bounds.width > 0;
    return cut;
}

std::string cutText(const std::string& text, const Cut& cut) {
    if (cut.head == text.size()) return text;
    std::string out;
    out.reserve(cut.head + 3 + (text.size() - cut.tail));
    out.append(text, 0, cut.head);
    if (cut.ellipsis) out.append(kEllipsis);
    out.append(text, cut.tail, std::string::npos);
    return out;
}

}  // namespace

struct TextLayout::Impl {
    PangoLayout* layout = nullptr;
    double keptHeight = 0;
    bool clip = false;  // lines past keptHeight exist and are not drawn
    ~Impl() {
        if (layout) g_object_unref(layout);
    }
};

std::string TextLayout::shownText(const std::string& text, const TextStyle& style, Size bounds) {
    return cutText(text, cutFor(text, style, bounds));
}

size_t TextLayout::largestLaidOut() { return gLargestLaidOut.load(); }

void TextLayout::resetLargestLaidOut() { gLargestLaidOut = 0; }

TextLayout::TextLayout(const std::string& original, const TextStyle& style, Size bounds, std::vector<TextRun> runs)
    : impl_(std::make_unique<Impl>()) {
    const Cut cut = cutFor(original, style, bounds);
    text_ = cutText(original, cut);
    head_ = cut.head;
    marker_ = cut.ellipsis ? std::strlen(kEllipsis) : 0;
    tailStart_ = cut.tail;
    // Characters before the kept end; counted only when an end is kept (a cut at the head or the middle).
    tailChars_ = cut.tail < original.size() ? long(g_utf8_strlen(original.data(), gssize(cut.tail))) : 0;
    for (size_t seen = gLargestLaidOut.load(); text_.size() > seen && !gLargestLaidOut.compare_exchange_weak(seen, text_.size());) {
    }
    // Runs move with the text they cover; what was cut takes its runs along.
    auto moved = [&](size_t b) {
        if (b <= head_) return b;
        if (b < tailStart_) return head_ + marker_;
        return b - tailStart_ + head_ + marker_;
    };
    for (auto& r : runs) {
        const size_t start = moved(std::min(r.start, original.size()));
        const size_t end = moved(std::min(r.start + r.length, original.size()));
        r.start = start;
        r.length = end > start ? end - start : 0;
    }
    const std::string& text = text_;
    PangoLayout* layout = pango_layout_new(measuringContext());
    impl_->layout = layout;
    pango_layout_set_text(layout, text.data(), int(text.size()));
    PangoFontDescription* desc = describe(style.font);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    const bool limitedWidth = bounds.width > 0;
    if (limitedWidth) pango_layout_set_width(layout, int(std::lround(bounds.width * kUnit)));
    pango_layout_set_wrap(layout, style.lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    switch (style.alignment) {
        case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
        case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
        case TextAlignment::Justified: pango_layout_set_justify(layout, TRUE); break;
        default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    // Character wrapping shows the text's own characters: no hyphen where a word (a link) breaks.
    const bool noHyphens = style.lineBreak == LineBreakMode::CharWrap;
    if (!runs.empty() || noHyphens) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (noHyphens) pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
        for (const auto& r : runs) {
            const guint start = guint(std::min(r.start, text.size()));
            const guint end = guint(std::min(r.start + r.length, text.size()));
            if (r.color) {
                PangoAttribute* a = pango_attr_foreground_new(channel(r.color->r), channel(r.color->g), channel(r.color->b));
                a->start_index = start;
                a->end_index = end;
                pango_attr_list_insert(attrs, a);
                if (r.color->a < 1) {
                    PangoAttribute* al = pango_attr_foreground_alpha_new(channel(r.color->a));
                    al->start_index = start;
                    al->end_index = end;
                    pango_attr_list_insert(attrs, al);
                }
            }
            if (r.underline) {
                PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
                u->start_index = start;
                u->end_index = end;
                pango_attr_list_insert(attrs, u);
            }
        }
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }

    // Which lines are kept: those that fit in the height (at least one), at most numberOfLines.
    auto lineBottoms = [&] {
        std::vector<double> bottoms;
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            bottoms.push_back((logical.y + logical.height) / kUnit);
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        return bottoms;
    };
    std::vector<double> bottoms = lineBottoms();
    int kept = int(bottoms.size());
    if (bounds.height > 0) {
        int fit = 0;
        while (fit < kept && bottoms[fit] <= bounds.height + 1e-6) ++fit;
        kept = std::max(1, fit);
    }
    if (style.numberOfLines > 0) kept = std::min(kept, style.numberOfLines);
    const int total = int(bottoms.size());

    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    if (style.lineBreak == LineBreakMode::TruncateHead) ellipsize = PANGO_ELLIPSIZE_START;
    if (style.lineBreak == LineBreakMode::TruncateTail) ellipsize = PANGO_ELLIPSIZE_END;
    if (style.lineBreak == LineBreakMode::TruncateMiddle) ellipsize = PANGO_ELLIPSIZE_MIDDLE;
    if (ellipsize != PANGO_ELLIPSIZE_NONE && limitedWidth) {
        pango_layout_set_ellipsize(layout, ellipsize);
        // A single-line truncating label never wraps; several lines wrap and the last is cut.
        pango_layout_set_height(layout, -kept);
        bottoms = lineBottoms();
        kept = std::min<int>(kept, int(bottoms.size()));
    } else if (kept < total) {
        impl_->clip = true;
    }

    keptLines_ = kept;
    impl_->keptHeight = bottoms[kept - 1];
    double width = 0;
    for (int i = 0; i < kept; ++i) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        width = std::max(width, logical.width / kUnit);
    }
    size_ = text.empty() ? Size{0, impl_->keptHeight} : Size{width, impl_->keptHeight};
}

TextLayout::~TextLayout() = default;

void TextLayout::draw(cairo_t* cr, Point origin) const {
    cairo_save(cr);
    if (impl_->clip) {
        cairo_rectangle(cr, origin.x - 1e4, origin.y, 2e4, impl_->keptHeight);
        cairo_clip(cr);
    }
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, impl_->layout);
    cairo_restore(cr);
}

long TextLayout::characterIndexAt(Point p) const {
    if (p.y < 0 || p.y >= impl_->keptHeight) return -1;
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(impl_->layout, int(std::lround(p.x * kUnit)), int(std::lround(p.y * kUnit)), &index,
                             &trailing);
    return originalCharacters(std::min<size_t>(size_t(index), text_.size())) + trailing;
}

long TextLayout::originalCharacters(size_t i) const {
    const char* base = text_.c_str();
    if (i <= head_) return g_utf8_pointer_to_offset(base, base + i);
    const long headChars = g_utf8_pointer_to_offset(base, base + head_);
    // The ellipsis stands where the cut is; a kept end counts from its place in the original.
    if (i < head_ + marker_ || tailChars_ == 0) return headChars;
    return tailChars_ + g_utf8_pointer_to_offset(base + head_ + marker_, base + i);
}

long TextLayout::characterAt(Point p) const {
    if (p.y < 0 || p.y >= impl_->keptHeight) return -1;
    int index = 0, trailing = 0;
    if (!pango_layout_xy_to_index(impl_->layout, int(std::lround(p.x * kUnit)), int(std::lround(p.y * kUnit)),
                                  &index, &trailing))
        return -1;
    if (size_t(index) >= text_.size()) return -1;
    return originalCharacters(size_t(index));
}

namespace {
// Ascent and descent of a font, in points.
std::pair<double, double> metricsOf(const Font& font) {
    PangoFontDescription* d = describe(font);
    PangoFontMetrics* m = pango_context_get_metrics(measuringContext(), d, nullptr);
    const std::pair<double, double> v{pango_font_metrics_get_ascent(m) / kUnit, pango_font_metrics_get_descent(m) / kUnit};
    pango_font_metrics_unref(m);
    pango_font_description_free(d);
    return v;
}
}  // namespace

double Font::ascender() const { return metricsOf(*this).first; }
double Font::descender() const { return metricsOf(*this).second; }
double Font::lineHeight() const {
    const auto m = metricsOf(*this);
    return m.first + m.second;
}


Size Font::measure(const std::string& text, Size bounds, LineBreakMode mode, int numberOfLines) const {
    TextStyle style;
    style.font = *this;
    // Measuring never truncates: a bounding rectangle reports the lines it lays out.
    style.lineBreak = mode == LineBreakMode::CharWrap ? LineBreakMode::CharWrap : LineBreakMode::WordWrap;
    style.numberOfLines = numberOfLines;
    return TextLayout(text, style, bounds).size();
}

Size Font::measure(const std::string& text) const {
    TextStyle style;
    style.font = *this;
    style.lineBreak = LineBreakMode::Clip;
    style.numberOfLines = 0;
    return TextLayout(text, style, Size{0, 0}).size();
}

}  // namespace kit
