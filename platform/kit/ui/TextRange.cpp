/*
 * Counts and cuts UTF-8 text by code point, so that edits to well-formed text fall between
 * characters and not inside their bytes.
 */
#include "platform/kit/ui/TextRange.h"

#include <algorithm>

namespace kit {

size_t characterCount(const std::string& s) {
    size_t n = 0;
    // Continuation bytes look like 10xxxxxx and are skipped: "é" is C3 A9 and counts once.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

size_t byteOffsetOfCharacter(const std::string& s, size_t index) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == index) return i;
            ++chars;
        }
    }
    return s.size();
}

std::string replacingCharacters(const std::string& s, TextRange range, const std::string& replacement) {
    const size_t begin = byteOffsetOfCharacter(s, range.location);
    const size_t end = byteOffsetOfCharacter(s, range.location + range.length);
    // Should location plus length wrap around, end falls before begin; the maximum keeps text from
    // being repeated.
    return s.substr(0, begin) + replacement + s.substr(std::max(begin, end));
}

}  // namespace kit
