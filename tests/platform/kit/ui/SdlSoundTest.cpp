// The new-message tone through SDL's audio: with a device (SDL's dummy output
// here) the tone is queued; without any the sound says so and plays nothing;
// the messaging library hands each new-message sound to the installed device.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/im/Client.h"
#include "platform/kit/ui/sdl/SdlSound.h"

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
    im::Client::Options o;
    o.home = std::string(::testing::TempDir()) + "/sound-client";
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
