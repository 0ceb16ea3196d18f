#pragma once
// A row's place in a table: its section and its row within the section.
// Ordered section first, as the table walks them.

#include <compare>
#include <string>

namespace kit {

struct IndexPath {
    int section = 0;
    int row = 0;

    auto operator<=>(const IndexPath&) const = default;
    bool operator==(const IndexPath&) const = default;
    std::string toString() const { return "[" + std::to_string(section) + "," + std::to_string(row) + "]"; }
};

}  // namespace kit
