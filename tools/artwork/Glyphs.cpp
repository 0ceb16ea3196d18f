/*
 * Draws small icons, chosen by name, into a box of the caller's size. drawGlyph moves and scales
 * the painter so that a 24 x 24 grid fits the box, then passes a Pen with painter, colour and
 * stroke width to the drawing the name selects. Names that start with arrow_ carry their angle and
 * go to arrow, while other names are looked up in the table glyphs returns. The table's drawings
 * know only grid coordinates, so they come out right only between the painter's save and restore
 * in drawGlyph.
 */
#include "tools/artwork/Glyphs.h"

#include <cmath>
#include <functional>
#include <map>

namespace artwork {

using kit::Color;
using kit::Painter;
using kit::Path;
using kit::Point;
using kit::Rect;

namespace {

// Glyphs are designed on a 24 x 24 grid and scaled into the box.
struct Pen {
    // Borrowed from the caller, so a Pen must not outlive the painter. Being a reference, it can
    // still be drawn on through a const Pen, which is how the table's drawings get theirs.
    Painter& p;
    Color c;
    // A figure on the 24-unit grid, like the coordinates: 2 is a twelfth of the grid's side.
    double w = 2;
    void line(double x0, double y0, double x1, double y1) const {
        Path path;
        path.moveTo({x0, y0}).lineTo({x1, y1});
        p.strokePath(path, c, w);
    }
    // The first point starts the path and the rest extend it in the order given. Fill takes
    // precedence over closed: a filled shape is closed in any case and gets no outline, so closed
    // matters only for a stroked one.
    void poly(std::initializer_list<Point> pts, bool fill = false, bool closed = false) const {
        Path path;
        bool first = true;
        for (auto q : pts) {
            if (first) path.moveTo(q);
            else path.lineTo(q);
            first = false;
        }
        if (closed || fill) path.close();
        if (fill) p.fillPath(path, c);
        else p.strokePath(path, c, w);
    }
    // The ellipse is given by its bounding square: centre 12, 12 and radius 9 become a square at
    // 3, 3 with side 18.
    void circle(double cx, double cy, double r, bool fill = false) const {
        const Path path = Path::ellipse(Rect(cx - r, cy - r, 2 * r, 2 * r));
        if (fill) p.fillPath(path, c);
        else p.strokePath(path, c, w);
    }
    void rect(double x, double y, double wd, double ht, double radius = 0, bool fill = false) const {
        const Path path = Path::roundedRect(Rect(x, y, wd, ht), radius);
        if (fill) p.fillPath(path, c);
        else p.strokePath(path, c, w);
    }
    // Angles are in radians and grow clockwise, since y runs down: 0 to pi hangs below the centre,
    // as in the mic's holder, and pi to 2 pi arches above it, as in the lock's shackle.
    void arc(double cx, double cy, double r, double a0, double a1) const {
        Path path;
        // Starts the path at the arc's own first point, so that no line leads into it from
        // elsewhere.
        path.moveTo({cx + r * std::cos(a0), cy + r * std::sin(a0)});
        path.arc({cx, cy}, r, a0, a1);
        p.strokePath(path, c, w);
    }
};

void arrow(const Pen& d, double angle) {
    // An arrow through the centre pointing at `angle` (0 = right, pi/2 = down).
    const double cx = 12, cy = 12, r = 8;
    // The tip lies 8 units from the centre and the tail is its mirror image: angle 0 runs from 4,
    // 12 to 20, 12.
    const double ex = cx + r * std::cos(angle), ey = cy + r * std::sin(angle);
    d.line(cx - r * std::cos(angle), cy - r * std::sin(angle), ex, ey);
    // Each barb turns 2.5 radians, about 143 degrees, away from the pointing direction, so it
    // leans back along the shaft. At angle 0 the barbs end near 16, 15 and 16, 9.
    for (double s : {2.5, -2.5}) d.line(ex, ey, ex + 5 * std::cos(angle + s), ey + 5 * std::sin(angle + s));
}

const std::map<std::string, std::function<void(const Pen&)>>& glyphs() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. Within an entry later shapes lie over earlier ones: exclaim needs its disc first,
    // then the white mark from a second Pen.
    static const std::map<std::string, std::function<void(const Pen&)>> table = {
        {"plus", [](const Pen& d) { d.line(12, 5, 12, 19); d.line(5, 12, 19, 12); }},
        {"minus", [](const Pen& d) { d.line(5, 12, 19, 12); }},
        {"back", [](const Pen& d) { d.poly({{15, 4}, {7, 12}, {15, 20}}); }},
        {"chevron_right", [](const Pen& d) { d.poly({{9, 4}, {17, 12}, {9, 20}}); }},
        {"chevron_up", [](const Pen& d) { d.poly({{4, 15}, {12, 7}, {20, 15}}); }},
        {"chevron_down", [](const Pen& d) { d.poly({{4, 9}, {12, 17}, {20, 9}}); }},
        {"close", [](const Pen& d) { d.line(6, 6, 18, 18); d.line(18, 6, 6, 18); }},
        {"check", [](const Pen& d) { d.poly({{5, 12}, {10, 17}, {19, 7}}); }},
        {"lock", [](const Pen& d) { d.rect(6, 11, 12, 9, 2, true); d.arc(12, 11, 4, M_PI, 2 * M_PI); }},
        {"list", [](const Pen& d) { for (double y : {7.0, 12.0, 17.0}) d.line(5, y, 19, y); }},
        {"grid", [](const Pen& d) { for (double x : {5.0, 13.0}) for (double y : {5.0, 13.0}) d.rect(x, y, 6, 6, 1, true); }},
        {"monitor", [](const Pen& d) { d.rect(4, 5, 16, 11, 1); d.line(12, 16, 12, 19); d.line(8, 19, 16, 19); }},
        {"camera", [](const Pen& d) { d.rect(3, 7, 18, 12, 2); d.circle(12, 13, 3.5); d.line(8, 7, 10, 4); d.line(10, 4, 14, 4); d.line(14, 4, 16, 7); }},
        {"video", [](const Pen& d) { d.rect(3, 7, 12, 10, 2); d.poly({{15, 10}, {21, 7}, {21, 17}, {15, 14}}, false, true); }},
        {"pin", [](const Pen& d) { d.circle(12, 9, 3); Path p; p.moveTo({12, 21}).lineTo({6.5, 11.5}).arc({12, 9}, 6, M_PI * 0.85, M_PI * 2.15).close(); d.p.strokePath(p, d.c, d.w); }},
        {"crosshair", [](const Pen& d) { d.circle(12, 12, 6); d.line(12, 2, 12, 8); d.line(12, 16, 12, 22); d.line(2, 12, 8, 12); d.line(16, 12, 22, 12); }},
        {"trash", [](const Pen& d) { d.line(5, 7, 19, 7); d.poly({{7, 7}, {8, 20}, {16, 20}, {17, 7}}); d.line(10, 4, 14, 4); }},
        {"mic", [](const Pen& d) { d.rect(9, 3, 6, 11, 3, true); d.arc(12, 10, 6, 0, M_PI); d.line(12, 16, 12, 20); }},
        {"speaker", [](const Pen& d) { d.poly({{4, 9}, {8, 9}, {13, 5}, {13, 19}, {8, 15}, {4, 15}}, true); d.arc(13, 12, 4, -0.8, 0.8); d.arc(13, 12, 7, -0.8, 0.8); }},
        {"person", [](const Pen& d) { d.circle(12, 8, 4, true); Path p; p.moveTo({4, 21}).arc({12, 21}, 8, M_PI, 2 * M_PI).close(); d.p.fillPath(p, d.c); }},
        {"people", [](const Pen& d) { d.circle(9, 8, 3.5, true); d.circle(16, 9, 3, true); Path p; p.moveTo({2, 20}).arc({9, 20}, 7, M_PI, 2 * M_PI).close(); d.p.fillPath(p, d.c); }},
        {"person_plus", [](const Pen& d) { d.circle(10, 8, 4, true); Path p; p.moveTo({3, 21}).arc({10, 21}, 7, M_PI, 2 * M_PI).close(); d.p.fillPath(p, d.c); d.line(19, 5, 19, 13); d.line(15, 9, 23, 9); }},
        {"bubble", [](const Pen& d) { d.rect(3, 4, 18, 13, 4); d.poly({{8, 17}, {7, 21}, {12, 17}}); }},
        {"info", [](const Pen& d) { d.circle(12, 12, 9); d.line(12, 11, 12, 17); d.circle(12, 7.5, 1, true); }},
        {"face", [](const Pen& d) { d.circle(12, 12, 9); d.circle(9, 10, 1.2, true); d.circle(15, 10, 1.2, true); d.arc(12, 12, 5, 0.4, M_PI - 0.4); }},
        {"keyboard", [](const Pen& d) { d.rect(3, 6, 18, 12, 2); for (double x : {7.0, 11.0, 15.0}) { d.line(x, 10, x + 1, 10); } d.line(8, 14, 16, 14); }},
        {"more", [](const Pen& d) { d.circle(12, 12, 9); d.line(12, 7, 12, 17); d.line(7, 12, 17, 12); }},
        {"photo", [](const Pen& d) { d.rect(3, 5, 18, 14, 2); d.poly({{5, 17}, {10, 11}, {14, 15}, {16, 13}, {19, 17}}); d.circle(16, 9, 1.5, true); }},
        {"play", [](const Pen& d) { d.circle(12, 12, 9); d.poly({{10, 8}, {16, 12}, {10, 16}}, true); }},
        {"phone", [](const Pen& d) { Path p; p.moveTo({4, 14}).arc({12, 14}, 8, M_PI, 2 * M_PI).lineTo({18, 17}).lineTo({15, 17}).lineTo({15, 14}).lineTo({9, 14}).lineTo({9, 17}).lineTo({6, 17}).close(); d.p.fillPath(p, d.c); }},
        {"mic_off", [](const Pen& d) { d.rect(9, 3, 6, 11, 3, true); d.arc(12, 10, 6, 0, M_PI); d.line(12, 16, 12, 20); d.line(4, 4, 20, 20); }},
        {"exclaim", [](const Pen& d) { d.circle(12, 12, 10, true); Pen white{d.p, Color::white(), 2.5}; white.line(12, 6, 12, 13); white.circle(12, 17, 1.3, true); }},
        {"broken", [](const Pen& d) { d.rect(3, 5, 18, 14, 2); d.poly({{3, 12}, {9, 10}, {12, 14}, {21, 11}}); }},
        {"backspace", [](const Pen& d) { d.poly({{8, 5}, {21, 5}, {21, 19}, {8, 19}, {2, 12}}, false, true); d.line(11, 9, 17, 15); d.line(17, 9, 11, 15); }},
        {"qr", [](const Pen& d) { for (auto [x, y] : {std::pair{3.0, 3.0}, {14.0, 3.0}, {3.0, 14.0}}) { d.rect(x, y, 7, 7); d.rect(x + 2.5, y + 2.5, 2, 2, 0, true); } d.rect(15, 15, 2, 2, 0, true); d.rect(19, 19, 2, 2, 0, true); d.rect(19, 15, 2, 2, 0, true); }},
        {"frame", [](const Pen& d) { for (auto [x, y, sx, sy] : {std::tuple{3.0, 3.0, 1.0, 1.0}, {21.0, 3.0, -1.0, 1.0}, {3.0, 21.0, 1.0, -1.0}, {21.0, 21.0, -1.0, -1.0}}) d.poly({{x, y + 6 * sy}, {x, y}, {x + 6 * sx, y}}); }},
        {"scanline", [](const Pen& d) { d.line(2, 12, 22, 12); }},
        {"logo", [](const Pen& d) { d.circle(12, 12, 9); d.circle(12, 12, 4.5); d.circle(12, 12, 1.5, true); d.circle(17.5, 6.5, 1, true); }},
    };
    return table;
}

}  // namespace

void drawGlyph(Painter& p, const std::string& glyph, const Rect& box, Color colour, double width) {
    // No glyph named: a plain disc or tile (the page dots), not the question mark of an unknown one.
    if (glyph.empty()) return;
    p.save();
    // The shorter side sets the scale, so a glyph keeps its proportions in an oblong box.
    const double s = std::min(box.width(), box.height()) / 24;
    // Must come before the scaling, as the offset is in the box's units. A box 100 wide and 48
    // high at the origin gives s = 2 and an offset of 26, 0, which puts grid point 12, 12 at 50,
    // 24, the middle of the box.
    p.translate(box.midX() - 12 * s, box.midY() - 12 * s);
    p.scale(s, s);
    Pen pen{p, colour, width};
    // Tested before the table, so an entry there with this prefix would not be reached. The rest
    // of the name must start with a number, or stod throws; it is in degrees, and arrow_90 points
    // down.
    if (glyph.rfind("arrow_", 0) == 0) {
        arrow(pen, std::stod(glyph.substr(6)) * M_PI / 180);
    } else if (auto it = glyphs().find(glyph); it != glyphs().end()) {
        it->second(pen);
    } else {
        // The question mark's hook: from the left over the top to 72 degrees past the right,
        // ending near 13.2, 12.8, close to where the stem starts.
        pen.arc(12, 9, 4, M_PI, 2.4 * M_PI);
        pen.line(12, 13, 12, 16);
        pen.circle(12, 19.5, 1, true);
    }
    // Undoes the move and the scaling, so that the caller can go on drawing in its own
    // coordinates.
    p.restore();
}

}  // namespace artwork
