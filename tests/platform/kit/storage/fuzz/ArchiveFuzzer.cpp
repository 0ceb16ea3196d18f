// Our archives from bytes. The fuzzer's bytes get a correct checksum before
// reading (most would otherwise stop there), so the decoder itself is reached;
// a value read must archive again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/kit/storage/Archiver.h"

namespace {

uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses: the rest as it is, or with its checksum fixed.
    std::vector<uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 1) && bytes.size() >= 4) {
        uint32_t c = crc32(bytes.data(), bytes.size() - 4);
        for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = uint8_t(c >> (24 - 8 * i));
    }
    if (auto value = kit::Archiver::unarchiveValue(bytes)) {
        if (!kit::Archiver::archivedData(*value)) std::abort();
    }
    (void)kit::Archiver::unarchiveImage(bytes);
    return 0;
}
