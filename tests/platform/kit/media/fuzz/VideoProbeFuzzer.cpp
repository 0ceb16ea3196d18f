// The first picture of a received video, from bytes: whatever the file holds,
// the probe gives a picture whose pixels match its size, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/kit/media/VideoProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    auto frame = kit::VideoProbe::probeBytes(std::span<const uint8_t>(data, size));
    if (!frame) return 0;
    if (frame->width <= 0 || frame->height <= 0 || frame->width > kit::VideoProbe::kMaxEdge ||
        frame->height > kit::VideoProbe::kMaxEdge ||
        frame->rgba.size() != size_t(frame->width) * size_t(frame->height) * 4 || !(frame->duration >= 0))
        std::abort();
    return 0;
}
