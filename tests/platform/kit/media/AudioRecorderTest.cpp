// The recorder against real files: the WAV it writes holds exactly the seconds
// the main loop's clock advanced, in the source's samples; cancelling leaves no
// file; a path that cannot be created fails at the start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/kit/media/AudioRecorder.h"
#include "platform/kit/runtime/Clock.h"
#include "platform/kit/runtime/RunLoop.h"

namespace {

namespace fs = std::filesystem;

// Reads four bytes, lowest first: 40 1F 00 00 (hex) gives 0x1F40, or 8000. The step through
// uint8_t matters where char is signed, as a byte of 0x80 or more would otherwise spread ones over
// the higher bits. The caller must make sure that at + 3 is inside the string.
uint32_t Le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}
// Sample i starts at byte 44 + 2 * i, after the 44-byte header, so sample 1 is bytes 46 and 47.
// The final cast restores the sign: FF FF becomes -1.
int16_t Sample(const std::string& s, size_t i) {
    return int16_t(uint16_t(uint8_t(s[44 + 2 * i])) | uint16_t(uint8_t(s[45 + 2 * i])) << 8);
}
// A file that cannot be opened reads as an empty string, which the size check in the test then
// catches.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts a virtual clock on the main loop, so recorded time moves when a test advances it and not
// while the test runs. The loop outlives the test, so TearDown has to give it a real clock again.
class AudioRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::RunLoop::main().bindToCurrentThread();
        kit::RunLoop::main().reset();
        clock_ = std::make_shared<kit::VirtualClock>();
        kit::RunLoop::main().setClock(clock_);
        // The process id keeps test processes running side by side apart; what an earlier process
        // with the same id left behind is removed. The folder is not created here, so record() has
        // to make the missing parents itself.
        dir_ = fs::temp_directory_path() / ("vyr-recorder-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override {
        kit::RunLoop::main().setClock(std::make_shared<kit::SteadyClock>());
        fs::remove_all(dir_);
    }
    std::shared_ptr<kit::VirtualClock> clock_;
    fs::path dir_;
};

TEST_F(AudioRecorderTest, WritesTheAdvancedSecondsOfTheSource) {
    struct Case {
        const char* name;
        kit::AudioSource source;
        double seconds;
    } cases[] = {
        {"silence", {kit::AudioSource::Kind::Silence, 440, 0.5, ""}, 1.5},
        {"tone", {kit::AudioSource::Kind::Tone, 1000, 0.5, ""}, 2.25},
        {"empty", {kit::AudioSource::Kind::Tone, 1000, 0.5, ""}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::AudioRecorder recorder;
        recorder.setSource(c.source);
        // The .caf ending does not decide the format: the bytes checked below are WAV.
        const fs::path path = dir_ / "Documents" / (std::string(c.name) + ".caf");
        ASSERT_TRUE(recorder.record(path.string())) << recorder.error();
        EXPECT_TRUE(recorder.isRecording());
        EXPECT_TRUE(fs::exists(path));
        clock_->advance(c.seconds);
        EXPECT_DOUBLE_EQ(recorder.currentTime(), c.seconds);
        ASSERT_TRUE(recorder.stop());
        EXPECT_FALSE(recorder.isRecording());
        // A voice is the user's: owner only.
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

        const std::string wav = Read(path);
        const size_t samples = size_t(std::llround(c.seconds * kit::AudioRecorder::kSampleRate));
        // Must stop the test on failure, because the reads below index straight into the string.
        // With 0 seconds the file is the bare 44-byte header.
        ASSERT_EQ(wav.size(), 44 + 2 * samples);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(Le32(wav, 24), uint32_t(kit::AudioRecorder::kSampleRate));
        // The data length counts bytes, two for a 16-bit sample.
        EXPECT_EQ(Le32(wav, 40), uint32_t(2 * samples));
        int peak = 0;
        for (size_t i = 0; i < samples; ++i) peak = std::max(peak, std::abs(int(Sample(wav, i))));
        // The tone's 0.5 is half of full scale, 32767 / 2 = 16383. The margin of 200 allows for
        // samples that miss the exact crest of the wave.
        if (c.source.kind == kit::AudioSource::Kind::Silence || samples == 0) EXPECT_EQ(peak, 0);
        else EXPECT_NEAR(peak, 16383, 200);
    }
}

TEST_F(AudioRecorderTest, CancelRemovesTheFileAndMisuseIsRefused) {
    kit::AudioRecorder recorder;
    const fs::path path = dir_ / "talk.caf";
    ASSERT_TRUE(recorder.record(path.string()));
    EXPECT_FALSE(recorder.record((dir_ / "second.caf").string()));  // one at a time
    EXPECT_FALSE(fs::exists(dir_ / "second.caf"));
    // Lets three seconds pass so that the cancelled recording is not an empty one.
    clock_->advance(3);
    recorder.cancel();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(recorder.stop());  // nothing records
    recorder.cancel();              // harmless

    // A folder where the file should be: the start fails and nothing runs.
    fs::create_directories(dir_ / "taken.caf");
    // The same recorder is used again after a cancel, so this failure comes from the folder and
    // not from a leftover recording.
    EXPECT_FALSE(recorder.record((dir_ / "taken.caf").string()));
    EXPECT_FALSE(recorder.error().empty());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.record(""));

    // A recorder that goes away while recording leaves no file behind.
    {
        kit::AudioRecorder dropped;
        ASSERT_TRUE(dropped.record((dir_ / "dropped.caf").string()));
    }
    EXPECT_FALSE(fs::exists(dir_ / "dropped.caf"));
}

}  // namespace
