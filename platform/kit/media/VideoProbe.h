#pragma once
// The first picture and the length of a received video attachment. The file
// comes from another user, so only the MP4 family is opened (no probing of
// other formats: a playlist or a concat list could name other files or
// addresses), only the common phone codecs are decoded, pictures larger than
// kMaxEdge on a side are refused, and the decode loop is bounded. Anything
// that does not give a picture reads as nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kit {

struct VideoFirstFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, straight alpha (opaque)
    double duration = 0;        // seconds; 0 when the file does not say
};

class VideoProbe {
public:
    static constexpr int kMaxEdge = 16384;

    static std::optional<VideoFirstFrame> probeFile(const std::string& path);
    static std::optional<VideoFirstFrame> probeBytes(std::span<const uint8_t> bytes);
};

}  // namespace kit
