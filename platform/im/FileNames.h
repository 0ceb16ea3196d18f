#pragma once
// Names the library gives its files and the names it sends to the server.
// Ids and names come from other users: the pieces of file names made from
// them keep safe characters only, and a path is used only under the folder
// the library made for it.

#include <cstddef>
#include <filesystem>
#include <string>

namespace im {

// At most max characters of s, anything but [A-Za-z0-9_-] made '_'; never empty.
std::string safePart(const std::string& s, size_t max = 48);
// The lower-case extension of a name (up to five letters or digits), else fallback.
std::string extensionOf(const std::string& name, const std::string& fallback);
// The server keeps display names as given but refuses names with separators
// or control characters: such a name goes out as the fallback.
std::string wireName(const std::string& name, const std::string& fallback);
// Whether file lies inside dir (compared as written, without following links).
bool isUnder(const std::filesystem::path& file, const std::filesystem::path& dir);

}  // namespace im
