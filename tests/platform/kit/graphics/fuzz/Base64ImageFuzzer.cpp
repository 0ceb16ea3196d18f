// Head images as they arrive in user information: Base64 text, decoded, then
// decoded as a picture. Neither step may crash; a decoded text must encode
// back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/text/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bytes = kit::base64Decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!bytes) return 0;
    if (kit::base64Decode(kit::base64Encode(*bytes)) != bytes) std::abort();
    (void)kit::Image::decode(*bytes);
    return 0;
}
