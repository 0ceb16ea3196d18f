/*
 * Makes a plain image by filling a bitmap context with one colour; both entry points run the same
 * drawing and give equal results.
 */
#include "app/base/UIImageColor.h"

#include "platform/kit/graphics/ImageContext.h"

std::shared_ptr<kit::Image> UIImageColor::imageWithColor(kit::Color color, kit::Size size) {
    kit::ImageContext context(size, 1, false);
    context.painter().fillRect(kit::Rect(0, 0, size.width, size.height), color);
    return context.makeImage();
}

std::shared_ptr<kit::Image> UIImageColor::imageWithColorAndSize(kit::Color color, kit::Size size) {
    return imageWithColor(color, size);
}
