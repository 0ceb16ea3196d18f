#pragma once
// Text encodings. The platform answers in GB 18030; the rest of the client
// holds UTF-8. Conversions never throw: invalid input gives std::nullopt, so
// the caller learns that it failed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

std::optional<std::string> gb18030ToUtf8(std::string_view gb);
std::optional<std::string> utf8ToGb18030(std::string_view utf8);
// Shift-JIS (Microsoft's code page 932: ASCII stays ASCII) and ISO 8859-1, for the
// text of scanned codes, whose encoding a code seldom states.
std::optional<std::string> shiftJisToUtf8(std::string_view sjis);
std::optional<std::string> utf8ToShiftJis(std::string_view utf8);
std::optional<std::string> latin1ToUtf8(std::string_view latin1);
// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view s);
// Decodes the code point that starts at s[i]: its length in bytes, or 0 when
// the bytes there are not well-formed UTF-8 (cut, overlong, a surrogate, past
// U+10FFFF).
size_t decodeUtf8At(std::string_view s, size_t i, char32_t& codePoint);

}  // namespace kit
