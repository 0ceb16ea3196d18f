#pragma once
// Checks run before a property list reaches libplist, whose parsers recurse
// once per nesting level and expand shared binary objects once per reference:
// a crafted file could overflow the stack or blow up memory. These walk the
// structure without recursion and refuse input beyond the limits.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kit::plist_limits {

// The binary list's trailer, offset table and object references are in
// bounds, no string holds a NUL, it has no reference cycle, it nests at most maxDepth levels and its
// expanded tree has at most maxNodes nodes.
bool binaryWithin(std::span<const uint8_t> bytes, int maxDepth, size_t maxNodes);

// The XML elements nest at most maxDepth levels.
bool xmlWithin(std::string_view text, int maxDepth);

}  // namespace kit::plist_limits
