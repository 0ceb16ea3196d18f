#pragma once
// The image category "FixOrientation": redraws, scales and crops pictures.
// Every new image is drawn at scale 1 unless stated otherwise; sizes are in
// points, the crop rectangle in pixels. Main thread (the screens call them
// there), though each draws into a context of its own.

#include <memory>

#include "platform/kit/graphics/Geometry.h"
#include "platform/kit/graphics/Image.h"

class UIImageFixOrientation {
public:
    // The same picture turned to read upright, orientation up, one pixel per
    // displayed point. An image already up is returned as it is.
    static std::shared_ptr<kit::Image> fixOrientation(const std::shared_ptr<kit::Image>& image);

    // Drawn into a new image of exactly `size`, stretched.
    static std::shared_ptr<kit::Image> scaleToSize(const kit::Image& image, kit::Size size);
    static std::shared_ptr<kit::Image> imageByScalingToSize(const kit::Image& image, kit::Size size);
    // Aspect fit: scaled by the smaller ratio and centred; the rest transparent.
    static std::shared_ptr<kit::Image> imageByScalingProportionallyToSize(const kit::Image& image, kit::Size size);
    // Aspect fill: scaled by the larger ratio and centred; the overhang cut off.
    static std::shared_ptr<kit::Image> imageByScalingProportionallyToMinimumSize(const kit::Image& image,
                                                                                 kit::Size size);
    // The stored pixels inside the rectangle (pixels), as a new image; nullptr
    // when the rectangle misses the picture.
    static std::shared_ptr<kit::Image> imageAtRect(const kit::Image& image, const kit::Rect& pixelRect);

    // The part outside `percentage` turned grey (or transparent without
    // `grayscaleRest`). Vertical: the rows from the top up to
    // floor((1 - p) * height); horizontal: the columns from floor(width * p) on.
    // The result keeps the image's scale, orientation up.
    static std::shared_ptr<kit::Image> partialImageWithPercentage(const kit::Image& image, float percentage,
                                                                  bool vertical, bool grayscaleRest);
};
