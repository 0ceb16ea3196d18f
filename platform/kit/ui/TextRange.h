#pragma once
// A range of characters (code points) in a UTF-8 text, and the edits text
// inputs make with it.

#include <cstddef>
#include <string>

namespace kit {

struct TextRange {
    size_t location = 0;
    size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

// Number of code points.
size_t characterCount(const std::string& utf8);
// Byte offset of the character index (clamped to the end).
size_t byteOffsetOfCharacter(const std::string& utf8, size_t index);
// The text with the range (clamped) replaced.
std::string replacingCharacters(const std::string& utf8, TextRange range, const std::string& replacement);

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, EmailAddress, DecimalPad };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };

}  // namespace kit
