/*
 * Copies a library message into a MessageModel: first the fields common to all kinds, then those
 * of the first body, chosen by its runtime class. It is not a pure read, because a voice message
 * without an ext gets one written to it and, if there is a client, stored.
 */
#include "VyrSDK/MessagingService/UI/conversations/MessageModel.h"

#include <filesystem>

#include "VyrSDK/MessagingService/UI/conversations/ConvertToCommonEmoticonsHelper.h"
#include "platform/im/Client.h"

namespace {

// Gives the path back only if a regular file is there now. The error code overload turns a failed
// lookup into "no file" instead of an exception.
std::string FileAt(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

}  // namespace

MessageModelPtr MessageModelManager::modelWithMessage(const im::MessagePtr& message,
                                                      const std::shared_ptr<im::Client>& givenClient) {
    auto model = std::make_shared<MessageModel>();
    // The caller gets an empty model with type 0, not a null pointer.
    if (!message) return model;

    auto client = givenClient ? givenClient : im::Client::shared();
    const std::string me = client ? client->currentUsername() : std::string();
    const im::BodyPtr body = message->firstBody();
    // Signed out there is no own message, not even one whose sender is empty.
    const bool isSender = !me.empty() && message->from() == me;

    model->isRead = message->isRead();
    model->messageBody = body;
    model->message = message;
    // The body's enum value is used as it is, so it has to match the numbers the cells switch on.
    model->type = body ? static_cast<int32_t>(body->type()) : 0;
    model->messageId = message->messageId();
    model->isSender = isSender;
    model->isPlaying = false;
    model->isChatGroup = message->isGroup();
    // In a group from() still decides isSender above, while the name shown comes from
    // groupSenderName().
    model->username = model->isChatGroup ? message->groupSenderName() : message->from();
    model->status = isSender ? static_cast<int32_t>(message->deliveryState())
                             : static_cast<int32_t>(im::DeliveryState::Delivered);

    // With a null body each of these casts gives null, so no branch runs and the kind's fields
    // keep their defaults.
    if (auto text = std::dynamic_pointer_cast<im::TextBody>(body)) {
        model->content = ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(text->text());
    } else if (auto image = std::dynamic_pointer_cast<im::ImageBody>(body)) {
        model->thumbnailSize = image->thumbnailSize();
        model->size = image->size();
        model->localPath = image->localPath();
        model->thumbnailPath = FileAt(image->thumbnailLocalPath());
        if (!isSender) model->imageRemoteURL = image->remotePath();
    } else if (auto video = std::dynamic_pointer_cast<im::VideoBody>(body)) {
        model->thumbnailSize = video->size();
        model->size = video->size();
        // Set whether or not the file exists; thumbnailPath below is the one to test, as it stays
        // "" until the thumbnail is on the device.
        model->localPath = video->thumbnailLocalPath();
        model->thumbnailPath = FileAt(video->thumbnailLocalPath());
    } else if (auto location = std::dynamic_pointer_cast<im::LocationBody>(body)) {
        model->address = location->address();
        model->latitude = location->latitude();
        model->longitude = location->longitude();
    } else if (auto voice = std::dynamic_pointer_cast<im::VoiceBody>(body)) {
        model->time = voice->duration();
        model->chatVoice = voice->voice();
        // An ext without the key reads as unplayed and is left untouched. Only a missing ext is
        // written, so no other entries are lost, and the next model built from this message takes
        // this branch and stores nothing.
        if (auto ext = message->ext()) {
            auto it = ext->find(kIsPlayedKey);
            model->isPlayed = it != ext->end() && it->second.asBool(false);
        } else {
            // First sight of this voice message: mark it unplayed and keep that.
            message->setExt(kit::Dictionary{{kIsPlayedKey, kit::Value(false)}});
            // Without a client the mark stays on the message object alone.
            if (client) client->updateMessage(message);
        }
        model->localPath = voice->localPath();
        model->remotePath = voice->remotePath();
    }
    return model;
}
