// vyr-bench-video-export: sending a recorded video. Records 10 s of 1280x720
// camera pictures at 25 a second (the test camera's moving pattern) into a
// QuickTime movie as the camera picker does, then converts it to the MP4 that
// goes out (H.264, index first) through the chat screen's own path: the export
// on a thread of its own below the main thread's priority, its answer on the
// main loop. Prints, as medians of the runs:
//   - the export's time from the request to the answer on the main loop;
//   - the same conversion by the `ffmpeg` command-line tool with the same
//     encoder settings, the floor (skipped with a message when the tool is not
//     installed: Debian package ffmpeg);
//   - the main thread's longest stall while the export runs (a 5 ms timer
//     measures the gaps between its fires), which stays near the timer's
//     interval since the export never runs on the main thread (the same
//     timer's longest gap over 2 s with nothing exporting is printed beside it).
//
//   vyr-bench-video-export [--seconds S] [--runs R]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "bench/BenchOptions.h"
#include "bench/BenchSupport.h"
#include "platform/kit/media/MovieFile.h"
#include "platform/kit/media/TestPatternCamera.h"
#include "platform/kit/runtime/RunLoop.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool recordMovie(const std::string& path, int seconds) {
    kit::TestPatternCamera::Options options;
    options.width = 1280;
    options.height = 720;
    options.framesPerSecond = 0;
    options.text = "VYR-BENCH";
    kit::TestPatternCamera camera(options);
    kit::MovieWriter writer;
    std::string error;
    if (!writer.open(path, options.width, options.height, &error)) {
        std::fprintf(stderr, "cannot record: %s\n", error.c_str());
        return false;
    }
    for (int i = 0; i < seconds * 25; ++i) {
        const auto frame = camera.frame(uint64_t(i));
        if (!writer.addFrame(frame.rgba.data(), frame.width, frame.height, i / 25.0)) return false;
    }
    return writer.finish(&error);
}

// Runs the program and waits; its wall time in ms, or nothing when it could not start or failed.
std::optional<double> runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return millisecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 10, runs = 3;
    bench::Options("vyr-bench-video-export",
                   "Records 1280x720 camera pictures as the chat's camera does, converts the recording to the MP4 a\n"
                   "video message carries through the chat screen's own path, and prints its time beside the ffmpeg\n"
                   "tool doing the same conversion (skipped when the tool is missing) and the main thread's longest\n"
                   "stall meanwhile.")
        .add("--seconds", "S", "seconds recorded", seconds, 1, 600)
        .add("--runs", "R", "conversions measured, the median printed", runs, 1, 100)
        .parse(argc, argv);
    const fs::path dir = fs::temp_directory_path() / ("vyr-bench-video-export-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string recording = (dir / "capture.mov").string();
    std::printf("Recording %d s of 1280x720 at 25 fps...\n", seconds);
    if (!recordMovie(recording, seconds)) return 1;
    std::printf("Recording: %.1f MB (MPEG-4 in QuickTime)\n\n", double(fs::file_size(recording)) / 1e6);

    auto& loop = kit::RunLoop::main();
    // The timer's own longest gap with nothing exporting: what the machine's load alone costs.
    double idleGap = 0;
    {
        bench::GapMeter idle;
        loop.runFor(2);
        idleGap = idle.longest();
    }
    std::vector<double> exportMs, floorMs, stallMs;
    uintmax_t mp4Bytes = 0;
    for (int run = 0; run < runs; ++run) {
        // The chat screen's path: worker export, answer on the main loop, while a timer ticks.
        bool done = false;
        std::optional<std::string> mp4;
        bench::GapMeter gaps;
        const auto start = Clock::now();
        ChatViewController::convert2Mp4(recording, [&](const std::optional<std::string>& out) {
            mp4 = out;
            done = true;
        });
        loop.runUntil([&] { return done; }, 600);
        const double took = millisecondsSince(start);
        if (!mp4) {
            std::fprintf(stderr, "the export failed\n");
            return 1;
        }
        exportMs.push_back(took);
        stallMs.push_back(gaps.longest());
        mp4Bytes = fs::file_size(*mp4);
        fs::remove(*mp4);

        const std::string out = (dir / "ffmpeg.mp4").string();
        auto floor = runProgram({"ffmpeg", "-v", "error", "-y", "-i", recording, "-an", "-c:v", "libx264", "-preset",
                                 kit::MovieExport::kPreset, "-crf", std::to_string(kit::MovieExport::kQuality),
                                 "-pix_fmt", "yuv420p", "-movflags", "+faststart", out});
        if (floor) floorMs.push_back(*floor);
        fs::remove(out);
    }

    std::printf("Export to MP4 (H.264 crf %d, %s, index first), median of %d:\n", kit::MovieExport::kQuality,
                kit::MovieExport::kPreset, runs);
    std::printf("  client export (own thread, answer on main loop): %8.0f ms  (%.2fx real time, MP4 %.1f MB)\n",
                median(exportMs), median(exportMs) / (seconds * 1000.0), double(mp4Bytes) / 1e6);
    if (floorMs.empty()) {
        std::printf("  ffmpeg command-line tool (floor):                skipped: `ffmpeg` is not installed "
                    "(Debian package ffmpeg)\n");
    } else {
        std::printf("  ffmpeg command-line tool (floor):               %8.0f ms  (client / floor %.2f)\n",
                    median(floorMs), median(exportMs) / median(floorMs));
    }
    std::printf("  main thread's longest stall while exporting:     %8.1f ms  (timer every 5 ms; %.1f ms idle)\n",
                median(stallMs), idleGap);
    fs::remove_all(dir);
    return 0;
}
