/*
 * Turns drawing calls in points into Cairo operations on one borrowed context, whose matrix, clip
 * and source carry the state from call to call. Shapes go through a shared path builder and are
 * filled or stroked at once. Image drawing is reduced to stretching a source rectangle of stored
 * pixels onto a destination, once for a plain picture and up to nine times for a resizable one,
 * and large upright stretches use a resampled copy. Layers and shadows redirect drawing into a
 * Cairo group, with a matching record on a stack; ending one pops both and composites the result,
 * so begins and ends must pair up in order.
 */
#include "platform/kit/graphics/Painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit {

namespace {

// Three box blurs approximate a Gaussian of the given radius on an A8 surface.
void blurAlpha(cairo_surface_t* s, double radius) {
    // Each box reaches r pixels to either side, so it averages 2r + 1 pixels. A radius of 3 gives
    // r = 2 and a box of 5; a radius below 1 rounds to r = 0 and leaves the surface as it is.
    const int r = int(std::lround(radius / 2));
    if (r <= 0) return;
    // Cairo must finish pending drawing before the bytes are read and changed directly; the
    // mark_dirty at the end is the other half of this pair.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    // Holds one finished row or column. Writing results straight back would let the running sum
    // subtract values that are already blurred.
    std::vector<uint8_t> tmp(size_t(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            uint8_t* row = data + size_t(y) * stride;
            int sum = 0;
            // Positions outside the row count as its edge pixel. With r = 2 the window at x = 0
            // spans -2 to 2, so pixel 0 is counted three times.
            for (int x = -r; x <= r; ++x) sum += row[std::clamp(x, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                tmp[x] = uint8_t(sum / (2 * r + 1));
                // Slides the window one pixel by adding the one that enters and dropping the one
                // that leaves, so the cost per pixel does not grow with r. The clamping must match
                // that of the first sum, or the total would drift.
                sum += row[std::min(x + r + 1, w - 1)] - row[std::max(x - r, 0)];
            }
            std::memcpy(row, tmp.data(), size_t(w));
        }
        // The same running average down each column, over the rows just blurred; the two
        // directions together make a square box.
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int y = -r; y <= r; ++y) sum += data[size_t(std::clamp(y, 0, h - 1)) * stride + x];
            for (int y = 0; y < h; ++y) {
                tmp[y] = uint8_t(sum / (2 * r + 1));
                sum += data[size_t(std::min(y + r + 1, h - 1)) * stride + x] - data[size_t(std::max(y - r, 0)) * stride + x];
            }
            for (int y = 0; y < h; ++y) data[size_t(y) * stride + x] = tmp[y];
        }
    }
    // Tells Cairo that the pixels changed behind its back, so that it does not use stale cached
    // contents.
    cairo_surface_mark_dirty(s);
}

// The pixel-space transform that draws an image's stored pixels upright for its orientation,
// mapping the displayed box (0,0,W,H) in pixels.
cairo_matrix_t orientationMatrix(ImageOrientation o, double w, double h) {
    // Maps displayed coordinates to stored pixel coordinates.
    cairo_matrix_t m;
    // The arguments are xx, yx, xy, yy, x0, y0, giving x' = xx*x + xy*y + x0 and y' = yx*x + yy*y
    // + y0. w and h are the displayed size, so for quarter turns the stored picture is h wide and
    // w high. For Left with a 200 by 300 box, displayed (0,0) reads stored (300,0) and displayed
    // (200,300) reads stored (0,200).
    switch (o) {
        case ImageOrientation::Up: cairo_matrix_init(&m, 1, 0, 0, 1, 0, 0); break;
        case ImageOrientation::Down: cairo_matrix_init(&m, -1, 0, 0, -1, w, h); break;
        // Left: the stored picture is turned 90 degrees counter-clockwise for display.
        case ImageOrientation::Left: cairo_matrix_init(&m, 0, 1, -1, 0, h, 0); break;
        case ImageOrientation::Right: cairo_matrix_init(&m, 0, -1, 1, 0, 0, w); break;
        case ImageOrientation::UpMirrored: cairo_matrix_init(&m, -1, 0, 0, 1, w, 0); break;
        case ImageOrientation::DownMirrored: cairo_matrix_init(&m, 1, 0, 0, -1, 0, h); break;
        case ImageOrientation::LeftMirrored: cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0); break;
        case ImageOrientation::RightMirrored: cairo_matrix_init(&m, 0, -1, -1, 0, h, w); break;
    }
    return m;
}

}  // namespace

void Painter::save() { cairo_save(cr_); }
void Painter::restore() { cairo_restore(cr_); }
void Painter::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void Painter::scale(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void Painter::rotate(double radians) { cairo_rotate(cr_, radians); }

void Painter::concat(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    // The new transform applies to coordinates before the current matrix does, as with translate,
    // scale and rotate.
    cairo_transform(cr_, &m);
}

AffineTransform Painter::transform() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void Painter::clipTo(const Rect& r) {
    const Rect s = r.standardized();
    cairo_rectangle(cr_, s.minX(), s.minY(), s.width(), s.height());
    // Clipping intersects with the clip already set, so it can only shrink; getting a larger one
    // back takes a restore. It also clears the current path.
    cairo_clip(cr_);
}

void Painter::clipTo(const Path& path) {
    addPath(path);
    cairo_clip(cr_);
}

Rect Painter::clipBounds() const {
    double x0, y0, x1, y1;
    // Under a rotation this is the box around the clip in user space, which can be larger than the
    // clip itself.
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

void Painter::beginTransparencyLayer(double alpha) {
    // Pushing a group also saves the graphics state, and popping it restores that state. A save
    // made inside the layer must therefore be restored before the layer ends.
    cairo_push_group(cr_);
    layers_.push_back({false, alpha, {}, {}, 0});
}

void Painter::beginShadow(Color color, Size offset, double blurRadius) {
    cairo_push_group(cr_);
    layers_.push_back({true, 1, color, offset, blurRadius});
}

void Painter::endTransparencyLayer() { endLayer(); }
void Painter::endShadow() { endLayer(); }

void Painter::endLayer() {
    // An end without a begin is ignored here; popping a group that was never pushed would put the
    // Cairo context into an error state for good.
    if (layers_.empty()) return;
    const Layer layer = layers_.back();
    layers_.pop_back();
    // From here the matrix and clip are again those in force at the begin, and the shadow is
    // worked out with them.
    cairo_pattern_t* group = cairo_pop_group(cr_);
    if (layer.shadow && !layer.color.isClear()) {
        // Render the group's coverage in device pixels, blur it, and paint it offset in the
        // shadow colour under the content.
        double x0, y0, x1, y1;
        cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
        // All four corners are converted, because under a rotation any of them may be the
        // outermost in device space.
        double cx[4] = {x0, x1, x0, x1}, cy[4] = {y0, y0, y1, y1};
        double bx0 = 1e18, by0 = 1e18, bx1 = -1e18, by1 = -1e18;
        for (int i = 0; i < 4; ++i) {
            cairo_user_to_device(cr_, &cx[i], &cy[i]);
            bx0 = std::min(bx0, cx[i]);
            by0 = std::min(by0, cy[i]);
            bx1 = std::max(bx1, cx[i]);
            by1 = std::max(by1, cy[i]);
        }
        double odx = layer.offset.width, ody = layer.offset.height;
        // The offset is a distance, so it is scaled and turned by the matrix but not translated.
        cairo_user_to_device_distance(cr_, &odx, &ody);
        // The mask covers the clip moved back by the offset, so shadow falling into view is kept.
        bx0 = std::floor(bx0 - std::fabs(odx)) - 1;
        by0 = std::floor(by0 - std::fabs(ody)) - 1;
        // For a clip from 0 to 100 and a device offset of 4, the mask runs from -5 to 105. Whole
        // numbers keep the mask's pixels aligned with the device's.
        bx1 = std::ceil(bx1 + std::fabs(odx)) + 1;
        by1 = std::ceil(by1 + std::fabs(ody)) + 1;
        // The limit is applied before the conversion to int, so a huge clip cannot overflow it,
        // and an A8 mask stays within 64 MiB. A larger box is cut at its right and bottom, since
        // the origin stays put.
        const int w = int(std::min(bx1 - bx0, 8192.0)), h = int(std::min(by1 - by0, 8192.0));
        if (w > 0 && h > 0) {
            // A8 keeps only coverage: the content's own colours are dropped and the shadow colour
            // is supplied when the mask is painted.
            cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
            cairo_t* m = cairo_create(mask);
            cairo_matrix_t ctm;
            cairo_get_matrix(cr_, &ctm);
            // The shift is set first so that it acts last: user space goes through the context's
            // matrix to device pixels, then to mask pixels. With the same matrix, the group lands
            // where it was drawn.
            cairo_translate(m, -bx0, -by0);
            cairo_transform(m, &ctm);
            cairo_set_source(m, group);
            cairo_paint(m);
            cairo_destroy(m);
            // The square root of the area scale turns the blur from points into pixels. At a scale
            // of 2 the determinant is 4, so a blur of 5 becomes 10; with unequal axes it is their
            // geometric mean.
            const double deviceScale = std::sqrt(std::fabs(ctm.xx * ctm.yy - ctm.xy * ctm.yx));
            blurAlpha(mask, layer.blur * deviceScale);
            cairo_save(cr_);
            // The mask is already in device pixels, so the matrix must not be applied to it a
            // second time.
            cairo_identity_matrix(cr_);
            setSource(layer.color);
            cairo_mask_surface(cr_, mask, bx0 + odx, by0 + ody);
            cairo_restore(cr_);
            cairo_surface_destroy(mask);
        }
    }
    // The content goes on after the shadow and so covers it. A shadow layer has alpha 1; only a
    // transparency layer fades here.
    cairo_set_source(cr_, group);
    cairo_paint_with_alpha(cr_, layer.alpha);
    // Releases the reference that popping the group handed over; the context keeps its own while
    // the group is its source.
    cairo_pattern_destroy(group);
}

void Painter::setSource(Color c) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a); }

void Painter::addPath(const Path& path) {
    // Drops any path left on the context, which would otherwise be filled, stroked or clipped
    // along with this one.
    cairo_new_path(cr_);
    for (const auto& e : path.elements()) {
        switch (e.kind) {
            case Path::Element::Kind::Move: cairo_move_to(cr_, e.p.x, e.p.y); break;
            case Path::Element::Kind::Line: cairo_line_to(cr_, e.p.x, e.p.y); break;
            case Path::Element::Kind::Arc:
                // cairo_arc runs towards increasing angles, which is clockwise on screen because y
                // points down. If there is a current point, Cairo first joins it to the start of
                // the arc with a line.
                if (e.clockwise) cairo_arc(cr_, e.p.x, e.p.y, e.radius, e.start, e.end);
                else cairo_arc_negative(cr_, e.p.x, e.p.y, e.radius, e.start, e.end);
                break;
            case Path::Element::Kind::Close: cairo_close_path(cr_); break;
        }
    }
}

void Painter::fillRect(const Rect& r, Color c) {
    if (c.isClear() || r.isNull()) return;
    const Rect s = r.standardized();
    setSource(c);
    cairo_rectangle(cr_, s.minX(), s.minY(), s.width(), s.height());
    cairo_fill(cr_);
}

void Painter::clearRect(const Rect& r) {
    if (r.isNull()) return;
    const Rect s = r.standardized();
    // The operator is part of the saved state; without the restore, later drawing would erase too.
    // Inside a layer only the layer's own content is cleared, not what lies beneath it.
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr_, s.minX(), s.minY(), s.width(), s.height());
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void Painter::strokeRect(const Rect& r, Color c, double lineWidth) {
    if (c.isClear() || r.isNull() || lineWidth <= 0) return;
    const Rect s = r.standardized();
    setSource(c);
    cairo_set_line_width(cr_, lineWidth);
    cairo_rectangle(cr_, s.minX(), s.minY(), s.width(), s.height());
    // The line is centred on the edge, so half of its width falls outside the rectangle: a width
    // of 2 reaches 1 beyond each side.
    cairo_stroke(cr_);
}

void Painter::fillPath(const Path& path, Color c) {
    if (c.isClear()) return;
    setSource(c);
    addPath(path);
    cairo_fill(cr_);
}

void Painter::strokePath(const Path& path, Color c, double lineWidth) {
    if (c.isClear() || lineWidth <= 0) return;
    setSource(c);
    cairo_set_line_width(cr_, lineWidth);
    addPath(path);
    cairo_stroke(cr_);
}

void Painter::fillLinearGradient(const Path& path, Point from, Point to, const std::vector<GradientStop>& stops) {
    cairo_pattern_t* p = cairo_pattern_create_linear(from.x, from.y, to.x, to.y);
    // Cairo's linear gradients extend by padding, so the parts of the path beyond either end point
    // take the nearest end colour.
    for (const auto& s : stops) cairo_pattern_add_color_stop_rgba(p, s.offset, s.color.r, s.color.g, s.color.b, s.color.a);
    cairo_set_source(cr_, p);
    addPath(path);
    cairo_fill(cr_);
    cairo_pattern_destroy(p);
}

void Painter::drawStretched(const Image& image, const Rect& src, const Rect& dst, double alpha) {
    // Draws the source rectangle (in stored pixels) of the image into dst (user space).
    if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0) return;
    cairo_surface_t* surface = cairoSurfaceOf(image);
    if (!surface) return;
    cairo_save(cr_);
    // The clip is what bounds the picture, since the paint below covers everything inside it and
    // the padded source has no edge. It is set before the matrix changes, while dst is still in
    // the current coordinates.
    cairo_rectangle(cr_, dst.minX(), dst.minY(), dst.width(), dst.height());
    cairo_clip(cr_);
    cairo_translate(cr_, dst.minX(), dst.minY());
    cairo_scale(cr_, dst.width() / src.width(), dst.height() / src.height());
    // Together the three steps map a stored pixel p to dst.min + (p - src.min) * scale. A source
    // from 10 to 20 drawn 40 wide at 100 has scale 4, so pixel 15 lands at 120.
    cairo_translate(cr_, -src.minX(), -src.minY());
    // This relies on the matrix just built. A false result leaves the matrix untouched, so the
    // direct draw below can go on; a true one has replaced it, and the restore puts it back.
    if (drawScaledCopy(image, src, alpha)) {
        cairo_restore(cr_);
        return;
    }
    cairo_set_source_surface(cr_, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
    // Padding repeats the border pixels; otherwise bilinear sampling at the picture's edge would
    // mix in transparency. Both settings belong to the source pattern, so they follow the call
    // that creates it.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
}

namespace {
constexpr double kMinScaledCopyPixels = 256 * 256;
}  // namespace

bool Painter::drawScaledCopy(const Image& image, const Rect& src, double alpha) {
    // Only the whole picture stretched upright onto whole device pixels: then its resampled copy,
    // put at the same place, gives the pixels a direct draw does.
    if (src.minX() != 0 || src.minY() != 0 || src.width() != image.pixelWidth() || src.height() != image.pixelHeight())
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // Turned, skewed or mirrored pictures go to the direct draw, as does one at its own size,
    // which needs no resampling.
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0 || (m.xx == 1 && m.yy == 1)) return false;
    const double w = m.xx * src.width(), h = m.yy * src.height();
    // Products of scales rarely come out exact, so a tiny error still counts as whole; the values
    // are rounded before use.
    auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-6; };
    if (!whole(m.x0) || !whole(m.y0) || !whole(w) || !whole(h)) return false;
    // A small picture (a head image) resamples quickly enough each time.
    if (w * h < kMinScaledCopyPixels) return false;
    cairo_surface_t* scaled = cairoScaledSurfaceOf(image, int(std::lround(w)), int(std::lround(h)));
    if (!scaled) return false;
    // The copy is already at device size, so it is placed in device pixels. The clip set by the
    // caller stays where it was, and the caller's restore brings the matrix back.
    cairo_identity_matrix(cr_);
    cairo_set_source_surface(cr_, scaled, std::round(m.x0), std::round(m.y0));
    cairo_surface_destroy(scaled);  // the pattern holds it
    cairo_paint_with_alpha(cr_, alpha);
    return true;
}

void Painter::drawBitmap(const Image& image, const Rect& rect, double alpha) {
    drawStretched(image, Rect(0, 0, image.pixelWidth(), image.pixelHeight()), rect.standardized(), alpha);
}

void Painter::snapInnerEdges(double (&xs)[4], double (&ys)[4]) const {
    // Two slices meeting inside a device pixel each cover part of it, and the two partial
    // coverages composite to less than the whole: a lighter seam. The inner edges go onto
    // whole device pixels (only when the transform keeps the axes, turned or not).
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    auto none = [](double v) { return std::fabs(v) < 1e-9; };
    // On axis-aligned transforms a user-space edge lies along a device pixel row or column; at
    // other angles no rounding could line it up.
    const bool upright = none(m.xy) && none(m.yx), turned = none(m.xx) && none(m.yy);
    if (!upright && !turned) return;
    auto snap = [&](double ux, double uy) {
        cairo_user_to_device(cr_, &ux, &uy);
        ux = std::round(ux);
        uy = std::round(uy);
        cairo_device_to_user(cr_, &ux, &uy);
        return Point{ux, uy};
    };
    for (int i = 1; i <= 2; ++i) {
        // Since the axes are kept, the partner coordinate does not affect the result. At a scale
        // of 2 an edge at 10.3 is 20.6 in device pixels, rounds to 21 and returns as 10.5.
        // Clamping keeps it within the outer edges, which are not moved.
        xs[i] = std::clamp(snap(xs[i], ys[0]).x, xs[0], xs[3]);
        ys[i] = std::clamp(snap(xs[0], ys[i]).y, ys[0], ys[3]);
    }
    // Caps that met keep meeting.
    xs[2] = std::max(xs[2], xs[1]);
    ys[2] = std::max(ys[2], ys[1]);
}

void Painter::drawImage(const Image& image, const Rect& rect, double alpha) {
    const Rect dst = rect.standardized();
    if (dst.isEmpty() || image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return;
    if (image.orientation() != ImageOrientation::Up) {
        // Draw in the displayed pixel space, mapped onto the stored pixels.
        const Size disp = image.size();
        // The displayed size in pixels, with width and height already swapped for quarter turns;
        // the orientation matrix expects these.
        const double W = disp.width * image.scale(), H = disp.height * image.scale();
        cairo_save(cr_);
        cairo_translate(cr_, dst.minX(), dst.minY());
        cairo_scale(cr_, dst.width() / W, dst.height() / H);
        cairo_matrix_t m = orientationMatrix(image.orientation(), W, H);
        // m maps displayed -> stored; the context must map stored -> displayed.
        cairo_matrix_invert(&m);
        cairo_transform(cr_, &m);
        // The matrix now takes stored pixels all the way to dst, so source and destination are the
        // same rectangle.
        drawStretched(image, Rect(0, 0, image.pixelWidth(), image.pixelHeight()),
                      Rect(0, 0, image.pixelWidth(), image.pixelHeight()), alpha);
        cairo_restore(cr_);
        return;
    }
    if (!image.isResizable()) {
        drawBitmap(image, dst, alpha);
        return;
    }
    // Nine-slice: caps are in points; they keep their size unless the destination is too small,
    // in which case they shrink in proportion.
    const double s = image.scale();
    const EdgeInsets c = image.capInsets();
    const double pw = image.pixelWidth(), ph = image.pixelHeight();
    // Caps are turned into stored pixels and cannot overlap: the left and top ones come first and
    // the others get what remains. With 20 pixels at scale 2 and caps of 6 points each, the left
    // takes 12 and the right 8, which draw as 6 and 4 points.
    const double sl = std::min(c.left * s, pw), sr = std::min(c.right * s, pw - sl);
    const double st = std::min(c.top * s, ph), sb = std::min(c.bottom * s, ph - st);
    double dl = sl / s, dr = sr / s, dt = st / s, db = sb / s;
    if (dl + dr > dst.width() && dl + dr > 0) {
        // Those caps of 6 and 4 points in a width of 5 give k = 0.5, so they draw as 3 and 2 and
        // leave no middle. The source slices keep their full size, so the caps are squeezed rather
        // than cropped.
        const double k = dst.width() / (dl + dr);
        dl *= k;
        dr *= k;
    }
    if (dt + db > dst.height() && dt + db > 0) {
        const double k = dst.height() / (dt + db);
        dt *= k;
        db *= k;
    }
    const double sx[4] = {0, sl, pw - sr, pw};
    const double sy[4] = {0, st, ph - sb, ph};
    double dx[4] = {dst.minX(), dst.minX() + dl, dst.maxX() - dr, dst.maxX()};
    double dy[4] = {dst.minY(), dst.minY() + dt, dst.maxY() - db, dst.maxY()};
    snapInnerEdges(dx, dy);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            Rect src(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
            Rect d(dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]);
            // A zero-width middle in the source (caps cover the image) repeats the pixel at the seam.
            if (src.size.width <= 0 && d.size.width > 0) src = Rect(std::max(0.0, sx[i] - 1), src.origin.y, 1, src.size.height);
            // Works on src as just adjusted, so where both directions are empty a single pixel is
            // stretched. The lower bound of 0 matters when the top cap is zero and snapping opens
            // a gap there: the first row is then repeated. Slices with no destination area are
            // skipped by drawStretched.
            if (src.size.height <= 0 && d.size.height > 0) src = Rect(src.origin.x, std::max(0.0, sy[j] - 1), src.size.width, 1);
            drawStretched(image, src, d, alpha);
        }
    }
}

void Painter::drawImageMask(const Image& image, const Rect& rect, Color c) {
    cairo_surface_t* surface = cairoSurfaceOf(image);
    const Rect dst = rect.standardized();
    if (!surface || dst.isEmpty()) return;
    cairo_save(cr_);
    cairo_translate(cr_, dst.minX(), dst.minY());
    cairo_scale(cr_, dst.width() / image.pixelWidth(), dst.height() / image.pixelHeight());
    setSource(c);
    // Only the alpha of the stored pixels counts: the solid source colour is painted through it,
    // and the picture's own colours are ignored.
    cairo_mask_surface(cr_, surface, 0, 0);
    cairo_restore(cr_);
}

Size Painter::drawText(const std::string& text, const Rect& rect, const TextStyle& style, bool centreVertically,
                       const std::vector<TextRun>& runs) {
    if (text.empty()) return {0, 0};
    const Rect r = rect.standardized();
    TextLayout layout(text, style, Size{r.width(), r.height()}, runs);
    const Size size = layout.size();
    double y = r.minY();
    // Half of the spare height goes above the text: 14 high in a rectangle of 20 starts 3 down.
    // Should the text be the taller, the offset is negative and it sticks out equally at both
    // ends.
    if (centreVertically) y += (r.height() - size.height) / 2;
    cairo_save(cr_);
    setSource(style.color);
    layout.draw(cr_, {r.minX(), y});
    cairo_restore(cr_);
    return size;
}

}  // namespace kit
