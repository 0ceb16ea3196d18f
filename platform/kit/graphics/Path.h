#pragma once
// A path of lines and arcs in points, built once and filled or stroked by a Painter.

#include <vector>

#include "platform/kit/graphics/Geometry.h"

namespace kit {

class Path {
public:
    struct Element {
        enum class Kind { Move, Line, Arc, Close } kind;
        Point p;             // move/line target, arc centre
        double radius = 0;   // arc
        double start = 0, end = 0;
        bool clockwise = true;  // in the top-left, y-down space of views (UIBezierPath's sense)
    };

    static Path rect(const Rect& r);
    static Path roundedRect(const Rect& r, double radius);
    static Path ellipse(const Rect& r);

    Path& moveTo(Point p);
    Path& lineTo(Point p);
    // An arc around centre from angle start to end (radians; 0 = +x, pi/2 = +y = down).
    Path& arc(Point centre, double radius, double start, double end, bool clockwise = true);
    Path& close();
    Path& append(const Path& other);

    const std::vector<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }

private:
    std::vector<Element> elements_;
};

}  // namespace kit
