#pragma once
// A camera without hardware: each picture is a soft striped background with a
// QR code of the given text (libqrencode, 8-bit mode, so UTF-8 text stays
// UTF-8; an empty text shows no code) that drifts across the picture.
// Picture n is always the same, so a test can ask for the frame it needs.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/media/CameraDevice.h"

namespace kit {

class TestPatternCamera : public CameraDevice {
public:
    struct Options {
        std::string text = "VYR-DEMO-0001";
        int width = 640;
        int height = 480;
        int moduleSize = 5;            // pixels per QR module
        double framesPerSecond = 15;   // 0: as fast as they are asked for
        bool moving = true;            // false: the code stands still, upper middle
    };

    TestPatternCamera();
    explicit TestPatternCamera(Options options);

    std::string name() const override { return "test pattern"; }
    std::optional<CameraFrame> readFrame(const std::atomic<bool>& stop) override;

    // Picture n, without waiting.
    CameraFrame frame(uint64_t n) const;
    const Options& options() const { return options_; }

    // The modules of a QR code for `text` (row-major, true = dark), its side in
    // modules in `side`; empty when the text cannot be encoded.
    static std::vector<bool> qrModules(const std::string& text, int& side);

private:
    Options options_;
    std::vector<bool> modules_;
    int side_ = 0;
    uint64_t next_ = 0;
    double nextAt_ = 0;  // steady seconds
};

}  // namespace kit
