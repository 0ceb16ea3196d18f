#pragma once
// Bytes as lower-case hexadecimal text, two digits a byte: how ids and tokens
// made of random bytes are written.

#include <cstdint>
#include <span>
#include <string>

namespace kit {

std::string hexEncode(std::span<const uint8_t> bytes);

}  // namespace kit
