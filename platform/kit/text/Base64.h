#pragma once
// Base64 (RFC 4648, standard alphabet, with padding). Decoding skips white space
// and line breaks, as wrapped text from mail or files carries them; anything else
// outside the alphabet, bad padding or a dangling character refuses the whole
// input with std::nullopt.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/kit/runtime/Value.h"

namespace kit {

std::string base64Encode(std::span<const uint8_t> bytes);
std::string base64Encode(std::string_view bytes);
std::optional<kit::Data> base64Decode(std::string_view text);

}  // namespace kit
