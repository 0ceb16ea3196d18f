#pragma once
// Text encodings. The platform answers in GB 18030; the rest of the client
// holds UTF-8. Conversions never throw: invalid input gives std::nullopt, so
// the caller learns that it failed.

#include <optional>
#include <string>
#include <string_view>

namespace kit {

std::optional<std::string> gb18030ToUtf8(std::string_view gb);
std::optional<std::string> utf8ToGb18030(std::string_view utf8);
// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view s);

}  // namespace kit
