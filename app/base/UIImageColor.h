#pragma once
// The image category "Color": a plain image of one colour.

#include <memory>

#include "platform/kit/graphics/Color.h"
#include "platform/kit/graphics/Geometry.h"
#include "platform/kit/graphics/Image.h"

class UIImageColor {
public:
    // Exactly `size` points at scale 1 (not the screen's), not opaque, filled with the colour.
    static std::shared_ptr<kit::Image> imageWithColor(kit::Color color, kit::Size size);
    static std::shared_ptr<kit::Image> imageWithColorAndSize(kit::Color color, kit::Size size);
};
