#include "platform/kit/graphics/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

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

}  // namespace

struct TextLayout::Impl {
    PangoLayout* layout = nullptr;
    double keptHeight = 0;
    bool clip = false;  // lines past keptHeight exist and are not drawn
    ~Impl() {
        if (layout) g_object_unref(layout);
    }
};

TextLayout::TextLayout(const std::string& text, const TextStyle& style, Size bounds, std::vector<TextRun> runs)
    : impl_(std::make_unique<Impl>()), text_(text) {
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
    const char* base = text_.c_str();
    long chars = g_utf8_pointer_to_offset(base, base + std::min<size_t>(size_t(index), text_.size()));
    return chars + trailing;
}

long TextLayout::characterAt(Point p) const {
    if (p.y < 0 || p.y >= impl_->keptHeight) return -1;
    int index = 0, trailing = 0;
    if (!pango_layout_xy_to_index(impl_->layout, int(std::lround(p.x * kUnit)), int(std::lround(p.y * kUnit)),
                                  &index, &trailing))
        return -1;
    if (size_t(index) >= text_.size()) return -1;
    const char* base = text_.c_str();
    return g_utf8_pointer_to_offset(base, base + index);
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
