#include "platform/kit/ui/Keyboard.h"

namespace kit {

namespace {
double gHeight = 216;
double gDuration = 0.25;
int gCurve = 7;
}  // namespace

Value valueFromRect(const Rect& r) {
    Dictionary d;
    d["x"] = r.origin.x;
    d["y"] = r.origin.y;
    d["width"] = r.size.width;
    d["height"] = r.size.height;
    return Value(std::move(d));
}

Rect rectFromValue(const Value* v) {
    if (!v || !v->isDictionary()) return Rect();
    auto num = [&](const char* k) {
        const Value* x = v->get(k);
        return x ? x->asReal() : 0.0;
    };
    return Rect(num("x"), num("y"), num("width"), num("height"));
}

double Keyboard::height() { return gHeight; }
void Keyboard::setHeight(double h) { gHeight = h; }
double Keyboard::animationDuration() { return gDuration; }
void Keyboard::setAnimationDuration(double seconds) { gDuration = seconds; }
int Keyboard::animationCurve() { return gCurve; }
void Keyboard::setAnimationCurve(int curve) { gCurve = curve; }

void KeyboardView::draw(Painter& p, const Rect&) {
    const Rect b = bounds();
    p.fillRect(b, Color::rgb255(209, 213, 219));
    // Three rows of keys and a space bar: enough to read as a keyboard in a screenshot.
    const int cols[3] = {10, 9, 7};
    const double rowH = (b.height() - 16) / 4;
    for (int row = 0; row < 3; ++row) {
        const double keyW = (b.width() - 6) / 10.0;
        const double x0 = (b.width() - cols[row] * keyW) / 2;
        for (int i = 0; i < cols[row]; ++i) {
            p.fillPath(Path::roundedRect(Rect(x0 + i * keyW + 3, 8 + row * rowH + 4, keyW - 6, rowH - 8), 4),
                       Color::white());
        }
    }
    p.fillPath(Path::roundedRect(Rect(b.width() * 0.25, 8 + 3 * rowH + 4, b.width() * 0.5, rowH - 8), 4), Color::white());
}

}  // namespace kit
