#pragma once
// Keyed archiving: a Value tree, or an image, to bytes and back, in a format of
// our own. Every archive starts with the marker "VYRA" and a version byte and
// ends with a CRC-32 of everything before it, so any other file (or a damaged
// or truncated archive) unarchives as nothing instead of as garbage.
//
// Unlike a property list an archive keeps every Value kind, null included, and
// text byte for byte. An archive holds either a Value or an image at its root;
// asking for the other kind gives nothing, so a reader never takes an image for
// a dictionary or the reverse.
//
// Images travel as an opaque payload (encoded bytes, normally PNG, and the
// scale) so this layer needs no image codec; kit::Image wraps it.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/kit/runtime/Value.h"

namespace kit {

struct ArchivedImage {
    kit::Data encoded;  // PNG (or another codec's) bytes, as the image layer wrote them
    double scale = 1.0;
    bool operator==(const ArchivedImage&) const = default;
};

class Archiver {
public:
    // Nothing for a value nested deeper than kMaxDepth, which could not be read back.
    static std::optional<kit::Data> archivedData(const Value& root);
    static kit::Data archivedData(const ArchivedImage& image);

    static std::optional<Value> unarchiveValue(std::span<const uint8_t> bytes);
    static std::optional<ArchivedImage> unarchiveImage(std::span<const uint8_t> bytes);

    static constexpr uint8_t kVersion = 1;
    static constexpr int kMaxDepth = 256;
};

}  // namespace kit
