/*
 * Checks voice recording, the level meter, playback and the proximity sensor without waiting for
 * real seconds to pass. Each test signs in alice, gives her client its sound source, capture or
 * playback sink where one is needed, moves time forward by hand and compares errors, levels and
 * WAV samples with numbers worked out beforehand. Completions and logged events arrive through the
 * main loop, so the tests pump it with waitUntil before they look at them. The fixture installs
 * its clock after the base set-up and takes it out before the base tear-down.
 */
#include "platform/im/MediaCodec.h"
#include "platform/kit/runtime/Clock.h"
#include "tests/platform/im/ImTestSupport.h"

namespace im::test {
namespace {

// Recording and playback run on the main loop's clock: a virtual one here.
class ImAudioTest : public TwoClientTest {
protected:
    void SetUp() override {
        TwoClientTest::SetUp();
        clock_ = std::make_shared<kit::VirtualClock>();
        kit::mainLoop().setClock(clock_);
    }
    void TearDown() override {
        // The main loop is shared, so the virtual clock must not stay in it: nothing would advance
        // it during the base tear-down or in later tests.
        kit::mainLoop().setClock(std::make_shared<kit::SteadyClock>());
        TwoClientTest::TearDown();
    }
    // Turns the asynchronous stopRecording into a plain call by pumping the loop until the
    // completion has run. The outer optional tells "not answered yet" from "answered without an
    // error". On a timeout the expectation fails and the caller gets neither a voice nor an error.
    std::pair<VoicePtr, OptError> stop(Client& c) {
        std::optional<std::pair<VoicePtr, OptError>> out;
        c.stopRecording([&](VoicePtr v, OptError e) { out = std::make_pair(v, e); });
        EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
        if (!out) return {nullptr, std::nullopt};
        return *out;
    }
    std::shared_ptr<kit::VirtualClock> clock_;
};

TEST_F(ImAudioTest, RecordingOutcomes) {
    Peer& alice = signIn("alice");
    Client& c = *alice.client;
    // The rows share one client and run in order, so each stop must leave it ready for the next
    // start. 0.6 s is refused as too short and exactly 1.0 s is accepted. 2.4 s gives a voice of 2
    // whole seconds, while its file keeps the full 2.4 s.
    struct Row {
        const char* name;
        bool start;
        double seconds;
        int code;  // 0: a voice
        int duration;
    } rows[] = {
        {"never started", false, 0, kErrorRecordNotStarted, 0},
        {"too short", true, 0.6, kErrorRecordTooShort, 0},
        {"two and a half seconds", true, 2.4, 0, 2},
        {"exactly one second", true, 1.0, 0, 1},
    };
    c.setRecordingSource({AudioSource::Kind::Tone, 440, 0.5, ""});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.start) {
            // startRecording returns an optional error, so false here means that the recording
            // runs.
            ASSERT_FALSE(c.startRecording());
        }
        clock_->advance(row.seconds);
        auto [voice, err] = stop(c);
        if (row.code) {
            ASSERT_TRUE(err);
            EXPECT_EQ(err->code, row.code);
            EXPECT_EQ(voice, nullptr);
            continue;
        }
        ASSERT_FALSE(err);
        ASSERT_TRUE(voice);
        EXPECT_EQ(voice->duration, row.duration);
        auto wav = MediaCodec::readWav(voice->localPath);
        ASSERT_TRUE(wav);
        EXPECT_NEAR(wav->duration(), row.seconds, 0.01);
        // A tone of amplitude 0.5 peaks near 16384, so a sample above 10000 shows that the tone
        // was recorded and not silence.
        EXPECT_TRUE(std::any_of(wav->samples.begin(), wav->samples.end(), [](int16_t s) { return s > 10000; }));
        EXPECT_EQ(fs::path(voice->localPath).parent_path(), root_ / "home-alice" / "users" / "alice" / "files");
    }
    // The last row has already ended its recording, so one more stop finds none running and
    // reports that.
    EXPECT_EQ(stop(c).second->description, "录音没有开始");
}

TEST_F(ImAudioTest, LevelFollowsTheSourceAndInterruptionsAreReported) {
    Peer& alice = signIn("alice");
    Client& c = *alice.client;
    EXPECT_EQ(c.recorderLevel(), 0);
    c.setRecordingSource({AudioSource::Kind::Tone, 300, 0.8, ""});
    ASSERT_FALSE(c.startRecording());
    EXPECT_EQ(c.recorderLevel(), 0) << "nothing captured yet";
    clock_->advance(0.05);
    // 0.05 s holds 15 full cycles of a 300 Hz tone, so the block reaches the tone's peak. The
    // tolerance allows for samples that fall just beside the crest.
    EXPECT_NEAR(c.recorderLevel(), 0.8, 1e-3);
    EXPECT_NEAR(c.recorderLevel(), 0.8, 1e-3) << "no new block: the last one's peak stays";
    auto busy = c.startRecording();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->code, kErrorRecordBusy);
    c.interruptRecording();
    EXPECT_FALSE(c.isRecording());
    // The recording ends within the call, but the listener hears of it only when the loop runs.
    ASSERT_TRUE(waitUntil([&] { return alice.log->count("recordingInterrupted") == 1; }));

    // A WAV file as the source: its samples are what gets recorded.
    std::string src = (root_ / "source.wav").string();
    // 8000 equal samples at 8000 Hz make one second of sound, so whichever sample is looked at
    // later must be 16000.
    ASSERT_TRUE(MediaCodec::writeWav(src, std::vector<int16_t>(8000, 16000), 8000));
    c.setRecordingSource({AudioSource::Kind::File, 0, 0, src});
    ASSERT_FALSE(c.startRecording());
    clock_->advance(1.5);
    EXPECT_NEAR(c.recorderLevel(), 16000 / 32768.0, 1e-3);
    auto [voice, err] = stop(c);
    ASSERT_TRUE(voice);
    EXPECT_EQ(MediaCodec::readWav(voice->localPath)->samples[100], 16000);

    // Going to the background drops a running recording.
    ASSERT_FALSE(c.startRecording());
    c.applicationDidEnterBackground();
    EXPECT_FALSE(c.isRecording());
    EXPECT_TRUE(c.isInBackground());
}

// The level is the newest block's peak, whatever came before; the file holds every block.
TEST_F(ImAudioTest, LevelIsThePeakOfTheNewestBlock) {
    // A capture fed by hand: each read takes the oldest queued block, and an empty queue gives an
    // empty block, as when nothing new was captured.
    struct Blocks : kit::AudioCapture {
        bool start(int, std::string*) override { return started = true; }
        void stop() override { started = false; }
        std::vector<int16_t> read() override {
            if (blocks.empty()) return {};
            auto b = blocks.front();
            blocks.erase(blocks.begin());
            return b;
        }
        bool started = false;
        std::vector<std::vector<int16_t>> blocks;
    };
    Peer& alice = signIn("alice");
    Client& c = *alice.client;
    auto capture = std::make_shared<Blocks>();
    c.setAudioCapture(capture);
    ASSERT_FALSE(c.startRecording());
    EXPECT_TRUE(capture->started);
    // The level is the largest magnitude over 32767, so -16384 counts as 16384 and gives about
    // 0.5. The last row falls to about 0.003, which a running maximum would not do.
    struct Row {
        std::vector<int16_t> block;
        double level;
    } rows[] = {
        {std::vector<int16_t>(4000, 0), 0},
        {{0, 32767, -100, 5}, 1.0},
        {{-16384, 1000, 200}, 16384 / 32767.0},
        {{}, 16384 / 32767.0},  // nothing new: the newest block is still the last one
        {std::vector<int16_t>(4000, 100), 100 / 32767.0},
    };
    size_t total = 0;
    for (const auto& row : rows) {
        if (!row.block.empty()) capture->blocks.push_back(row.block);
        total += row.block.size();
        // Neither the clock nor the loop moves between the push and this call, so recorderLevel
        // itself has to fetch the new block.
        EXPECT_NEAR(c.recorderLevel(), row.level, 1e-9);
    }
    auto [voice, err] = stop(c);
    // Stopping the client's recording must also stop the capture behind it.
    EXPECT_FALSE(capture->started);
    ASSERT_TRUE(voice) << err->description;
    auto wav = MediaCodec::readWav(voice->localPath);
    ASSERT_TRUE(wav);
    // 4000 + 4 + 3 + 0 + 4000 = 8007 samples: blocks read for the level must still reach the file.
    // Index 4001 is the second sample of the second block, its 32767.
    EXPECT_EQ(wav->samples.size(), total);
    EXPECT_EQ(wav->samples[4001], 32767);
    EXPECT_EQ(c.recorderLevel(), 0) << "not recording";

    // A capture device that refuses: no recording, and the reason.
    struct Refusing : kit::AudioCapture {
        bool start(int, std::string* why) override {
            if (why) *why = "no microphone";
            return false;
        }
        void stop() override {}
        std::vector<int16_t> read() override { return {}; }
    };
    c.setAudioCapture(std::make_shared<Refusing>());
    auto refused = c.startRecording();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, kErrorRecordFailed);
    EXPECT_FALSE(c.isRecording());
}

TEST_F(ImAudioTest, PlayerPlaysOneVoiceAtATimeForItsDuration) {
    Peer& alice = signIn("alice");
    Client& c = *alice.client;
    std::string path = (root_ / "two.wav").string();
    // 16000 samples at 8000 Hz last 2 s. The values count from 0 to 199 over and over, so lost or
    // swapped samples would show in the comparison below.
    std::vector<int16_t> samples(16000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i % 200);
    ASSERT_TRUE(MediaCodec::writeWav(path, samples, 8000));
    auto a = std::make_shared<Voice>(Voice{path, "a", 2});
    auto b = std::make_shared<Voice>(Voice{path, "b", 2});
    auto sink = std::make_shared<kit::RecordingPlayback>();
    c.setAudioPlayback(sink);

    int doneA = 0, doneB = 0;
    c.playAudio(a, [&](OptError e) {
        EXPECT_FALSE(e);
        ++doneA;
    });
    EXPECT_TRUE(c.isPlayingAudio());
    kit::mainLoop().advance(1.9);
    EXPECT_EQ(doneA, 0);
    // 1.9 + 0.2 = 2.1 s, just past the end of the 2 s voice.
    kit::mainLoop().advance(0.2);
    EXPECT_EQ(doneA, 1);
    EXPECT_FALSE(c.isPlayingAudio());
    // Compared before the next playback starts, while the sink has been given this one voice only.
    EXPECT_EQ(sink->received(), samples) << "the stream got the voice's samples";
    EXPECT_EQ(sink->rate(), 8000);

    // Starting B while A plays ends A first.
    c.playAudio(a, [&](OptError) { ++doneA; });
    c.playAudio(b, [&](OptError) { ++doneB; });
    kit::mainLoop().runFor(0);
    ASSERT_TRUE(waitUntil([&] { return doneA == 2; }));
    EXPECT_EQ(doneB, 0);
    kit::mainLoop().advance(2.1);
    EXPECT_EQ(doneB, 1);
    // A was cut short by B, so its own end time must not call its completion again.
    EXPECT_EQ(doneA, 2);

    c.playAudio(b, [&](OptError) { ++doneB; });
    c.stopPlayingAudio();
    ASSERT_TRUE(waitUntil([&] { return doneB == 2; }));
    // Three seconds go past the end the stopped voice would have had; its completion has run once
    // and must not run again.
    kit::mainLoop().advance(3);
    EXPECT_EQ(doneB, 2);

    OptError missing;
    // A separate flag, because an empty error could mean either success or no answer yet.
    bool answered = false;
    c.playAudio(std::make_shared<Voice>(Voice{(root_ / "none.wav").string(), "x", 1}), [&](OptError e) {
        missing = e;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, kErrorPlayFailed);
}

TEST_F(ImAudioTest, ProximitySensorAndOutput) {
    Peer& alice = signIn("alice");
    Client& c = *alice.client;
    c.setProximityState(true);
    // Gives the loop a chance to deliver an event raised by mistake before the count is read.
    kit::mainLoop().runFor(0);
    EXPECT_EQ(alice.log->count("proximityChanged"), 0);  // not enabled
    c.enableProximitySensor();
    EXPECT_TRUE(c.isProximitySensorEnabled());
    c.setProximityState(true);
    c.setProximityState(false);
    // Two events for true and false: the state set while the sensor was off raised none and does
    // not swallow the first change now.
    ASSERT_TRUE(waitUntil([&] { return alice.log->count("proximityChanged") == 2; }));
    EXPECT_EQ(alice.log->last("proximityChanged")->args[0], "far");
    c.switchAudioOutput(0);
    EXPECT_EQ(c.audioOutputDevice(), 0);
    c.switchAudioOutput(1);
    EXPECT_EQ(c.audioOutputDevice(), 1);
    c.disableProximitySensor();
    EXPECT_FALSE(c.isProximitySensorEnabled());
}

}  // namespace
}  // namespace im::test
