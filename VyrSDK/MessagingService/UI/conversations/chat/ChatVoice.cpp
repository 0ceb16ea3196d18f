/*
 * Carries a voice message from microphone to chat row, and from a tapped bubble to the speaker. A
 * finished recording reaches send() through the library's answer, and the row is added only once a
 * message exists. A tap passes the download checks before play(), where the shared
 * MessageReadManager decides between starting and stopping. isPlaying_ is set when playback starts
 * and cleared by its answer or a refused start; proximityChanged() reads it to decide when the
 * sensor can go off.
 */
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatVoice.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "VyrSDK/MessagingService/UI/conversations/ChatSendHelper.h"
#include "VyrSDK/MessagingService/UI/conversations/DXMessageToolBar.h"
#include "VyrSDK/MessagingService/UI/conversations/DXRecordView.h"
#include "VyrSDK/MessagingService/UI/media/MessageReadManager.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/ViewController.h"

void ChatVoice::startRecording(kit::View& screenView, const std::shared_ptr<DXMessageToolBar>& bar) {
    auto record = bar ? bar->recordView() : nullptr;
    if (!record) return;
    if (auto meter = std::dynamic_pointer_cast<DXRecordView>(record)) {
        // Held weakly so the meter doesn't keep the client alive; once the client is gone the
        // level reads 0.
        std::weak_ptr<im::Client> weak = client_;
        meter->setLevelSource([weak] {
            auto c = weak.lock();
            return c ? c->recorderLevel() : 0.0;
        });
    }
    const kit::Rect b = screenView.bounds();
    const kit::Rect f = record->frame();
    // Centred by halving the spare space: a 140 x 140 overlay in 320 x 480 bounds lands at (90,
    // 170).
    record->setFrame(kit::Rect((b.width() - f.width()) / 2, (b.height() - f.height()) / 2, f.width(), f.height()));
    screenView.addSubview(record);
    screenView.bringSubviewToFront(record.get());
    if (!client_ || client_->startRecording()) std::printf("开始录音失败\n");
}

void ChatVoice::cancelRecording() {
    if (client_) client_->cancelRecording();
}

void ChatVoice::finishRecording() {
    if (!client_) return;
    // The answer keeps the screen and its voice part until it has run: the voice is sent even when
    // the user has left.
    auto screen = host_.chatScreen().sharedController();
    // Capturing self alone would not do: host_ is a plain reference, so the screen must be held
    // too for send() to reach it.
    client_->stopRecording([screen, self = shared_from_this()](const im::VoicePtr& voice, const im::OptError& error) {
        if (!error) {
            self->send(voice);
        } else if (error->code == im::kErrorRecordTooShort) {
            UIViewControllerHUD::showHint(*screen, error->description, -40);
        } else {
            UIViewControllerHUD::showHint(*screen, error->description);
        }
    });
}

void ChatVoice::send(const im::VoicePtr& voice) {
    // Without a message from the helper, no row is added.
    if (auto message = ChatSendHelper::sendVoice(voice, host_.chatter(), host_.isChatGroup(), false, client_))
        host_.addChatDataToMessage(message);
}

// State 0 (downloading) and 2 (failed) are not played yet; nor is a voice whose file is not on the
// device in any other state: it is fetched first, as a failed one is.
void ChatVoice::bubblePressed(const MessageModelPtr& model) {
    auto body = std::dynamic_pointer_cast<im::VoiceBody>(model->messageBody);
    if (!body || !client_ || !model->message) return;
    const im::DownloadState state = body->attachmentDownloadState();
    std::error_code ec;
    // The error code overload doesn't throw; a path that can't be checked counts as not on the
    // device.
    const bool onDevice = !body->localPath().empty() && std::filesystem::exists(body->localPath(), ec);
    if (state == im::DownloadState::Downloading) {
        UIViewControllerHUD::showHint(host_.chatScreen(), "正在下载语音，稍后点击");
        return;
    }
    // Succeeded passes without a look at the file, while a state outside the three named here
    // passes only if the file exists.
    if (state == im::DownloadState::Failed || (state != im::DownloadState::Succeeded && !onDevice)) {
        UIViewControllerHUD::showHint(host_.chatScreen(), "正在下载语音，稍后点击");
        // No completion is passed, so playback doesn't follow by itself; it takes another tap.
        client_->fetchAttachment(model->message, nullptr);
        return;
    }
    if (model->type == 5) play(model);
}

void ChatVoice::play(const MessageModelPtr& model) {
    auto redraw = kit::weakCallback(*this, [](ChatVoice& self, const MessageModelPtr& previous,
                                              const MessageModelPtr& current) {
        if (previous || current) self.host_.reloadMessages();
    });
    // This must precede playAudio: if B is tapped while A plays, A's answer has to find B held, so
    // that it returns early and leaves isPlaying_ true for B.
    const bool play = MessageReadManager::defaultManager()->prepareMessageAudioModel(
        model, [redraw](const MessageModelPtr& p, const MessageModelPtr& c) { redraw(p, c); }, client_);
    if (!play) {
        isPlaying_ = false;
        return;
    }
    isPlaying_ = true;
    client_->enableProximitySensor();
    client_->playAudio(model->chatVoice, kit::weakCallback(*this, [model](ChatVoice& self, const im::OptError&) {
        // A playback cut short for another message leaves that one playing; otherwise (played out,
        // or stopped with nothing held any more) nothing plays now.
        auto held = MessageReadManager::defaultManager()->audioMessageModel();
        if (held && held != model) return;
        MessageReadManager::defaultManager()->stopMessageAudioModel(model);
        // Rows and isPlaying_ belong to the main thread, so the answer changes them there.
        kit::mainQueue().async(kit::weakCallback(self, [](ChatVoice& s) {
            s.host_.reloadMessages();
            s.isPlaying_ = false;
        }));
    }));
}

// isPlaying_ is left to the playback answer. One row is redrawn here, whereas play() reloads them
// all because two bubbles may change.
void ChatVoice::stop() {
    if (client_) client_->stopPlayingAudio();
    auto stopped = MessageReadManager::defaultManager()->stopMessageAudioModel();
    if (!stopped) return;
    kit::mainQueue().async(
        kit::weakCallback(*this, [stopped](ChatVoice& self) { self.host_.reloadMessageRow(stopped); }));
}

void ChatVoice::proximityChanged(bool isCloseToUser) {
    if (!client_) return;
    if (isCloseToUser) {
        client_->switchAudioOutput(0);
        return;
    }
    client_->switchAudioOutput(1);
    // While a voice plays the sensor stays on, so that the next approach is noticed too.
    if (!isPlaying_) client_->disableProximitySensor();
}
