#pragma once
// A short video with sound, written by the test with FFmpeg's libraries: an
// MPEG-4 picture in colour whose brightness steps with each frame, a white bar
// crossing it, and an AAC tone.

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

}  // namespace kit::test
