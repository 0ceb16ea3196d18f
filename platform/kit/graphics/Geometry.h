#pragma once
// Points, sizes, rectangles, edge insets and affine transforms in points.
//
// Rectangles follow the phone's rules: a rectangle with a negative width or
// height stands for its standardized form (minX/maxX/width read through it),
// the null rectangle (Rect::null()) is what an empty intersection gives and is
// absorbed by a union, and integral() grows a rectangle to whole points.

#include <cmath>
#include <limits>
#include <string>

namespace kit {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
    bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    static Rect null() {
        const double inf = std::numeric_limits<double>::infinity();
        return Rect(inf, inf, 0, 0);
    }
    static Rect infinite() {
        const double big = std::numeric_limits<double>::max() / 2;
        return Rect(-big / 2, -big / 2, big, big);
    }

    bool operator==(const Rect&) const = default;

    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    // Null, or no area.
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    Rect standardized() const;
    double minX() const { return standardized().origin.x; }
    double minY() const { return standardized().origin.y; }
    double maxX() const { auto s = standardized(); return s.origin.x + s.size.width; }
    double maxY() const { auto s = standardized(); return s.origin.y + s.size.height; }
    double midX() const { auto s = standardized(); return s.origin.x + s.size.width / 2; }
    double midY() const { auto s = standardized(); return s.origin.y + s.size.height / 2; }
    double width() const { return std::fabs(size.width); }
    double height() const { return std::fabs(size.height); }
    Point center() const { return {midX(), midY()}; }

    // Half-open on the max edges, as the phone's point-in-rect test.
    bool contains(Point p) const;
    bool contains(const Rect& r) const;
    bool intersects(const Rect& r) const { return !intersection(r).isNull(); }
    Rect intersection(const Rect& r) const;
    Rect unionWith(const Rect& r) const;
    Rect offsetBy(double dx, double dy) const;
    Rect insetBy(double dx, double dy) const;
    Rect inset(const EdgeInsets& e) const;  // UIEdgeInsetsInsetRect
    Rect integral() const;

    std::string toString() const;
};

// A 2-D affine transform [a b 0; c d 0; tx ty 1]: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static AffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians);

    bool operator==(const AffineTransform&) const = default;
    bool isIdentity() const { return *this == AffineTransform{}; }

    // Each returns t' = op * this (the operation applied first), as CGAffineTransformTranslate & co.
    AffineTransform translated(double dx, double dy) const;
    AffineTransform scaled(double sx, double sy) const;
    AffineTransform rotated(double radians) const;
    // this then other (CGAffineTransformConcat(this, other)).
    AffineTransform concat(const AffineTransform& other) const;
    // Returns *this unchanged when it cannot be inverted, as the phone does.
    AffineTransform inverted() const;
    bool isInvertible() const { return std::fabs(a * d - b * c) > 1e-12; }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The smallest rectangle holding the transformed corners.
    Rect apply(const Rect& r) const;
};

}  // namespace kit
