// The new-message tone through SDL's audio: with a device (SDL's dummy output
// here) the tone is queued; without any the sound says so and plays nothing;
// the messaging library hands each new-message sound to the installed device.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/im/Client.h"
#include "platform/kit/ui/sdl/SdlAudio.h"
#include "platform/kit/ui/sdl/SdlSound.h"
#include "tests/support/TempFolder.h"

namespace kit {
namespace {

TEST(SdlSoundTest, TheToneIsQueuedOnADeviceAndRefusedWithoutOne) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        SdlSound sound;
        std::string error;
        ASSERT_TRUE(sound.open(&error)) << error;
        EXPECT_TRUE(sound.playNewMessageTone());
        EXPECT_GT(sound.queuedBytes(), 0u);
    }
    SdlSound none;
    EXPECT_FALSE(none.playNewMessageTone()) << "no device opened: nothing is played";
    EXPECT_EQ(none.queuedBytes(), 0u);
    unsetenv("SDL_AUDIODRIVER");
}

TEST(SdlSoundTest, TheMessagingLibraryPlaysItsSoundOnTheInstalledDevice) {
    vyrtest::TempFolder home;
    im::Client::Options o;
    o.home = home.path();
    auto client = im::Client::create(o);
    int played = 0;
    im::Client::setSoundDevice([&] { ++played; });
    client->playNewMessageSound();
    client->playVibration();
    EXPECT_EQ(played, 1);
    EXPECT_EQ(client->newMessageSoundCount(), 1);
    EXPECT_EQ(client->vibrationCount(), 1);
    im::Client::setSoundDevice(nullptr);
    client->playNewMessageSound();
    EXPECT_EQ(played, 1);
    EXPECT_EQ(client->newMessageSoundCount(), 2);
}

}  // namespace
}  // namespace kit

namespace kit {
namespace {

// The window's microphone and loudspeaker on SDL's dummy driver: samples at any
// rate are queued on the output and dropped by stop(); the microphone is held
// only from start to stop.
TEST(SdlAudioTest, PlaybackQueuesAndStopsAndCaptureOpensOnlyWhileRecording) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        SdlAudioPlayback speaker;
        EXPECT_FALSE(speaker.play(std::vector<int16_t>(800, 1000), 8000)) << "not opened";
        std::string error;
        ASSERT_TRUE(speaker.open(&error)) << error;
        for (int rate : {8000, 44100}) {
            SCOPED_TRACE(rate);
            ASSERT_TRUE(speaker.play(std::vector<int16_t>(size_t(rate), 1000), rate));
            EXPECT_GT(speaker.queuedSeconds(), 0.5);
            EXPECT_LE(speaker.queuedSeconds(), 1.01);
            speaker.stop();
            EXPECT_EQ(speaker.queuedSeconds(), 0);
        }
        EXPECT_FALSE(speaker.play(std::vector<int16_t>(10, 0), 0));

        SdlAudioCapture microphone;
        EXPECT_TRUE(microphone.read().empty()) << "nothing before a start";
        std::string why;
        if (microphone.start(8000, &why)) {
            microphone.read();  // whatever the dummy device gives (silence)
            microphone.stop();
            EXPECT_TRUE(microphone.read().empty()) << "closed after stop";
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace kit
