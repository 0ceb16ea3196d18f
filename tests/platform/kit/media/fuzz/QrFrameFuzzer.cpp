// Camera pictures to the code scanner: the first byte gives the width (1 to
// 256), the rest is an 8-bit grey picture of as many whole rows as there are.
// Whatever ZBar finds, the text handed on is UTF-8 and a QR code's bytes are
// kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/kit/media/SymbolScanner.h"
#include "platform/kit/text/Encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int width = data[0] + 1;
    const int height = static_cast<int>((size - 1) / static_cast<size_t>(width));
    if (height < 1) return 0;
    std::vector<uint8_t> grey(data + 1, data + 1 + static_cast<size_t>(width) * height);
    static kit::SymbolScanner scanner;
    for (const auto& s : scanner.scanGrey(grey, width, height)) {
        if (!kit::isValidUtf8(s.data)) std::abort();
        if (s.type == "QR-Code" && !s.bytes.empty() && s.data.empty()) std::abort();
    }
    // A buffer that says it is larger than it is gives nothing, never a read past it.
    if (!scanner.scanGrey(grey, width, height + 1).empty()) std::abort();
    return 0;
}
