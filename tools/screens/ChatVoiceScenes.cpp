// Voice and video in the chat, with a messaging user of the simulator: the
// record overlay while the button is held (its meter on a generated tone, as
// the device's microphone stand-in hears it) and with the finger dragged out,
// a received voice playing, and a received video in the movie player.
#include <filesystem>

#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/DXRecordView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "platform/im/Client.h"
#include "platform/im/MediaCodec.h"
#include "platform/kit/ui/movie/MoviePlayerViewController.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "tests/support/media/MovieFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/screens/Scenes.h"

namespace chat_voice_scenes {

// Generates a voice file and a movie, has the peer send both, and uses one chat to shoot
// recording, voice playback and video playback. The chat opens once the messages have arrived, and
// nothing is shot until both attachments are usable. Recording comes first and is cancelled by the
// drag, and its audio source is put back before playback starts. The later pauses are matched to
// the lengths of the clips, so changing a clip means checking them too.
constexpr const char* kPeer = "voice_peer";

// Searches from the last row upwards and passes over the user's own messages, so it gives the
// latest one received of that type.
std::shared_ptr<EMChatBaseBubbleView> bubbleOfType(screens::SceneContext& c, ChatViewController& chat, int type) {
    // The index is tested and then lowered, which keeps the unsigned count from wrapping: with 3
    // rows the body sees 2, 1, 0, and with none it does not run.
    for (size_t i = chat.dataSource().size(); i-- > 0;) {
        const auto& r = chat.dataSource()[i];
        if (r.isTime() || r.model->type != type || r.model->isSender) continue;
        c.need(c.driver().scrollRowIntoView(*chat.tableView(), {0, int(i)}), "a media row cannot be scrolled to");
        auto cell = std::dynamic_pointer_cast<EMChatViewCell>(chat.tableView()->cellForRow({0, int(i)}));
        c.need(cell != nullptr, "a media row has no cell");
        return cell->bubbleView();
    }
    c.need(false, "no received message of the kind wanted");
    return nullptr;
}

void run(screens::SceneContext& c) {
    auto& d = c.driver();
    auto window = d.window();
    auto peer = c.peer(kPeer);
    auto me = im::Client::shared();
    // Declared at the top of run() so that it outlives the messages' use of the two files, which
    // are passed by path.
    vyrtest::TempFolder files;
    const std::filesystem::path folder = files.path();
    const std::string wav = (folder / "voice.wav").string();
    // 8000 samples a second for 3 seconds gives 24000, matching the length of 3 declared in the
    // voice message below.
    std::vector<int16_t> samples(8000 * 3);
    // A sawtooth that repeats every 40 samples, which is 200 Hz at this rate. It climbs from 0 to
    // 39 * 400 = 15600, well inside the 16-bit range.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i % 40) * 400);
    c.need(im::MediaCodec::writeWav(wav, samples, 8000), "the voice file cannot be written");
    const std::string mp4 = (folder / "clip.mp4").string();
    c.need(kit::test::writeTestMovie(mp4, {320, 240, 20, 10, 440, 44100}), "the video cannot be written");
    peer->sendMessage(im::Message::create(
        "vyr_demo", {std::make_shared<im::VoiceBody>(std::make_shared<im::Voice>(im::Voice{wav, "audio", 3}))}));
    peer->sendMessage(im::Message::create("vyr_demo", {std::make_shared<im::VideoBody>(im::VideoObject{mp4, "video.mp4"})}));

    auto chat = ChatViewController::initWithChatter(kPeer, false);
    chat->setHidesBottomBarWhenPushed(true);
    c.need(c.pump([&] { return me->conversation(kPeer, false)->loadMessages(5, INT64_MAX).size() >= 2; }),
           "the peer's messages never arrived");
    c.push(chat);
    c.need(c.pump([&] {
        // The video counts by its thumbnail and the voice by its finished download. With one of
        // each sent, 2 means that both can be shown and played.
        int ready = 0;
        for (const auto& r : chat->dataSource()) {
            if (r.isTime()) continue;
            if (r.model->type == 3 && !r.model->thumbnailPath.empty()) ++ready;
            if (auto v = std::dynamic_pointer_cast<im::VoiceBody>(r.model->messageBody);
                v && v->attachmentDownloadState() == im::DownloadState::Succeeded)
                ++ready;
        }
        return !chat->isBusy() && ready == 2;
    }), "the voice and the video never arrived");
    c.settle();

    // Holding the record button: the overlay's meter on the tone's level.
    me->setRecordingSource({im::AudioSource::Kind::Tone, 440, 0.6, ""});
    auto bar = chat->chatToolBar();
    c.need(d.tap(*bar->styleChangeButton()), "the voice switch cannot be tapped");
    c.settle();
    auto button = bar->recordButton();
    // The touch is pressed and kept, not tapped, because recording lasts only as long as the
    // button is held. Touches are given in window coordinates, hence the conversion of the
    // button's centre.
    auto touch = window->touchDown(button->convertPointToWindow(button->bounds().center()));
    c.settle(1.0);
    c.shot("chat-voice-recording");
    // A point off the button with the finger still down, which turns the overlay to its cancel
    // hint.
    window->touchMove(touch, {160, 200});
    c.settle(0.2);
    c.shot("chat-voice-cancel");
    // Let go while still outside, so the recording is dropped and adds no message to the chat.
    window->touchUp(touch);
    c.settle();
    // The source belongs to the shared client, so the tone would otherwise carry on into later
    // recordings.
    me->setRecordingSource({});

    // A received voice playing: the bubble's animation runs.
    c.need(d.tap(*bubbleOfType(c, *chat, 5)), "the voice cannot be tapped");
    // Half a second into a 3-second voice, so the shot falls while the bubble is animating.
    c.settle(0.5);
    c.shot("chat-voice-playing");
    // Together with the 0.5 above this makes 3.5 seconds, past the end of the voice, so its sound
    // and animation are over before the video opens.
    c.settle(3);

    // The video in the movie player, part way through.
    c.need(d.tap(*bubbleOfType(c, *chat, 3)), "the video cannot be tapped");
    c.need(c.pump([&] { return chat->presentedViewController() || chat->navigationController()->presentedViewController(); }),
           "the movie player never opened");
    // The transition's own time is added so that the 0.8 is counted from when the player is fully
    // in.
    c.settle(kit::ViewController::kTransitionDuration + 0.8);
    c.shot("chat-video-player");
    c.settle(2.5);
    // Nothing taps the player's button; this checks that it went away by itself when the movie
    // ended. Both possible presenters are tested, as they were for the opening.
    c.need(!chat->presentedViewController() && !chat->navigationController()->presentedViewController(),
           "the movie player did not close at the end");

    c.back();
    c.settle();
}

// Registered during static initialisation; the ids repeat those given to shot() in run().
const bool registered = screens::registerSceneFamily(
    {63,
     {{"chat-voice-recording", "Chat: recording a voice message",
       "The record button held: the overlay's meter follows the microphone's level", false},
      {"chat-voice-cancel", "Chat: recording, finger dragged out", "Letting go now cancels: the hint on red", false},
      {"chat-voice-playing", "Chat: a voice message playing", "A tap on a received voice plays it; its bubble animates",
       false},
      {"chat-video-player", "Movie player", "A received video playing full screen with its sound, 完成 to close",
       false}},
     run});

}  // namespace chat_voice_scenes
