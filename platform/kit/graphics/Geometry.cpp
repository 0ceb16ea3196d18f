/*
 * Turns rectangles and affine transforms into new values; no method here changes its object.
 * Rectangle code reads edges through minX() to maxY(), which standardize first, so negative sizes
 * work, and it handles the null rectangle before its infinite origin can enter the arithmetic. The
 * transform builders all go through concat(), whose operand order decides which step acts first.
 * AffineTransform::apply() joins the two halves by mapping a rectangle's corners and boxing them.
 */
#include "platform/kit/graphics/Geometry.h"

#include <algorithm>
#include <cstdio>

namespace kit {

// Works on the raw fields because minX() and the other edge readers call this method and would
// recurse. An x of 10 with width -4 becomes x 6 with width 4.
Rect Rect::standardized() const {
    if (isNull()) return *this;
    Rect r = *this;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

bool Rect::contains(Point p) const {
    if (isNull()) return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

// Edges are inclusive here, unlike the point test, so a rectangle contains itself.
bool Rect::contains(const Rect& r) const {
    if (isNull() || r.isNull()) return false;
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

// intersects() tests this result for null, so rectangles sharing only an edge count as
// intersecting.
Rect Rect::intersection(const Rect& r) const {
    if (isNull() || r.isNull()) return null();
    const double x0 = std::max(minX(), r.minX()), x1 = std::min(maxX(), r.maxX());
    const double y0 = std::max(minY(), r.minY()), y1 = std::min(maxY(), r.maxY());
    // Touching edges still intersect (with no area); apart gives the null rectangle.
    if (x1 < x0 || y1 < y0) return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Only null is skipped: a zero-size rectangle with a finite origin still stretches the union to
// its position.
Rect Rect::unionWith(const Rect& r) const {
    if (isNull()) return r.standardized();
    if (r.isNull()) return standardized();
    const double x0 = std::min(minX(), r.minX()), x1 = std::max(maxX(), r.maxX());
    const double y0 = std::min(minY(), r.minY()), y1 = std::max(maxY(), r.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull()) return *this;
    Rect s = standardized();
    s.origin.x += dx;
    s.origin.y += dy;
    return s;
}

Rect Rect::insetBy(double dx, double dy) const {
    if (isNull()) return *this;
    Rect s = standardized();
    s.origin.x += dx;
    s.origin.y += dy;
    s.size.width -= 2 * dx;
    s.size.height -= 2 * dy;
    // With width 10, a dx of 5 leaves a valid zero width, while 6 gives -2 and so null.
    if (s.size.width < 0 || s.size.height < 0) return null();
    return s;
}

Rect Rect::inset(const EdgeInsets& e) const {
    // UIEdgeInsetsInsetRect does no standardizing and may go negative.
    return Rect(origin.x + e.left, origin.y + e.top, size.width - e.left - e.right,
                size.height - e.top - e.bottom);
}

Rect Rect::integral() const {
    if (isNull()) return *this;
    Rect s = standardized();
    // Edges are rounded, not the size: x 0.5 with width 1 spans 0 to 2, so the width becomes 2.
    const double x0 = std::floor(s.origin.x), y0 = std::floor(s.origin.y);
    const double x1 = std::ceil(s.origin.x + s.size.width), y1 = std::ceil(s.origin.y + s.size.height);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::string Rect::toString() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "{{%g, %g}, {%g, %g}}", origin.x, origin.y, size.width, size.height);
    return buf;
}

AffineTransform AffineTransform::rotation(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& o) const {
    return {a * o.a + b * o.c,           a * o.b + b * o.d,
            c * o.a + d * o.c,           c * o.b + d * o.d,
            tx * o.a + ty * o.c + o.tx,  tx * o.b + ty * o.d + o.ty};
}

// The new step is the left operand, so it runs before the existing transform: scaling(2,
// 2).translated(10, 0) ends with tx 20.
AffineTransform AffineTransform::translated(double dx, double dy) const {
    return translation(dx, dy).concat(*this);
}

AffineTransform AffineTransform::scaled(double sx, double sy) const { return scaling(sx, sy).concat(*this); }

AffineTransform AffineTransform::rotated(double radians) const { return rotation(radians).concat(*this); }

AffineTransform AffineTransform::inverted() const {
    const double det = a * d - b * c;
    // Same threshold as isInvertible(); callers must ask that, since the result alone does not
    // show failure.
    if (std::fabs(det) <= 1e-12) return *this;
    AffineTransform r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // The offset is negated and taken through the inverse matrix: scale 2 with tx 10 gives (0 - 2
    // * 10) / 4 = -5.
    r.tx = (c * ty - d * tx) / det;
    r.ty = (b * tx - a * ty) / det;
    return r;
}

Rect AffineTransform::apply(const Rect& r) const {
    if (r.isNull()) return r;
    const Rect s = r.standardized();
    // Rotation or a flip can make any corner the extreme one, so all four are needed.
    const Point p[4] = {apply(Point{s.minX(), s.minY()}), apply(Point{s.maxX(), s.minY()}),
                        apply(Point{s.minX(), s.maxY()}), apply(Point{s.maxX(), s.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace kit
