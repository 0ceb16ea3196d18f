/*
 * Each content-specific call checks its input, wraps it in the matching body and ends in
 * sendMessage, the one place where a message is created, flagged and handed to a client. No state
 * is kept between calls. A null result means that no content or no client was there, or is
 * whatever the client's own send returned, so callers have to test it before showing a row.
 */
#include "VyrSDK/MessagingService/UI/conversations/ChatSendHelper.h"

#include "VyrSDK/MessagingService/UI/conversations/ConvertToCommonEmoticonsHelper.h"
#include "platform/im/Client.h"

im::MessagePtr ChatSendHelper::sendTextMessageWithString(const std::string& text, const std::string& toUsername,
                                                         bool isChatGroup, bool requireEncryption,
                                                         const ClientPtr& client) {
    // The emoji become codes before the body is built, so the message carries the codes and its
    // display has to convert them back. An empty text is not refused here.
    auto body = std::make_shared<im::TextBody>(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(text));
    return sendMessage(toUsername, body, isChatGroup, requireEncryption, client);
}

im::MessagePtr ChatSendHelper::sendImageMessageWithImage(const std::shared_ptr<kit::Image>& image,
                                                         const std::string& toUsername, bool isChatGroup,
                                                         bool requireEncryption, const ClientPtr& client) {
    // The size is tested before the pixels are asked for, so a null or zero-sized image ends here.
    // The picture is tested again below because fetching the pixels can still leave it empty.
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
    im::Picture picture{image->pixelWidth(), image->pixelHeight(), image->rgbaPixels()};
    if (picture.empty()) return nullptr;
    // No thumbnail is given: the library makes it from the picture.
    auto body = std::make_shared<im::ImageBody>(std::move(picture), kImageDisplayName, ChatImageOptions());
    return sendMessage(toUsername, body, isChatGroup, requireEncryption, client);
}

im::MessagePtr ChatSendHelper::sendVoice(const im::VoicePtr& voice, const std::string& toUsername, bool isChatGroup,
                                         bool requireEncryption, const ClientPtr& client) {
    // Only a missing voice or an empty path is refused; whether the file exists is not looked at
    // here.
    if (!voice || voice->localPath.empty()) return nullptr;
    return sendMessage(toUsername, std::make_shared<im::VoiceBody>(voice), isChatGroup, requireEncryption, client);
}

im::MessagePtr ChatSendHelper::sendVideo(const im::VideoObject& video, const std::string& toUsername,
                                         bool isChatGroup, bool requireEncryption, const ClientPtr& client) {
    if (video.localPath.empty()) return nullptr;
    return sendMessage(toUsername, std::make_shared<im::VideoBody>(video), isChatGroup, requireEncryption, client);
}

im::MessagePtr ChatSendHelper::sendLocationLatitude(double latitude, double longitude, const std::string& address,
                                                    const std::string& toUsername, bool isChatGroup,
                                                    bool requireEncryption, const ClientPtr& client) {
    // Latitude comes first and both values pass on unchecked. They are plain doubles, so swapped
    // arguments would compile without a warning.
    auto body = std::make_shared<im::LocationBody>(latitude, longitude, address);
    return sendMessage(toUsername, body, isChatGroup, requireEncryption, client);
}

im::MessagePtr ChatSendHelper::sendMessage(const std::string& toUsername, const im::BodyPtr& messageBody,
                                           bool isChatGroup, bool requireEncryption, const ClientPtr& client) {
    if (!messageBody) return nullptr;
    // The shared client is looked up at each send, not stored, and it too may be null.
    auto sender = client ? client : im::Client::shared();
    if (!sender) return nullptr;
    auto message = im::Message::create(toUsername, {messageBody});
    // Both flags are set before the message is handed over, since the library goes on with the
    // same record asynchronously. isChatGroup tells it whether toUsername is a group id or a user.
    message->setRequireEncryption(requireEncryption);
    message->setIsGroup(isChatGroup);
    return sender->sendMessage(message);
}
