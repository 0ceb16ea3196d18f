#pragma once
// The chat screen's voice messages: recording one while the input bar's record
// button is held (the overlay centred on the screen, its level meter on the
// library's recorder) and sending it on release; playing one on a tap on its
// bubble (a second tap stops it, a tap on another plays that one instead),
// with `MessageReadManager` keeping which one plays and its played mark; the
// output moved to the earpiece while the device is held close.
//
// Belongs to one chat screen and lives with it; main thread only. The answer
// to a finished recording keeps the screen until it has run, so the voice is
// sent even when the person has left; playback answers hold it weakly.

#include <memory>

#include "VyrSDK/MessagingService/UI/conversations/chat/ChatHost.h"
#include "VyrSDK/MessagingService/UI/conversations/MessageModel.h"
#include "platform/im/Message.h"

namespace im {
class Client;
}
namespace kit {
class View;
}
class DXMessageToolBar;

class ChatVoice : public std::enable_shared_from_this<ChatVoice> {
public:
    ChatVoice(ChatHost& host, std::shared_ptr<im::Client> client) : host_(host), client_(std::move(client)) {}

    // The record button went down: the overlay over `screenView` and the microphone on.
    void startRecording(kit::View& screenView, const std::shared_ptr<DXMessageToolBar>& bar);
    void cancelRecording();
    // Released: the recording goes out as a voice message.
    void finishRecording();
    void send(const im::VoicePtr& voice);
    // A tap on a voice bubble: fetched first when not on the device, else played or stopped.
    void bubblePressed(const MessageModelPtr& model);
    void stop();
    void proximityChanged(bool isCloseToUser);
    bool isPlaying() const { return isPlaying_; }

private:
    void play(const MessageModelPtr& model);

    ChatHost& host_;
    std::shared_ptr<im::Client> client_;
    bool isPlaying_ = false;
};
