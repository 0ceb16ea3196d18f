/*
 * Runs ZBar over a grey picture and copies what it finds into ScannedSymbol values that own their
 * bytes. scan turns a camera frame into grey and hands it to scanGrey, which wraps the buffer in a
 * temporary ZBar image. The scanner held by Impl keeps its switches between calls, so setEnabled
 * and enableOnly shape later scans.
 */
#include "platform/kit/media/SymbolScanner.h"

#include <zbar.h>

#include "platform/kit/text/Encoding.h"

using namespace zbar;  // the C API, which zbar.h puts in a namespace under C++

namespace kit {

namespace {

// A new Symbology needs its own case: ZBar's set_config takes ZBAR_NONE as every symbology at
// once.
zbar_symbol_type_t zbarType(Symbology s) {
    switch (s) {
    case Symbology::QRCode: return ZBAR_QRCODE;
    case Symbology::Interleaved2of5: return ZBAR_I25;
    case Symbology::EAN13: return ZBAR_EAN13;
    case Symbology::Code128: return ZBAR_CODE128;
    case Symbology::Code39: return ZBAR_CODE39;
    }
    return ZBAR_NONE;
}

// The order matters. Latin-1 gives any byte a meaning, so it comes last, and bytes valid in both
// GB 18030 and Shift-JIS read as GB 18030. C4 E3 BA C3 is not UTF-8 and becomes "你好" in the second
// step.
std::string textOf(const std::string& bytes) {
    if (kit::isValidUtf8(bytes)) return bytes;
    if (auto t = kit::gb18030ToUtf8(bytes)) return *t;
    if (auto t = kit::shiftJisToUtf8(bytes)) return *t;
    return kit::latin1ToUtf8(bytes).value_or("");
}

}  // namespace

struct SymbolScanner::Impl {
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    ~Impl() { zbar_image_scanner_destroy(scanner); }
};

SymbolScanner::SymbolScanner() : impl_(std::make_unique<Impl>()) {
    zbar_image_scanner_set_config(impl_->scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(impl_->scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
SymbolScanner::~SymbolScanner() = default;

void SymbolScanner::setEnabled(Symbology symbology, bool enabled) {
    zbar_image_scanner_set_config(impl_->scanner, zbarType(symbology), ZBAR_CFG_ENABLE, enabled ? 1 : 0);
}

void SymbolScanner::enableOnly(Symbology symbology) {
    // Off first, then on: the other order would switch off the chosen one too.
    zbar_image_scanner_set_config(impl_->scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    setEnabled(symbology, true);
}

std::vector<ScannedSymbol> SymbolScanner::scan(const CameraFrame& frame) {
    return scanGrey(frame.grey(), frame.width, frame.height);
}

std::vector<ScannedSymbol> SymbolScanner::scanGrey(const std::vector<uint8_t>& grey, int width, int height) {
    std::vector<ScannedSymbol> found;
    // Multiplied as size_t, so large sides do not overflow int.
    if (width <= 0 || height <= 0 || grey.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return found;
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // ZBar only reads the bytes; no cleanup handler, the vector outlives the image.
    zbar_image_set_data(image, grey.data(), static_cast<unsigned long>(width) * height, nullptr);
    if (zbar_scan_image(impl_->scanner, image) > 0) {
        for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s)) {
            ScannedSymbol out;
            out.type = zbar_get_symbol_name(zbar_symbol_get_type(s));
            // Copied by length, since a QR code may hold zero bytes.
            out.bytes.assign(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
            out.data = zbar_symbol_get_type(s) == ZBAR_QRCODE ? textOf(out.bytes) : out.bytes;
            out.quality = zbar_symbol_get_quality(s);
            found.push_back(std::move(out));
        }
    }
    // The symbols belong to the image, so they are read before it goes.
    zbar_image_destroy(image);
    return found;
}

}  // namespace kit
