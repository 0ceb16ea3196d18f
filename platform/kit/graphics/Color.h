#pragma once
// A colour as red, green, blue and alpha components in [0, 1] (straight alpha).

#include <cstdint>
#include <string>

namespace kit {

struct Color {
    double r = 0, g = 0, b = 0, a = 0;

    bool operator==(const Color&) const = default;

    // Components over 255 (colorWithRed:r/255.0 ...); alpha is already a fraction.
    static Color rgb255(double r, double g, double b, double alpha = 1) { return {r / 255, g / 255, b / 255, alpha}; }
    static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static Color white(double w, double alpha) { return {w, w, w, alpha}; }
    // 0xRRGGBB.
    static Color hex(uint32_t rgb, double alpha = 1) {
        return rgb255((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, alpha);
    }

    static Color clear() { return {0, 0, 0, 0}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color red() { return {1, 0, 0, 1}; }
    static Color green() { return {0, 1, 0, 1}; }
    static Color blue() { return {0, 0, 1, 1}; }
    static Color orange() { return {1, 0.5, 0, 1}; }
    static Color yellow() { return {1, 1, 0, 1}; }

    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    // Relative luminance (0 black .. 1 white) of the colour as it shows, ignoring alpha.
    double luminance() const;
    // Black or white, whichever reads better on this colour as a background.
    Color contrastingText() const;
    bool isClear() const { return a <= 0; }
    std::string toString() const;
};

}  // namespace kit
