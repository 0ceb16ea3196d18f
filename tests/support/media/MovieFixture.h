#pragma once
// A short video with sound, written by the test with FFmpeg's libraries: an
// MPEG-4 picture in colour whose brightness steps with each frame, a white bar
// crossing it, and an AAC tone. And an export to MP4 held until released.

#include <functional>
#include <future>
#include <string>

namespace kit::test {

struct MovieShape {
    int width = 160;
    int height = 120;
    int frames = 10;
    int fps = 10;
    double toneHz = 440;  // 0: no sound track
    int soundRate = 44100;
};

// False when FFmpeg refuses.
bool writeTestMovie(const std::string& path, const MovieShape& shape = {});

// An export to MP4 that waits until released (two minutes at most), then converts as the
// client does: handed to the chat's video sender, it holds a conversion while the person
// goes on, whatever the machine's speed. Released when it goes, at the latest.
class HeldMovieExport {
public:
    using Exporter = std::function<bool(const std::string& input, const std::string& output, std::string* error)>;
    ~HeldMovieExport() { release(); }
    Exporter exporter() const;
    void release();

private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    bool done_ = false;
};

}  // namespace kit::test
