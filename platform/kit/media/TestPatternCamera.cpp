/*
 * Paints numbered pictures in memory. The constructor corrects the options and encodes the text
 * once; frame then works out stripes, position and pixels from n and those stored values alone,
 * changing no member. readFrame adds the pacing and the running number, and leaves the drawing to
 * frame.
 */
#include "platform/kit/media/TestPatternCamera.h"

#include <qrencode.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace kit {

namespace {

// A monotonic clock, so setting the system time does not disturb the pacing.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The light border on each side that the QR standard asks for, in modules.
constexpr int kQuietModules = 4;

}  // namespace

TestPatternCamera::TestPatternCamera() : TestPatternCamera(Options{}) {}

// The lower bounds keep frame from dividing by a zero width, height or module size.
TestPatternCamera::TestPatternCamera(Options options) : options_(std::move(options)) {
    if (options_.width < 16) options_.width = 16;
    if (options_.height < 16) options_.height = 16;
    if (options_.moduleSize < 1) options_.moduleSize = 1;
    modules_ = qrModules(options_.text, side_);
}

std::vector<bool> TestPatternCamera::qrModules(const std::string& text, int& side) {
    side = 0;
    if (text.empty()) return {};
    // The length is passed, so zero bytes in the text are encoded too. Version 0 lets the library
    // pick the smallest code that fits; a text too long for any gives null.
    QRcode* code = QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                                     0, QR_ECLEVEL_M);
    if (!code) return {};
    side = code->width;
    std::vector<bool> modules(static_cast<size_t>(side) * side);
    // Bit 0 of a libqrencode byte is the colour; the other bits tell the module's role.
    for (size_t i = 0; i < modules.size(); ++i) modules[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return modules;
}

CameraFrame TestPatternCamera::frame(uint64_t n) const {
    CameraFrame f;
    const uint64_t sequence = n;
    f.width = options_.width;
    f.height = options_.height;
    f.sequence = sequence;
    f.rgba.resize(static_cast<size_t>(f.width) * f.height * 4);
    // Background: diagonal stripes drifting slowly, in muted colours, so the
    // scanner has texture to reject.
    const int shift = options_.moving ? static_cast<int>(n % 64) : 0;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            uint8_t* p = &f.rgba[(static_cast<size_t>(y) * f.width + x) * 4];
            // The stripes repeat every 64 pixels, which is also where shift wraps, so picture 64
            // follows 63 without a jump. A sum of 40 gives band 1, a sum of 64 band 0.
            const int band = ((x + y + shift) / 32) % 2;
            p[0] = static_cast<uint8_t>(70 + 60 * x / f.width + 30 * band);
            p[1] = static_cast<uint8_t>(90 + 50 * y / f.height + 25 * band);
            p[2] = static_cast<uint8_t>(120 + 40 * band);
            p[3] = 255;
        }
    }
    if (modules_.empty()) return f;
    // The code with its quiet zone, as large as fits, drifting on a slow
    // Lissajous path inside the picture.
    int module = options_.moduleSize;
    // A 21-module code takes 29 cells, 145 pixels at 5 per module. The loop below shrinks the
    // module until the square fits the shorter side or reaches 1 pixel.
    const int cells = side_ + 2 * kQuietModules;
    while (module > 1 && cells * module > std::min(f.width, f.height)) --module;
    const int size = cells * module;
    const double t = static_cast<double>(n);
    // A code too large even at 1 pixel per module gets no free room; the paint loop then cuts it
    // at the edge.
    const int freeX = std::max(0, f.width - size);
    const int freeY = std::max(0, f.height - size);
    // The sine is mapped to 0..freeX. Periods of 120 and 90 pictures bring the path back to its
    // start after 360.
    int left = static_cast<int>(freeX * (0.5 + 0.5 * std::sin(t * 2 * M_PI / 120)));
    int top = static_cast<int>(freeY * (0.5 + 0.5 * std::sin(t * 2 * M_PI / 90 + 1)));
    if (!options_.moving) {
        // Centred across and a third of the way down, where a scanning
        // screen's frame usually is.
        left = freeX / 2;
        // For height 480 and size 145 this is 160 - 72 = 88.
        top = std::clamp(f.height / 3 - size / 2, 0, freeY);
    }
    for (int y = 0; y < size && top + y < f.height; ++y) {
        for (int x = 0; x < size && left + x < f.width; ++x) {
            // At 5 pixels per module, x = 0..19 gives -4..-1, the quiet zone, and x = 20 gives
            // column 0.
            const int mx = x / module - kQuietModules;
            const int my = y / module - kQuietModules;
            const bool dark = mx >= 0 && my >= 0 && mx < side_ && my < side_ && modules_[my * side_ + mx];
            uint8_t* p = &f.rgba[(static_cast<size_t>(top + y) * f.width + left + x) * 4];
            const uint8_t v = dark ? 24 : 238;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    return f;
}

std::optional<CameraFrame> TestPatternCamera::readFrame(const std::atomic<bool>& stop) {
    if (options_.framesPerSecond > 0) {
        const double now = steadySeconds();
        if (nextAt_ == 0) nextAt_ = now;
        // Sleep in short steps so a stop is seen within a few milliseconds.
        while (steadySeconds() < nextAt_) {
            if (stop.load()) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Stepping from the planned time, not from now, keeps small delays from adding up. After a
        // long pause the backlog is cut to one second, about 15 pictures at 15 per second.
        nextAt_ = std::max(nextAt_ + 1.0 / options_.framesPerSecond, steadySeconds() - 1.0);
    }
    // Also covers calls that did not wait; a stopped call uses up no picture number.
    if (stop.load()) return std::nullopt;
    return frame(next_++);
}

}  // namespace kit
