#pragma once
// Reads a video file picture by picture for a player: its pictures as RGBA
// with their times, and its sound, decoded on the way, as 16-bit mono
// samples. The file may come from another user, so it is opened as the video
// probe opens one (MP4 family only, the common phone codecs, pictures no
// larger than kMaxEdge); a file without a picture does not open. The sound is
// optional: a file whose sound cannot be decoded plays silent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

struct MovieFrame {
    double time = 0;  // seconds from the start
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, opaque
};

class MovieReader {
public:
    static constexpr int kMaxEdge = 8192;

    ~MovieReader();
    MovieReader(const MovieReader&) = delete;
    MovieReader& operator=(const MovieReader&) = delete;

    // Nothing (and why) when the file is not a playable video.
    static std::unique_ptr<MovieReader> open(const std::string& path, std::string* error = nullptr);

    int width() const;
    int height() const;
    double duration() const;  // 0 when the file does not say
    bool hasSound() const;
    int soundRate() const;  // of the samples handed out

    // The next picture, decoding what comes before it; the sound decoded on the
    // way is appended to `sound`. Nothing at the end of the file (the sound that
    // was left is appended then).
    std::optional<MovieFrame> nextFrame(std::vector<int16_t>& sound);

private:
    struct State;
    explicit MovieReader(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace kit
