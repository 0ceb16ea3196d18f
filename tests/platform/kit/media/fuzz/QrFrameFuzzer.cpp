// Camera pictures to the code scanner: the first byte gives the width (1 to
// 256), the rest is an 8-bit grey picture of as many whole rows as there are,
// and then the same bytes as an RGBA camera frame.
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
    // The same bytes as a camera's RGBA picture, a quarter as tall, and one
    // that claims a row more than it holds.
    kit::CameraFrame frame;
    frame.width = width;
    frame.height = height / 4;
    frame.rgba = grey;
    if (frame.height > 0) {
        for (const auto& s : scanner.scan(frame))
            if (!kit::isValidUtf8(s.data)) std::abort();
    }
    frame.height = height / 4 + 1;
    if (!scanner.scan(frame).empty()) std::abort();
    return 0;
}
