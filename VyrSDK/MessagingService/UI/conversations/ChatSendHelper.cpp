#include "VyrSDK/MessagingService/UI/conversations/ChatSendHelper.h"

#include <mutex>

#include "VyrSDK/MessagingService/UI/conversations/ConvertToCommonEmoticonsHelper.h"
#include "platform/im/Client.h"

namespace {

std::mutex clientMutex;
std::shared_ptr<im::Client> givenClient;

std::shared_ptr<im::Client> sendingClient() {
    std::lock_guard<std::mutex> lock(clientMutex);
    return givenClient ? givenClient : im::Client::shared();
}

}  // namespace

void ChatSendHelper::setClient(std::shared_ptr<im::Client> client) {
    std::lock_guard<std::mutex> lock(clientMutex);
    givenClient = std::move(client);
}

im::MessagePtr ChatSendHelper::sendTextMessageWithString(const std::string& text, const std::string& toUsername,
                                                         bool isChatGroup, bool requireEncryption) {
    auto body = std::make_shared<im::TextBody>(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(text));
    return sendMessage(toUsername, body, isChatGroup, requireEncryption);
}

im::MessagePtr ChatSendHelper::sendImageMessageWithImage(const std::shared_ptr<kit::Image>& image,
                                                         const std::string& toUsername, bool isChatGroup,
                                                         bool requireEncryption) {
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
    im::Picture picture{image->pixelWidth(), image->pixelHeight(), image->rgbaPixels()};
    if (picture.empty()) return nullptr;
    // No thumbnail is given: the library makes it from the picture.
    auto body = std::make_shared<im::ImageBody>(std::move(picture), kImageDisplayName, ChatImageOptions());
    return sendMessage(toUsername, body, isChatGroup, requireEncryption);
}

im::MessagePtr ChatSendHelper::sendVoice(const im::VoicePtr& voice, const std::string& toUsername, bool isChatGroup,
                                         bool requireEncryption) {
    if (!voice || voice->localPath.empty()) return nullptr;
    return sendMessage(toUsername, std::make_shared<im::VoiceBody>(voice), isChatGroup, requireEncryption);
}

im::MessagePtr ChatSendHelper::sendVideo(const im::VideoObject& video, const std::string& toUsername,
                                         bool isChatGroup, bool requireEncryption) {
    if (video.localPath.empty()) return nullptr;
    return sendMessage(toUsername, std::make_shared<im::VideoBody>(video), isChatGroup, requireEncryption);
}

im::MessagePtr ChatSendHelper::sendLocationLatitude(double latitude, double longitude, const std::string& address,
                                                    const std::string& toUsername, bool isChatGroup,
                                                    bool requireEncryption) {
    auto body = std::make_shared<im::LocationBody>(latitude, longitude, address);
    return sendMessage(toUsername, body, isChatGroup, requireEncryption);
}

im::MessagePtr ChatSendHelper::sendMessage(const std::string& toUsername, const im::BodyPtr& messageBody,
                                           bool isChatGroup, bool requireEncryption) {
    if (!messageBody) return nullptr;
    auto client = sendingClient();
    if (!client) return nullptr;
    auto message = im::Message::create(toUsername, {messageBody});
    message->setRequireEncryption(requireEncryption);
    message->setIsGroup(isChatGroup);
    return client->sendMessage(message);
}
