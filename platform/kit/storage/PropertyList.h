#pragma once
// Property lists: kit::Value to and from the XML and binary (bplist00) formats.
//
// Reading accepts either format and gives nothing (std::nullopt) for anything
// else: garbage, truncated files, nesting deeper than 256 levels, or element
// kinds a Value cannot hold (keyed-archive UIDs). It never crashes on input.
//
// Writing refuses, with std::nullopt, a value that has no property-list form:
//  - a null anywhere (property lists have no null; the platform's serializer
//    refuses NSNull too, so a caller must drop or replace it first),
//  - text or a dictionary key that is not valid UTF-8 or holds a NUL character.
// isPropertyList() tells in advance.
//
// Dates: the binary format keeps the full double; the XML format has whole
// seconds, so dates are rounded down to the second there. Any year works
// (Date::distantFuture() included).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/kit/runtime/Value.h"

namespace kit {

enum class PropertyListFormat { Xml, Binary };

class PropertyList {
public:
    static std::optional<Value> read(std::span<const uint8_t> bytes);
    static std::optional<Value> read(std::string_view bytes);
    static std::optional<Value> readFile(const std::string& path);

    static bool isPropertyList(const Value& value);
    static std::optional<kit::Data> write(const Value& value, PropertyListFormat format);
    // Written atomically (see FileManager::writeFileAtomically).
    static bool writeFile(const std::string& path, const Value& value, PropertyListFormat format,
                          unsigned mode = 0600);

    static constexpr int kMaxDepth = 256;
};

}  // namespace kit
