#include "platform/kit/graphics/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kit {

namespace {

double linear(double c) {
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double Color::luminance() const { return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b); }

Color Color::contrastingText() const {
    // White until the colour is light enough that white would fade into it: white keeps a
    // contrast of 3 or more up to here, and black takes over with more than that.
    return luminance() < 0.3 ? white() : black();
}

std::string Color::toString() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "rgba(%.3f, %.3f, %.3f, %.3f)", r, g, b, a);
    return buf;
}

}  // namespace kit
