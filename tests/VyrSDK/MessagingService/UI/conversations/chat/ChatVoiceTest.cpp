// Voice and video messages in the chat screen, end to end: two real clients
// through the messaging server, the chat screens driven through their window
// as a person does (holding the record button, tapping bubbles), the device's
// audio replaced by its stand-ins: a generated tone for the microphone and a
// recording sink for the loudspeaker. The main loop runs on a virtual clock,
// so a recording lasts exactly the seconds the test advances.
#include <algorithm>
#include <filesystem>

#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/DXRecordView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatAudioBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "VyrSDK/MessagingService/UI/media/MessageReadManager.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/LocalStore.h"
#include "platform/im/MediaCodec.h"
#include "platform/kit/media/AudioStream.h"
#include "platform/kit/runtime/Clock.h"
#include "platform/kit/ui/movie/MoviePlayerViewController.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "tests/VyrSDK/MessagingService/ChatWindowTest.h"
#include "tests/support/media/MovieFixture.h"

namespace im::test {
namespace {

class ChatVoiceTest : public ChatStackTest {
protected:
    void SetUp() override {
        ChatWindowTest::SetUp();
        clock = std::make_shared<kit::VirtualClock>();
        kit::mainLoop().setClock(clock);
        speaker = std::make_shared<kit::RecordingPlayback>();
        kit::AudioDevices::install(nullptr, speaker);
        showStack();
    }
    void TearDown() override {
        dropStack();
        ChatWindowTest::TearDown();
        kit::AudioDevices::install(nullptr, nullptr);
        kit::mainLoop().setClock(std::make_shared<kit::SteadyClock>());
    }
    std::vector<MessageModelPtr> modelsOfType(int type) const {
        std::vector<MessageModelPtr> out;
        for (const auto& r : chat->dataSource())
            if (!r.isTime() && r.model->type == type) out.push_back(r.model);
        return out;
    }
    // The bubble of the n-th message of `type`, scrolled into view.
    std::shared_ptr<EMChatBaseBubbleView> bubbleOfType(int type, int n = 0) {
        for (size_t i = 0; i < chat->dataSource().size(); ++i) {
            const auto& r = chat->dataSource()[i];
            if (r.isTime() || r.model->type != type || n-- > 0) continue;
            if (!driver->scrollRowIntoView(*chat->tableView(), {0, int(i)})) return nullptr;
            auto cell = std::dynamic_pointer_cast<EMChatViewCell>(chat->tableView()->cellForRow({0, int(i)}));
            return cell ? cell->bubbleView() : nullptr;
        }
        return nullptr;
    }
    // Whether the speaker of the n-th voice bubble on the screen animates (the voice shown playing).
    bool speakerAnimates(int n = 0) {
        auto bubble = std::dynamic_pointer_cast<EMChatAudioBubbleView>(bubbleOfType(5, n));
        return bubble && bubble->animationImageView()->isAnimating();
    }
    bool hintShown(const std::string& text, double* yOffset = nullptr) {
        for (auto& o : driver->overlays())
            if (o->labelText() == text && o->superview()) {
                if (yOffset) *yOffset = o->yOffset();
                return true;
            }
        return false;
    }
    std::shared_ptr<DXRecordView> meter() {
        return std::dynamic_pointer_cast<DXRecordView>(chat->chatToolBar()->recordView());
    }
    kit::Point recordButtonCentre() {
        auto button = chat->chatToolBar()->recordButton();
        return button->convertPointToWindow(button->bounds().center());
    }
    // Holds the record button for `seconds` (meter ticks included) and lets go, inside or dragged out.
    void holdRecordButton(double seconds, bool releaseOutside = false) {
        auto bar = chat->chatToolBar();
        if (bar->recordButton()->isHidden()) {
            ASSERT_TRUE(driver->tap(*bar->styleChangeButton()));
        }
        auto touch = window->touchDown(recordButtonCentre());
        driver->pump();
        kit::mainLoop().advance(seconds);
        if (releaseOutside) window->touchMove(touch, {160, 100});
        window->touchUp(touch);
        driver->pump();
    }
    // The stored message's played mark, read from the user's store itself.
    bool storedPlayedMark(const std::string& user, const std::string& sender, const std::string& messageId) {
        LocalStore store(root_ / ("home-" + user) / "users" / user);
        auto stored = store.message(sender, messageId);
        auto ext = stored ? stored->ext() : std::nullopt;
        if (!ext) return false;
        auto it = ext->find("isPlayed");
        return it != ext->end() && it->second.asBool(false);
    }

    std::shared_ptr<kit::VirtualClock> clock;
    std::shared_ptr<kit::RecordingPlayback> speaker;
};

TEST_F(ChatVoiceTest, AVoiceRecordedInTheChatIsPlayedByThePeerAndMarkedPlayed) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    alice.client->setRecordingSource({AudioSource::Kind::Tone, 440, 0.48, ""});
    openChat(alice, "bob");

    // Held: the overlay in the middle of the chat, its meter on the tone's level (0.48: picture 10).
    auto bar = chat->chatToolBar();
    ASSERT_TRUE(driver->tap(*bar->styleChangeButton()));
    auto touch = window->touchDown(recordButtonCentre());
    driver->pump();
    ASSERT_TRUE(alice.client->isRecording());
    auto overlay = meter();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superviewPtr(), chat->view().get());
    EXPECT_EQ(overlay->frame().center(), chat->view()->bounds().center());
    EXPECT_EQ(overlay->currentImageIndex(), 1);
    kit::mainLoop().advance(DXRecordView::kMeterInterval);
    EXPECT_EQ(overlay->currentImageIndex(), 10);
    kit::mainLoop().advance(2.5 - DXRecordView::kMeterInterval);
    window->touchUp(touch);
    driver->pump();
    EXPECT_FALSE(alice.client->isRecording());
    EXPECT_EQ(overlay->superviewPtr(), nullptr);
    EXPECT_FALSE(overlay->isMetering());

    // Sent at once with its duration; the file holds the tone, 2.5 s of it.
    ASSERT_TRUE(waitUntil([&] { return modelsOfType(5).size() == 1; }));
    auto sent = modelsOfType(5)[0];
    EXPECT_TRUE(sent->isSender);
    auto sentBody = std::dynamic_pointer_cast<VoiceBody>(sent->messageBody);
    ASSERT_TRUE(sentBody);
    EXPECT_EQ(sentBody->duration(), 3);
    auto recorded = MediaCodec::readWav(sentBody->localPath());
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->samples.size(), 20000u);
    EXPECT_EQ(recorded->samples,
              (AudioSource{AudioSource::Kind::Tone, 440, 0.48, ""}.render(AudioDevice::kSampleRate, 0, 20000)));

    // Bob's side: received, fetched, not yet played.
    auto received = waitReceived(bob, 1);
    ASSERT_TRUE(received);
    ASSERT_TRUE(waitUntil([&] {
        auto body = std::dynamic_pointer_cast<VoiceBody>(received->firstBody());
        return body && body->attachmentDownloadState() == DownloadState::Succeeded;
    }));
    const std::string id = received->messageId();
    auto bobSpeaker = std::make_shared<kit::RecordingPlayback>();
    bob.client->setAudioPlayback(bobSpeaker);
    openChat(bob, "alice");
    ASSERT_EQ(modelsOfType(5).size(), 1u);
    auto model = modelsOfType(5)[0];
    EXPECT_FALSE(model->isPlayed);
    EXPECT_FALSE(storedPlayedMark("bob", "alice", id));

    // A tap plays it: the loudspeaker gets the recorded samples; the mark is stored.
    auto bubble = bubbleOfType(5);
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(driver->tap(*bubble));
    EXPECT_TRUE(chat->isPlayingAudio());
    EXPECT_TRUE(model->isPlaying);
    EXPECT_TRUE(model->isPlayed);
    EXPECT_TRUE(bob.client->isProximitySensorEnabled());
    EXPECT_EQ(bobSpeaker->received(), recorded->samples);
    EXPECT_EQ(bobSpeaker->rate(), AudioDevice::kSampleRate);
    EXPECT_TRUE(speaker->received().empty()) << "bob's own speaker, not the process's";
    EXPECT_TRUE(storedPlayedMark("bob", "alice", id));
    EXPECT_TRUE(speakerAnimates());

    // Played out: the bubble stops, the screen knows nothing plays.
    kit::mainLoop().advance(2.4);
    EXPECT_TRUE(model->isPlaying);
    kit::mainLoop().advance(0.2);
    ASSERT_TRUE(drainMain());
    EXPECT_FALSE(model->isPlaying);
    EXPECT_FALSE(speakerAnimates());
    EXPECT_FALSE(chat->isPlayingAudio());
    EXPECT_FALSE(MessageReadManager::defaultManager()->audioMessageModel());

    // Opened again (models built afresh from the store): shown as played.
    openChat(bob, "alice");
    ASSERT_EQ(modelsOfType(5).size(), 1u);
    EXPECT_TRUE(modelsOfType(5)[0]->isPlayed);
}

TEST_F(ChatVoiceTest, ShortOrDraggedOutRecordingsSendNothing) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    alice.client->setRecordingSource({AudioSource::Kind::Tone, 440, 0.5, ""});
    openChat(alice, "bob");

    // Under a second: the library's hint, 40 points above the usual place.
    holdRecordButton(0.6);
    double yOffset = 0;
    ASSERT_TRUE(waitUntil([&] { return hintShown("录音时间太短", &yOffset); }));
    EXPECT_EQ(yOffset, UIViewControllerHUD::hintOffset() - 40);
    EXPECT_FALSE(alice.client->isRecording());

    // Dragged out and let go there: cancelled, the meter stopped, the overlay gone.
    holdRecordButton(2, true);
    EXPECT_FALSE(alice.client->isRecording());
    EXPECT_FALSE(meter()->isMetering());
    EXPECT_EQ(meter()->superviewPtr(), nullptr);

    sentinel(alice, bob);
    EXPECT_TRUE(modelsOfType(5).empty());
    EXPECT_TRUE(bob.log->received.empty());
}

TEST_F(ChatVoiceTest, ATapOnAnotherVoiceStopsTheFirstAndItsEndLeavesTheSecondPlaying) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    const std::string wav = (root_ / "two.wav").string();
    std::vector<int16_t> samples(16000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i % 300);
    ASSERT_TRUE(MediaCodec::writeWav(wav, samples, 8000));
    for (int i = 0; i < 2; ++i)
        bob.client->sendMessage(Message::create("alice", {std::make_shared<VoiceBody>(std::make_shared<Voice>(Voice{wav, "audio", 2}))}));
    sentinel(bob, alice);
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(alice.log->received.begin(), alice.log->received.end(), [](const MessagePtr& m) {
            auto v = std::dynamic_pointer_cast<VoiceBody>(m->firstBody());
            return v && v->attachmentDownloadState() == DownloadState::Succeeded;
        });
    }));
    openChat(alice, "bob");
    auto models = modelsOfType(5);
    ASSERT_EQ(models.size(), 2u);

    auto a = bubbleOfType(5, 0);
    ASSERT_TRUE(a);
    ASSERT_TRUE(driver->tap(*a));
    EXPECT_TRUE(models[0]->isPlaying);
    kit::mainLoop().advance(1);
    const int stopsBefore = speaker->stops();
    auto b = bubbleOfType(5, 1);
    ASSERT_TRUE(b);
    ASSERT_TRUE(driver->tap(*b));
    EXPECT_GT(speaker->stops(), stopsBefore) << "the first voice was silenced";
    ASSERT_TRUE(drainMain());  // the first playback's end has been reported
    EXPECT_FALSE(models[0]->isPlaying);
    EXPECT_TRUE(models[1]->isPlaying);
    EXPECT_TRUE(chat->isPlayingAudio());
    EXPECT_FALSE(speakerAnimates(0));
    EXPECT_TRUE(speakerAnimates(1));
    EXPECT_EQ(MessageReadManager::defaultManager()->audioMessageModel(), models[1]);

    // A second tap on the playing one stops it.
    b = bubbleOfType(5, 1);
    ASSERT_TRUE(driver->tap(*b));
    ASSERT_TRUE(drainMain());
    EXPECT_FALSE(models[1]->isPlaying);
    EXPECT_FALSE(chat->isPlayingAudio());
    EXPECT_FALSE(speakerAnimates(1));
    EXPECT_EQ(speaker->queuedSeconds(), 0);
}

// The phone at the ear switches the output; away from it, the sensor stays on while a voice
// plays and goes off once none does; an interrupted recording also silences the voice.
TEST_F(ChatVoiceTest, DeviceEventsWhileAVoicePlays) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    bob.client->sendMessage(
        Message::create("alice", {std::make_shared<VoiceBody>(std::make_shared<Voice>(Voice{voiceFile(2), "audio", 2}))}));
    auto received = waitReceived(alice, 1);
    ASSERT_TRUE(received);
    auto body = std::dynamic_pointer_cast<VoiceBody>(received->firstBody());
    ASSERT_TRUE(waitUntil([&] { return body->attachmentDownloadState() == DownloadState::Succeeded; }));
    openChat(alice, "bob");
    auto bubble = bubbleOfType(5);
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(driver->tap(*bubble));
    ASSERT_TRUE(chat->isPlayingAudio());
    EXPECT_TRUE(speakerAnimates());
    Client& c = *alice.client;
    c.setProximityState(true);
    ASSERT_TRUE(drainMain());
    EXPECT_EQ(c.audioOutputDevice(), 0);
    c.setProximityState(false);
    ASSERT_TRUE(drainMain());
    EXPECT_EQ(c.audioOutputDevice(), 1);
    EXPECT_TRUE(c.isProximitySensorEnabled()) << "a voice still plays";

    // A call comes in: the voice stops and its bubble with it.
    auto model = modelsOfType(5)[0];
    c.interruptRecording();
    ASSERT_TRUE(waitUntil([&] { return !chat->isPlayingAudio(); }));
    EXPECT_FALSE(c.isPlayingAudio());
    EXPECT_FALSE(model->isPlaying);
    ASSERT_TRUE(drainMain());
    EXPECT_FALSE(speakerAnimates());
    EXPECT_EQ(speaker->queuedSeconds(), 0);
    c.setProximityState(false);
    ASSERT_TRUE(drainMain());
    EXPECT_FALSE(c.isProximitySensorEnabled()) << "nothing plays: the sensor goes off";
}

TEST_F(ChatVoiceTest, AVoiceNotOnTheDeviceIsFetchedBeforeItCanPlay) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    bob.client->sendMessage(
        Message::create("alice", {std::make_shared<VoiceBody>(std::make_shared<Voice>(Voice{voiceFile(1), "audio", 1}))}));
    auto received = waitReceived(alice, 1);
    ASSERT_TRUE(received);
    auto body = std::dynamic_pointer_cast<VoiceBody>(received->firstBody());
    ASSERT_TRUE(waitUntil([&] { return body->attachmentDownloadState() == DownloadState::Succeeded; }));
    // Failed earlier and gone from the device: a hint and a new download, no sound.
    std::filesystem::remove(body->localPath());
    body->setAttachmentDownloadState(DownloadState::Failed);
    openChat(alice, "bob");
    auto bubble = bubbleOfType(5);
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(driver->tap(*bubble));
    EXPECT_TRUE(hintShown("正在下载语音，稍后点击"));
    EXPECT_TRUE(speaker->received().empty());
    EXPECT_FALSE(chat->isPlayingAudio());
    ASSERT_TRUE(waitUntil([&] { return body->attachmentDownloadState() == DownloadState::Succeeded; }));
    ASSERT_TRUE(waitUntil([&] { return !chat->isBusy() && std::filesystem::exists(body->localPath()); }));
    ASSERT_TRUE(drainMain());
    // Once it is there, the next tap plays it.
    bubble = bubbleOfType(5);
    ASSERT_TRUE(driver->tap(*bubble));
    EXPECT_TRUE(chat->isPlayingAudio());
    EXPECT_EQ(speaker->received().size(), 8000u);
}

TEST_F(ChatVoiceTest, ATappedVideoPlaysItsPicturesAndSoundThenCloses) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    const std::string mp4 = (root_ / "clip.mp4").string();
    ASSERT_TRUE(kit::test::writeTestMovie(mp4, {160, 120, 10, 10, 440, 44100}));
    bob.client->sendMessage(Message::create("alice", {std::make_shared<VideoBody>(VideoObject{mp4, "video.mp4"})}));
    auto received = waitReceived(alice, 1);
    ASSERT_TRUE(received);
    auto body = std::dynamic_pointer_cast<VideoBody>(received->firstBody());
    ASSERT_TRUE(waitUntil([&] { return body->thumbnailDownloadState() == DownloadState::Succeeded; }));
    openChat(alice, "bob");
    auto bubble = bubbleOfType(3);
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(driver->tap(*bubble));
    ASSERT_TRUE(waitUntil([&] { return chat->presentedViewController() || nav->presentedViewController(); }));
    auto player = std::dynamic_pointer_cast<kit::MoviePlayerViewController>(
        chat->presentedViewController() ? chat->presentedViewController() : nav->presentedViewController());
    ASSERT_TRUE(player);
    // The video file itself, not its thumbnail picture.
    EXPECT_EQ(player->contentPath(), body->localPath());
    EXPECT_NE(player->contentPath(), body->thumbnailLocalPath());
    EXPECT_EQ(player->movieSourceType(), kit::MovieSourceType::File);
    EXPECT_TRUE(player->isPreparedToPlay());
    kit::mainLoop().advance(kit::ViewController::kTransitionDuration + 0.05);
    driver->pump();
    ASSERT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->failureLabel()->isHidden());

    // Half way: half the pictures on screen, the sound queued on the loudspeaker.
    kit::mainLoop().advance(0.45);
    EXPECT_GE(player->framesShown(), 4);
    EXPECT_LE(player->framesShown(), 7);
    ASSERT_TRUE(player->pictureView()->image());
    EXPECT_EQ(player->pictureView()->image()->pixelWidth(), 160);
    EXPECT_GT(speaker->received().size(), 20000u) << "half a second at the reader's 48 kHz";
    EXPECT_NEAR(kit::peakLevel(std::span<const int16_t>(speaker->received()).subspan(10000, 2000)), 0.5, 0.1);

    // At the end it closes itself; the chat keeps its place.
    kit::mainLoop().advance(1.0 + kit::ViewController::kTransitionDuration);
    driver->pump();
    EXPECT_EQ(player->framesShown(), 10);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(chat->presentedViewController());
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(ChatVoiceTest, AVideoTheServerNoLongerHasGivesAHintAndNoPlayer) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    const std::string mp4 = (root_ / "clip.mp4").string();
    ASSERT_TRUE(kit::test::writeTestMovie(mp4));
    bob.client->sendMessage(Message::create("alice", {std::make_shared<VideoBody>(VideoObject{mp4, "video.mp4"})}));
    auto received = waitReceived(alice, 1);
    ASSERT_TRUE(received);
    auto body = std::dynamic_pointer_cast<VideoBody>(received->firstBody());
    ASSERT_TRUE(waitUntil([&] { return body->thumbnailDownloadState() == DownloadState::Succeeded; }));
    // The server loses the video (not its thumbnail).
    int removed = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ / "server"))
        if (entry.is_regular_file() && body->remotePath().find(entry.path().filename().string()) != std::string::npos)
            removed += std::filesystem::remove(entry.path()) ? 1 : 0;
    ASSERT_EQ(removed, 1);
    openChat(alice, "bob");
    auto bubble = bubbleOfType(3);
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(driver->tap(*bubble));
    EXPECT_TRUE(hintShown("正在获取视频..."));
    ASSERT_TRUE(waitUntil([&] { return hintShown("视频获取失败!"); }));
    kit::mainLoop().advance(kit::ViewController::kTransitionDuration + 0.05);
    EXPECT_FALSE(chat->presentedViewController());
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(speaker->received().empty());
}

TEST_F(ChatVoiceTest, AVideoThatDoesNotPlaySaysSoAndClosesOnDone) {
    Peer& alice = signIn("alice");
    const std::string bad = (root_ / "bad.mp4").string();
    ASSERT_TRUE(MediaCodec::writeFile(bad, "no video here"));
    openChat(alice, "bob");
    chat->playVideoWithVideoPath(bad);
    auto player = std::dynamic_pointer_cast<kit::MoviePlayerViewController>(
        chat->presentedViewController() ? chat->presentedViewController() : nav->presentedViewController());
    ASSERT_TRUE(player);
    kit::mainLoop().advance(kit::ViewController::kTransitionDuration + 0.05);
    driver->pump();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPreparedToPlay());
    EXPECT_FALSE(player->failureLabel()->isHidden());
    EXPECT_EQ(player->failureLabel()->text(), "视频无法播放");
    ASSERT_TRUE(driver->tap(*player->doneButton()));
    kit::mainLoop().advance(kit::ViewController::kTransitionDuration + 0.05);
    driver->pump();
    EXPECT_FALSE(chat->presentedViewController());
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(speaker->received().empty());
}

}  // namespace
}  // namespace im::test
