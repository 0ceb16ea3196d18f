/*
 * Builds vector paths as a flat list of move, line, arc and close elements. The shape factories
 * standardize their rectangle first, so negative sizes give the same outline, then chain the
 * primitive builders, which just append an element and return the path. Nothing is flattened or
 * checked here, so order matters.
 */
#include "platform/kit/graphics/Path.h"

#include <algorithm>
#include <cmath>

namespace kit {

Path Path::rect(const Rect& r) {
    const Rect s = r.standardized();
    Path p;
    p.moveTo({s.minX(), s.minY()}).lineTo({s.maxX(), s.minY()}).lineTo({s.maxX(), s.maxY()}).lineTo({s.minX(), s.maxY()});
    // close() returns an lvalue reference, so without the move the return would copy the element
    // list.
    return std::move(p.close());
}

Path Path::roundedRect(const Rect& r, double radius) {
    const Rect s = r.standardized();
    // The radius is capped at half the shorter side so that opposite corners never overlap: 100 by
    // 40 with radius 30 gives 20.
    const double rad = std::clamp(radius, 0.0, std::min(s.width(), s.height()) / 2);
    if (rad <= 0) return rect(s);
    Path p;
    p.moveTo({s.minX() + rad, s.minY()});
    // Only the four corners are recorded. The straight edges come from joining each arc's start to
    // the previous arc's end when drawn.
    p.arc({s.maxX() - rad, s.minY() + rad}, rad, -M_PI / 2, 0);
    p.arc({s.maxX() - rad, s.maxY() - rad}, rad, 0, M_PI / 2);
    p.arc({s.minX() + rad, s.maxY() - rad}, rad, M_PI / 2, M_PI);
    p.arc({s.minX() + rad, s.minY() + rad}, rad, M_PI, 3 * M_PI / 2);
    return std::move(p.close());
}

Path Path::ellipse(const Rect& r) {
    // A circle is one arc; other ellipses are a polygon fine enough for drawing.
    const Rect s = r.standardized();
    Path p;
    if (std::fabs(s.width() - s.height()) < 1e-9) {
        p.moveTo({s.maxX(), s.midY()});
        p.arc(s.center(), s.width() / 2, 0, 2 * M_PI);
        return std::move(p.close());
    }
    const int n = 64;
    for (int i = 0; i < n; ++i) {
        // i stops at 63, so the first point is not repeated and close() joins the ends; i = 16
        // gives pi/2, the bottom point.
        const double t = 2 * M_PI * i / n;
        const Point q{s.midX() + std::cos(t) * s.width() / 2, s.midY() + std::sin(t) * s.height() / 2};
        if (i == 0) p.moveTo(q);
        else p.lineTo(q);
    }
    return std::move(p.close());
}

Path& Path::moveTo(Point p) {
    elements_.push_back({Element::Kind::Move, p});
    return *this;
}

Path& Path::lineTo(Point p) {
    elements_.push_back({Element::Kind::Line, p});
    return *this;
}

Path& Path::arc(Point centre, double radius, double start, double end, bool clockwise) {
    elements_.push_back({Element::Kind::Arc, centre, radius, start, end, clockwise});
    return *this;
}

Path& Path::close() {
    elements_.push_back({Element::Kind::Close, {}});
    return *this;
}

Path& Path::append(const Path& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    return *this;
}

}  // namespace kit
