#pragma once
// The colours the bars (navigation bar, tab bar, toolbar) paint where the
// start-up sets no tint and no image.

#include "platform/kit/graphics/Color.h"

namespace kit::bar {

inline const Color kBackground = Color::rgb255(247, 247, 247);
inline const Color kHairline = Color::rgb255(178, 178, 178);

}  // namespace kit::bar
