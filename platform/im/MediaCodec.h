#pragma once
// Media helpers of the messaging library: image files (JPEG through
// libturbojpeg, PNG through libpng), thumbnails, the first picture of a video
// (FFmpeg), WAV files of recorded voice, and whole-file reads and atomic writes.
// Every reader treats its input as untrusted: sizes are bounded and a file
// that does not decode is simply "not media".

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/im/MessageBody.h"

namespace im {

class MediaCodec {
public:
    static constexpr int kThumbnailEdge = 200;

    static std::optional<std::pair<int, int>> imageSize(const std::string& path);
    static std::optional<Picture> decodeImage(const std::string& path);
    static std::optional<std::string> encodeJpeg(const Picture& picture, int quality);
    // Fits the picture into maxEdge x maxEdge keeping its shape; never enlarges.
    static Picture scaleToFit(const Picture& picture, int maxEdge);

    struct VideoInfo {
        Picture firstFrame;
        double duration = 0;  // seconds
    };
    static std::optional<VideoInfo> videoInfo(const std::string& path);

    struct Wav {
        int rate = 0;
        int channels = 0;
        std::vector<int16_t> samples;  // interleaved
        double duration() const { return rate > 0 && channels > 0 ? double(samples.size()) / channels / rate : 0; }
    };
    static std::optional<Wav> readWav(const std::string& path);
    static bool writeWav(const std::string& path, const std::vector<int16_t>& mono, int rate);

    static std::optional<std::string> readFile(const std::string& path, size_t maxBytes);
    // Writes through a temporary file and a rename, so readers never see half a file.
    static bool writeFile(const std::string& path, const std::string& bytes);
};

}  // namespace im
