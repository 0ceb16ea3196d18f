// The movie reader on videos the test writes with FFmpeg (with and without a
// sound track) and on files it must refuse; and the device's audio stand-ins:
// the generated source keeps its tone's phase across blocks and the recording
// sink plays out on the main loop's clock.
#include "platform/kit/media/MovieReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/kit/media/AudioStream.h"
#include "platform/kit/media/WavFile.h"
#include "platform/kit/runtime/Clock.h"
#include "platform/kit/runtime/RunLoop.h"
#include "tests/support/media/MovieFixture.h"

namespace {

namespace fs = std::filesystem;
using kit::MovieReader;

// The fixture gives each movie test a directory for files that are written, opened with
// MovieReader and then removed. A good movie is read to its end through nextFrame, which returns
// one picture per call and adds sound to a buffer the caller keeps. A bad file must fail in open
// and give a reason. The audio test needs no files: it puts a virtual clock into the process-wide
// main loop and moves time by hand, so the sample counts are exact. It has to put a steady clock
// back when it is done.
class MovieReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("movie-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(MovieReaderTest, PicturesInOrderWithTheirTimesAndTheSound) {
    struct Row {
        const char* name;
        // Both shapes last one second, ten pictures at 10 a second and five at 5. A tone of 0 Hz
        // stands for a movie without a sound track.
        kit::test::MovieShape shape;
    } rows[] = {
        {"with sound", {160, 120, 10, 10, 440, 44100}},
        {"silent", {64, 48, 5, 5, 0, 44100}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = (dir / (std::string(row.name) + ".mp4")).string();
        ASSERT_TRUE(kit::test::writeTestMovie(path, row.shape));
        std::string error;
        auto reader = MovieReader::open(path, &error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->width(), row.shape.width);
        EXPECT_EQ(reader->height(), row.shape.height);
        const double seconds = double(row.shape.frames) / row.shape.fps;
        EXPECT_NEAR(reader->duration(), seconds, 0.1);
        EXPECT_EQ(reader->hasSound(), row.shape.toneHz > 0);

        // The same buffer goes into every nextFrame call, so after the loop it holds the sound of
        // the whole movie.
        std::vector<int16_t> sound;
        std::vector<kit::MovieFrame> frames;
        while (auto f = reader->nextFrame(sound)) frames.push_back(std::move(*f));
        ASSERT_EQ(frames.size(), size_t(row.shape.frames));
        for (size_t i = 0; i < frames.size(); ++i) {
            // Times follow from the picture's place: number 3 at 5 a second is due at 0.6.
            EXPECT_NEAR(frames[i].time, double(i) / row.shape.fps, 1e-6);
            // This stops the test on a wrong size, because centre() below indexes into the pixels
            // unchecked.
            ASSERT_EQ(frames[i].rgba.size(), size_t(row.shape.width) * row.shape.height * 4);
        }
        // Each picture is brighter than the one before (the fixture steps the brightness).
        const auto centre = [&](const kit::MovieFrame& f) {
            // This is the red byte of the middle pixel. For 64x48 that is (24*64+32)*4 = 6272.
            return f.rgba[(size_t(f.height / 2) * f.width + f.width / 2) * 4];
        };
        EXPECT_LT(centre(frames[0]), centre(frames[3]));
        EXPECT_FALSE(reader->nextFrame(sound)) << "the end stays the end";
        if (row.shape.toneHz == 0) {
            EXPECT_TRUE(sound.empty());
            // A silent movie has no samples to measure, and taking the middle of an empty buffer
            // would be meaningless.
            continue;
        }
        // The whole tone, at the reader's rate, loud in the middle.
        EXPECT_NEAR(double(sound.size()) / reader->soundRate(), seconds, 0.1);
        // At 44100 Hz 2000 samples are about 45 ms, some twenty periods of 440 Hz, so the window
        // surely holds a peak. The buffer must have at least 4000 samples for this slice to fit.
        const auto middle = std::span<const int16_t>(sound).subspan(sound.size() / 2, 2000);
        EXPECT_NEAR(kit::peakLevel(middle), 0.5, 0.1);
    }
}

TEST_F(MovieReaderTest, FilesThatAreNotPlayableVideosDoNotOpen) {
    const std::string wav = (dir / "voice.wav").string();
    {
        // This is a valid file of one second of sound; it has to be refused for having no picture,
        // not for being damaged.
        auto bytes = kit::WavFile::encode(std::vector<int16_t>(8000, 100), 8000);
        std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    const std::string text = (dir / "note.mp4").string();
    // The name promises a movie and the content is text, so the extension must not decide.
    std::ofstream(text) << "not a video at all";
    const std::string good = (dir / "good.mp4").string();
    ASSERT_TRUE(kit::test::writeTestMovie(good));
    const std::string cut = (dir / "cut.mp4").string();
    fs::copy_file(good, cut);
    // Only the copy is shortened, to its first 200 bytes, which cannot hold the pictures.
    fs::resize_file(cut, 200);
    for (const auto& path : {wav, text, cut, (dir / "missing.mp4").string()}) {
        SCOPED_TRACE(path);
        // A fresh string for each path, so a reason left by the file before cannot pass for this
        // one.
        std::string error;
        EXPECT_FALSE(MovieReader::open(path, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(AudioStreamTest, TheGeneratedSourceAndTheRecordingSinkRunOnTheMainLoopsClock) {
    auto clock = std::make_shared<kit::VirtualClock>();
    kit::RunLoop::main().setClock(clock);
    kit::GeneratedCapture tone({kit::AudioSource::Kind::Tone, 500, 0.5, ""});
    ASSERT_TRUE(tone.start(8000));
    EXPECT_TRUE(tone.read().empty()) << "no time has passed";
    // A quarter of a second at 8000 samples a second makes 2000 samples due; the 0.75 that follows
    // adds 6000.
    clock->advance(0.25);
    auto first = tone.read();
    clock->advance(0.75);
    auto second = tone.read();
    EXPECT_EQ(first.size() + second.size(), 8000u);
    // One block read at once is the same as the two: the phase runs on.
    std::vector<int16_t> joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    EXPECT_EQ(joined, (kit::AudioSource{kit::AudioSource::Kind::Tone, 500, 0.5, ""}.render(8000, 0, 8000)));
    // No codec lies between the tone and this check, so the tolerance is far tighter than for the
    // movie's sound.
    EXPECT_NEAR(kit::peakLevel(second), 0.5, 1e-3);
    tone.stop();
    clock->advance(1);
    // A whole second has passed since stop, and still nothing may be due.
    EXPECT_TRUE(tone.read().empty());

    kit::RecordingPlayback sink;
    ASSERT_TRUE(sink.play(first, 8000));
    ASSERT_TRUE(sink.play(second, 8000));
    // The second block queues behind the first instead of replacing it: 0.25 + 0.75 seconds.
    EXPECT_NEAR(sink.queuedSeconds(), 1.0, 1e-9);
    clock->advance(0.4);
    EXPECT_NEAR(sink.queuedSeconds(), 0.6, 1e-9);
    sink.stop();
    EXPECT_EQ(sink.queuedSeconds(), 0);
    // What the sink received is kept in full, including the 0.6 seconds that stop dropped before
    // they were played out.
    EXPECT_EQ(sink.received(), joined);
    EXPECT_FALSE(sink.play(first, 0)) << "no rate";
    // The main loop outlives this test; with the virtual clock left in place, time would stand
    // still for the tests after it.
    kit::RunLoop::main().setClock(std::make_shared<kit::SteadyClock>());
}

}  // namespace
