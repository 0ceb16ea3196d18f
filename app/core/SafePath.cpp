/*
 * Checks names by plain text comparison, without touching the file system. The path check splits
 * at slashes and puts each piece through the component check, so both share one set of rules.
 */
#include "app/core/SafePath.h"

#include "platform/kit/text/Encoding.h"

bool SafePath::isSafeComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    return kit::isValidUtf8(name);
}

bool SafePath::isSafeRelativePath(std::string_view path) {
    if (path.empty()) return false;
    size_t start = 0;
    for (;;) {
        // For "a/b" the parts are "a" and "b". "/a", "a//b" and "a/" each yield an empty part,
        // which the component check refuses.
        size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!isSafeComponent(part)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool SafePath::isReservedInIndexFolder(std::string_view name, std::string_view indexName) {
    if (name == indexName) return true;
    // The atomic save writes "." + name + ".tmp-XXXXXX" next to the index first.
    std::string tempPrefix = "." + std::string(indexName) + ".tmp-";
    // A name shorter than the prefix gives a shorter substring and compares unequal.
    return name.substr(0, tempPrefix.size()) == tempPrefix;
}

std::string SafePath::printable(std::string_view text) {
    std::string out(text);
    // The unsigned cast keeps UTF-8 bytes from 0x80 up out of the control range where char is
    // signed.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}
