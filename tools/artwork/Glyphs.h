#pragma once
// Simple, legible shapes for placeholder artwork, drawn in a box of the given size.

#include <string>

#include "platform/kit/graphics/Painter.h"

namespace artwork {

// Draws the named glyph ("plus", "back", "camera", ...) centred in box, stroked in colour with
// lines `width` wide on the 24-point grid. Unknown names draw a question mark so a missing case
// is visible.
void drawGlyph(kit::Painter& p, const std::string& glyph, const kit::Rect& box, kit::Color colour, double width = 2);

}  // namespace artwork
