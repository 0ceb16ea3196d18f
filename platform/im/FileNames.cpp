/*
 * Checks and rewrites names and paths purely as text, without touching the disk.
 */
#include "platform/im/FileNames.h"

#include <cctype>

namespace im {

std::string safePart(const std::string& s, size_t max) {
    std::string out;
    for (unsigned char c : s) {
        if (out.size() >= max) break;
        out.push_back(std::isalnum(c) || c == '-' || c == '_' ? char(c) : '_');
    }
    return out.empty() ? "_" : out;
}

std::string extensionOf(const std::string& name, const std::string& fallback) {
    auto dot = name.rfind('.');
    // The 6 counts the dot plus five characters: "a.jpeg" has 6 - 1 = 5 and passes, while a name
    // ending in its dot falls back.
    if (dot == std::string::npos || dot + 1 >= name.size() || name.size() - dot > 6) return fallback;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return fallback;
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

std::string wireName(const std::string& name, const std::string& fallback) {
    if (name.empty() || name.size() > 128 || name[0] == '.' || name.find("..") != std::string::npos) return fallback;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return fallback;
    return name;
}

bool isUnder(const std::filesystem::path& file, const std::filesystem::path& dir) {
    auto rel = file.lexically_normal().lexically_relative(dir.lexically_normal());
    // For dir "/a/b" the file "/a/bc/x" gives "../bc/x" and is refused, which a plain prefix test
    // would miss. An empty result means no relative path exists.
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace im
