// Property lists read straight from bytes (XML or binary): whatever the bytes,
// reading must not crash, and anything read must be writable again in both
// formats (a value that reads but cannot be saved would break every later save).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/kit/storage/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = kit::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!value) return 0;
    if (!kit::PropertyList::isPropertyList(*value)) std::abort();
    for (auto format : {kit::PropertyListFormat::Xml, kit::PropertyListFormat::Binary}) {
        auto bytes = kit::PropertyList::write(*value, format);
        if (!bytes || !kit::PropertyList::read(std::span<const uint8_t>(*bytes))) std::abort();
    }
    return 0;
}
