#pragma once
// A view that takes the mouse wheel itself (a map zooms with it) rather than
// scrolling as a scroll view does. The window offers the wheel to the views
// under the pointer, innermost first.

#include "platform/kit/graphics/Geometry.h"

namespace kit {

class WheelTarget {
public:
    virtual ~WheelTarget() = default;
    // `location` in the view's bounds coordinates; true when the wheel was taken.
    virtual bool scrollWheel(Point location, Point delta) = 0;
};

}  // namespace kit
