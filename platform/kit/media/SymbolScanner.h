#pragma once
// Finds bar codes and QR codes in a picture with ZBar's image scanner.
//
// Every symbology ZBar knows is on unless switched off. One scanner is used by
// one thread at a time.
//
// A QR code seldom says how its bytes are encoded, and ZBar's own guess reads
// short UTF-8 Chinese as ISO 8859-1 ("你好" comes out as "ä½ å¥½"). So ZBar
// hands over the raw bytes and the text is chosen here: UTF-8 when the bytes
// are UTF-8, else GB 18030 (mainland codes), else Shift-JIS, else ISO 8859-1.

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/media/CameraFrame.h"

namespace kit {

enum class Symbology { QRCode, Interleaved2of5, EAN13, Code128, Code39 };

struct ScannedSymbol {
    std::string type;  // ZBar's name: "QR-Code", "I2/5", "EAN-13", ...
    std::string data;  // UTF-8
    std::string bytes; // as the code holds them
    int quality = 0;   // ZBar's relative quality; higher is better
    bool operator==(const ScannedSymbol&) const = default;
};

class SymbolScanner {
public:
    SymbolScanner();
    ~SymbolScanner();
    SymbolScanner(const SymbolScanner&) = delete;
    SymbolScanner& operator=(const SymbolScanner&) = delete;

    void setEnabled(Symbology symbology, bool enabled);
    // Everything off but this one.
    void enableOnly(Symbology symbology);

    std::vector<ScannedSymbol> scan(const CameraFrame& frame);
    // An 8-bit grey picture of width * height bytes; nothing for a smaller buffer.
    std::vector<ScannedSymbol> scanGrey(const std::vector<uint8_t>& grey, int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kit
