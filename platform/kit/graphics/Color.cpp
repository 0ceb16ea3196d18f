#include "platform/kit/graphics/Color.h"

#include <cstdio>

namespace kit {

std::string Color::toString() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "rgba(%.3f, %.3f, %.3f, %.3f)", r, g, b, a);
    return buf;
}

}  // namespace kit
