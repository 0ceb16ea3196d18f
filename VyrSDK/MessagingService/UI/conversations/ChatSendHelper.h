#pragma once
// Turns one piece of the user's content (a text, a picture, a recorded voice, a
// recorded video or a map position) into a one-body message of the messaging
// library for one receiver (a user name, or a group id) and hands it to the
// library's asynchronous send. Each call returns the record the library goes on
// sending, at once, so the chat screen can show the row before the outcome;
// the outcome comes later as the library's messageSent event.
//
// Content that is not there (an empty picture, no voice, no video file) builds
// no message: the call returns null and nothing is stored or sent.

#include <memory>
#include <string>

#include "platform/im/Message.h"
#include "platform/im/MessageBody.h"
#include "platform/kit/graphics/Image.h"

namespace im {
class Client;
}

// The options the library encodes an outgoing picture with.
struct ChatImageOptions : im::ImageOptions {
    ChatImageOptions() { compressionQuality = 0.6; }
};

class ChatSendHelper {
public:
    static constexpr const char* kImageDisplayName = "image.jpg";

    // Every call sends through `client`, the shared client when none is given.
    using ClientPtr = std::shared_ptr<im::Client>;

    // The text with its emoji as the panel's codes.
    static im::MessagePtr sendTextMessageWithString(const std::string& text, const std::string& toUsername,
                                                    bool isChatGroup, bool requireEncryption,
                                                    const ClientPtr& client = nullptr);
    static im::MessagePtr sendImageMessageWithImage(const std::shared_ptr<kit::Image>& image,
                                                    const std::string& toUsername, bool isChatGroup,
                                                    bool requireEncryption, const ClientPtr& client = nullptr);
    static im::MessagePtr sendVoice(const im::VoicePtr& voice, const std::string& toUsername, bool isChatGroup,
                                    bool requireEncryption, const ClientPtr& client = nullptr);
    static im::MessagePtr sendVideo(const im::VideoObject& video, const std::string& toUsername, bool isChatGroup,
                                    bool requireEncryption, const ClientPtr& client = nullptr);
    static im::MessagePtr sendLocationLatitude(double latitude, double longitude, const std::string& address,
                                               const std::string& toUsername, bool isChatGroup,
                                               bool requireEncryption, const ClientPtr& client = nullptr);
    // The common last step: a new message to `toUsername` holding the one body.
    static im::MessagePtr sendMessage(const std::string& toUsername, const im::BodyPtr& messageBody,
                                      bool isChatGroup, bool requireEncryption, const ClientPtr& client = nullptr);
};
