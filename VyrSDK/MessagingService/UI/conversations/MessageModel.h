#pragma once
// The one view of a chat message the chat screens use: what the cells and the
// chat screen need, copied out of the messaging library's message and its
// first body. A plain record; it keeps the library's message and body so that
// later actions (resend, delete, download, play) can hand them back.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/im/Message.h"
#include "platform/im/MessageBody.h"

namespace im {
class Client;
}

struct MessageModel {
    // Kind of the first body: 1 text, 2 image, 3 video, 4 location, 5 voice;
    // 0 for a message without a body.
    int32_t type = 0;
    // Own messages: the library's delivery state when built (1 being sent,
    // 2 delivered, 3 failed); received messages: always 2.
    int32_t status = 0;
    bool isSender = false;
    bool isRead = false;
    bool isChatGroup = false;
    std::string messageId;
    std::optional<std::string> headImageURL;  // head images come from the disk cache
    std::optional<std::string> nickName;
    // The sender: the message's sender in a one-to-one chat, the group sender in a group.
    std::string username;
    // Text: the text with the emoji codes turned into emoji.
    std::string content;
    im::Size size;           // image: the image's size; video: the video's
    im::Size thumbnailSize;  // image: the thumbnail's size; video: the video's
    std::optional<std::string> imageRemoteURL;  // received images
    std::optional<std::string> thumbnailRemoteURL;
    // Images and videos: the thumbnail file, "" while it is not on the device. Its picture is
    // decoded for the bubble (ChatThumbnails), never kept with the model.
    std::string thumbnailPath;
    // Image: the full image; video: the thumbnail picture; voice: the voice file.
    std::string localPath;
    std::string remotePath;  // voice
    int64_t time = 0;        // voice: seconds
    im::VoicePtr chatVoice;
    bool isPlaying = false;
    bool isPlayed = false;  // voice: played once, kept as "isPlayed" in the message's ext
    std::string address;
    double latitude = 0;
    double longitude = 0;
    im::BodyPtr messageBody;
    im::MessagePtr message;
};
using MessageModelPtr = std::shared_ptr<MessageModel>;

class MessageModelManager {
public:
    static constexpr const char* kIsPlayedKey = "isPlayed";

    // A new model for `message` as seen by the signed-in user of `client` (the
    // shared client when none is given). Looks for the thumbnail file and may store
    // the message's ext (a voice message seen for the first time), so it belongs on
    // a worker queue; any thread is safe.
    static MessageModelPtr modelWithMessage(const im::MessagePtr& message,
                                            const std::shared_ptr<im::Client>& client = nullptr);
};
