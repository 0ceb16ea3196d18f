// FFmpeg is loaded on first use, and a machine may lack it: then no movie
// opens, none is written or converted, no webcam opens, and nothing stops the
// process; once it loads again everything works as before.
#include "platform/kit/ffmpeg/FfmpegLibrary.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/kit/media/CameraDevice.h"
#include "platform/kit/media/MovieFile.h"
#include "platform/kit/media/MovieReader.h"
#include "platform/kit/media/VideoProbe.h"
#include "tests/support/media/MovieFixture.h"

namespace {

namespace fs = std::filesystem;

TEST(FfmpegLibraryTest, WithoutFfmpegNothingOpensAndNothingStops) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("ffmpeg-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string movie = (dir / "movie.mp4").string();
    ASSERT_TRUE(kit::test::writeTestMovie(movie, {64, 48, 5, 5, 0, 44100}));
    std::ifstream in(movie, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());

    struct Case {
        const char* name;
        std::vector<std::string> libraries;
        const char* reason;  // part of what the loader says
    } cases[] = {
        {"a_library_that_is_not_there", {"libvyr-no-such-ffmpeg.so.0"}, "libvyr-no-such-ffmpeg.so.0"},
        {"libraries_without_its_functions", {"libc.so.6"}, "no av_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ffmpeg::testing::loadInstead(c.libraries);
        struct Restore {
            ~Restore() { kit::ffmpeg::testing::loadInstead({}); }
        } restore;
        EXPECT_FALSE(kit::ffmpeg::available());
        EXPECT_NE(kit::ffmpeg::loadError().find(c.reason), std::string::npos) << kit::ffmpeg::loadError();

        std::string error;
        EXPECT_EQ(kit::MovieReader::open(movie, &error), nullptr);
        EXPECT_EQ(error, "FFmpeg cannot be loaded");
        EXPECT_FALSE(kit::VideoProbe::probeFile(movie));
        EXPECT_FALSE(kit::VideoProbe::probeBytes(bytes));
        const std::string recording = (dir / "recording.mov").string();
        kit::MovieWriter writer;
        error.clear();
        EXPECT_FALSE(writer.open(recording, 64, 48, &error));
        EXPECT_EQ(error, "FFmpeg cannot be loaded");
        const std::string exported = (dir / "exported.mp4").string();
        error.clear();
        EXPECT_FALSE(kit::MovieExport::exportToMp4(movie, exported, &error));
        EXPECT_EQ(error, "FFmpeg cannot be loaded");
        // A character device, as a webcam's is: the camera gives up before it is touched.
        error.clear();
        EXPECT_EQ(kit::CameraDevice::openV4l2("/dev/null", &error), nullptr);
        EXPECT_NE(error.find("FFmpeg cannot be loaded"), std::string::npos) << error;
        for (const std::string& left : {recording, recording + ".part", exported, exported + ".part"})
            EXPECT_FALSE(fs::exists(left)) << left;
    }

    ASSERT_TRUE(kit::ffmpeg::available());
    EXPECT_TRUE(kit::ffmpeg::loadError().empty());
    std::string error;
    EXPECT_NE(kit::MovieReader::open(movie, &error), nullptr) << error;
    EXPECT_TRUE(kit::VideoProbe::probeBytes(bytes));
    fs::remove_all(dir);
}

}  // namespace
