#pragma once
// Movie files as the phone's camera and its export session make them.
//
// MovieWriter records pictures into a QuickTime movie (MPEG-4 video, as a
// camera keeps its recordings). It writes under a temporary name and moves the
// file into place when finished; an abandoned recording leaves nothing.
//
// MovieExport converts a movie for sending: H.264 video at high quality, AAC
// or MP3 sound copied as it is (other sound is left out), and the index
// ("moov") ahead of the data, so a receiver can start before the end ("optimised
// for network use"). It too writes under a temporary name and renames: on any
// failure nothing is at the output path and the input is untouched.
//
// The input of an export may be a file a person chose, so only movie
// containers (QuickTime and MP4, Matroska, AVI) are opened from local files,
// never playlists or lists that name other files or addresses.
//
// Both block while they work; callers keep them off the main thread.

#include <cstdint>
#include <memory>
#include <string>

namespace kit {

class MovieWriter {
public:
    MovieWriter();
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Starts a recording of width x height pictures; false with a reason.
    bool open(const std::string& path, int width, int height, std::string* error = nullptr);
    // One RGBA picture (rows of width * 4 bytes), `seconds` after the start;
    // pictures of another size are scaled. Times that do not advance are moved on.
    bool addFrame(const uint8_t* rgba, int width, int height, double seconds);
    // Ends the recording and moves it into place; false with a reason (nothing left).
    bool finish(std::string* error = nullptr);
    bool isOpen() const;
    int frames() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

class MovieExport {
public:
    // x264's constant rate factor and speed preset of the export.
    static constexpr int kQuality = 20;
    static constexpr const char* kPreset = "veryfast";

    // Writes the MP4 of `input` at `output` (which must differ from it); false with a reason.
    static bool exportToMp4(const std::string& input, const std::string& output, std::string* error = nullptr);
};

}  // namespace kit
