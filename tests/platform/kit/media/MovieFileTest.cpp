// Recording camera pictures into a movie and exporting movies to MP4 for
// sending, with real FFmpeg: what comes out is probed with libavformat, and
// every refused input leaves the output path empty and the input as it was.
#include "platform/kit/media/MovieFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/kit/media/Mp4Facts.h"

namespace {

namespace fs = std::filesystem;
using kit::MovieExport;
using kit::MovieWriter;

// Every test works in an empty directory of its own: SetUp makes it, record() fills it with
// recordings, and TearDown removes it. MovieWriter and MovieExport are then judged by what lies on
// disk. The finished movie is probed for its facts, bytes() shows whether an input changed, and
// files() shows whether anything extra was left. A recording is a movie only after open, at least
// one picture and finish, in that order. Since files() is compared as an exact list, a test that
// puts another file into the directory has to name it there.
class MovieFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart, and the test name does
        // the same for the tests within one process.
        dir = fs::temp_directory_path() /
              ("vyr-movie-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are used again, so a killed run may have left a directory of this name; its
        // files would upset the exact lists the tests compare.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // `frames` pictures of a moving gradient, 25 a second.
    bool record(const fs::path& path, int width, int height, int frames) {
        // On an early return the writer is destroyed without finish, so a failed recording counts
        // as abandoned.
        MovieWriter writer;
        if (!writer.open(path.string(), width, height)) return false;
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        for (int i = 0; i < frames; ++i) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // Rows follow each other without padding, four bytes a pixel: in a picture 320
                    // wide, x=2 and y=1 start at (320+2)*4 = 1288.
                    uint8_t* px = &rgba[(size_t(y) * width + x) * 4];
                    // The cast wraps at 256, so the gradient repeats across a wide picture: x=300
                    // in the first picture gives 44.
                    px[0] = uint8_t(x + i * 4);
                    px[1] = uint8_t(y);
                    px[2] = uint8_t(i * 8);
                    px[3] = 255;
                }
            // Times are in seconds from the start. Thirty pictures run from 0 to 1.16.
            if (!writer.addFrame(rgba.data(), width, height, i / 25.0)) return false;
        }
        return writer.finish();
    }
    static std::string bytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        // A file that cannot be opened reads as an empty string, so callers check that it exists
        // where the difference matters.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // A directory is listed in no fixed order; sorting makes the result comparable with a
        // written list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

TEST_F(MovieFileTest, ARecordingExportsToH264WithItsIndexFirst) {
    struct Case {
        int width, height;
        int expectWidth, expectHeight;
    };
    // Odd sides lose their last column or row: 4:2:0 pictures have even sides.
    for (const Case c : {Case{320, 240, 320, 240}, Case{321, 181, 320, 180}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const fs::path recording = dir / "capture.mov", mp4 = dir / "capture.mp4";
        ASSERT_TRUE(record(recording, c.width, c.height, 30));
        auto recorded = kit::test::probeMp4(recording.string());
        ASSERT_TRUE(recorded);
        EXPECT_EQ(recorded->codec, "mpeg4");
        // The exact list also proves that no temporary file stays beside a finished recording.
        EXPECT_EQ(files(), std::vector<std::string>{"capture.mov"});
        const std::string before = bytes(recording);

        std::string error;
        ASSERT_TRUE(MovieExport::exportToMp4(recording.string(), mp4.string(), &error)) << error;
        auto facts = kit::test::probeMp4(mp4.string());
        ASSERT_TRUE(facts);
        // The demuxer reports one comma-separated list of names for the whole MP4 family, so the
        // test searches it instead of comparing it.
        EXPECT_NE(facts->container.find("mp4"), std::string::npos);
        EXPECT_EQ(facts->codec, "h264");
        EXPECT_EQ(facts->width, c.expectWidth);
        EXPECT_EQ(facts->height, c.expectHeight);
        // Thirty pictures at 25 a second last 1.2 seconds, as the last one is also shown for its
        // 0.04.
        EXPECT_NEAR(facts->duration, 1.2, 0.1);
        EXPECT_TRUE(facts->moovBeforeMdat()) << testing::PrintToString(facts->boxes);
        // The recording is as it was; no temporary file is left.
        EXPECT_EQ(bytes(recording), before);
        EXPECT_EQ(files(), (std::vector<std::string>{"capture.mov", "capture.mp4"}));
        // The next size uses the same two names and expects to find the recording alone after
        // recording it, so both files have to go.
        fs::remove(recording);
        fs::remove(mp4);
    }
}

TEST_F(MovieFileTest, WhatIsNoMovieExportsNothing) {
    const fs::path movie = dir / "movie.mov";
    ASSERT_TRUE(record(movie, 64, 48, 5));
    auto write = [&](const std::string& name, const std::string& content) {
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // disk before the path is handed out.
        std::ofstream(dir / name, std::ios::binary) << content;
        return (dir / name).string();
    };
    struct Case {
        const char* name;
        std::string input, output;
    };
    const std::string out = (dir / "out.mp4").string();
    // The playlist names a movie that does exist and would export, so its refusal cannot come from
    // a missing file. The short file keeps just the first 200 bytes of that same movie.
    const Case cases[] = {
        {"missing file", (dir / "gone.mov").string(), out},
        {"not a movie", write("notes.mov", std::string(4096, 'x')), out},
        {"a playlist naming another file", write("list.m3u8", "#EXTM3U\n#EXTINF:1,\n" + movie.string() + "\n"), out},
        {"cut short", write("short.mov", bytes(movie).substr(0, 200)), out},
        {"output over the input", movie.string(), movie.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool existed = fs::exists(c.input);
        const std::string before = existed ? bytes(c.input) : "";
        std::string error;
        EXPECT_FALSE(MovieExport::exportToMp4(c.input, c.output, &error));
        EXPECT_FALSE(error.empty());
        // When the output is the input, the path has to go on existing; the byte comparison below
        // covers that case.
        if (c.output != c.input) {
            EXPECT_FALSE(fs::exists(c.output));
        }
        EXPECT_FALSE(fs::exists(c.output + ".part"));
        if (existed) {
            EXPECT_EQ(bytes(c.input), before);
        }
    }
}

TEST_F(MovieFileTest, AnAbandonedOrEmptyRecordingLeavesNothing) {
    {
        // The inner scope ends the writer's life without finish, and its destructor has to take
        // the unfinished file away.
        MovieWriter writer;
        ASSERT_TRUE(writer.open((dir / "a.mov").string(), 64, 48));
        std::vector<uint8_t> rgba(64 * 48 * 4, 200);
        ASSERT_TRUE(writer.addFrame(rgba.data(), 64, 48, 0));
        // A picture of another size is scaled into the recording.
        std::vector<uint8_t> big(128 * 96 * 4, 100);
        EXPECT_TRUE(writer.addFrame(big.data(), 128, 96, 0.04));
        EXPECT_EQ(writer.frames(), 2);
    }
    MovieWriter empty;
    ASSERT_TRUE(empty.open((dir / "b.mov").string(), 64, 48));
    // With no picture added there is no movie to finish, so finish reports failure.
    EXPECT_FALSE(empty.finish());
    EXPECT_FALSE(MovieWriter().open((dir / "c.mov").string(), 1, 1));
    // The empty writer is still alive here, so its file must have gone when finish failed and not
    // only on destruction.
    EXPECT_TRUE(files().empty()) << testing::PrintToString(files());
}

}  // namespace
