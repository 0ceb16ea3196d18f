/*
 * Implements the body kinds a message carries, with their mutable fields guarded by the same lock
 * as the messages. Constructors and fromFile fill a body without locking, since it is not shared
 * yet; from then on paths, sizes and states go through locked accessors that copy values in and
 * out. An image made from a picture holds the pixels until takePicture hands them over, while one
 * made from a file holds just the path and dimensions.
 */
#include "platform/im/MessageBody.h"

#include "platform/im/MediaCodec.h"
#include "platform/im/Message.h"

namespace im {

namespace {
using Lock = std::lock_guard<std::mutex>;
}

// There is no default case, so compilers can warn when a new kind is left out. A number outside
// the enum, cast to BodyType, reaches the end and gives an empty string.
const char* bodyTypeName(BodyType type) {
    switch (type) {
        case BodyType::Text: return "text";
        case BodyType::Image: return "image";
        case BodyType::Video: return "video";
        case BodyType::Location: return "location";
        case BodyType::Voice: return "voice";
    }
    return "";
}

std::string TextBody::text() const {
    Lock l(recordMutex());
    return text_;
}

std::string FileBody::displayName() const {
    Lock l(recordMutex());
    return displayName_;
}
std::string FileBody::localPath() const {
    Lock l(recordMutex());
    return localPath_;
}
std::string FileBody::remotePath() const {
    Lock l(recordMutex());
    return remotePath_;
}
DownloadState FileBody::attachmentDownloadState() const {
    Lock l(recordMutex());
    return attachmentState_;
}
// Leaves the download state alone. A caller changing both takes the lock twice, and a reader in
// between sees the new path with the old state.
void FileBody::setLocalPath(const std::string& p) {
    Lock l(recordMutex());
    localPath_ = p;
}
void FileBody::setRemotePath(const std::string& p) {
    Lock l(recordMutex());
    remotePath_ = p;
}
void FileBody::setAttachmentDownloadState(DownloadState s) {
    Lock l(recordMutex());
    attachmentState_ = s;
}
void FileBody::setDisplayName(const std::string& n) {
    Lock l(recordMutex());
    displayName_ = n;
}

// Width and height are copied under one lock, so they belong to the same write.
Size VisualBody::size() const {
    Lock l(recordMutex());
    return size_;
}
Size VisualBody::thumbnailSize() const {
    Lock l(recordMutex());
    return thumbnailSize_;
}
std::string VisualBody::thumbnailLocalPath() const {
    Lock l(recordMutex());
    return thumbnailLocalPath_;
}
std::string VisualBody::thumbnailRemotePath() const {
    Lock l(recordMutex());
    return thumbnailRemotePath_;
}
DownloadState VisualBody::thumbnailDownloadState() const {
    Lock l(recordMutex());
    return thumbnailState_;
}
void VisualBody::setSize(Size s) {
    Lock l(recordMutex());
    size_ = s;
}
void VisualBody::setThumbnailSize(Size s) {
    Lock l(recordMutex());
    thumbnailSize_ = s;
}
void VisualBody::setThumbnailLocalPath(const std::string& p) {
    Lock l(recordMutex());
    thumbnailLocalPath_ = p;
}
void VisualBody::setThumbnailRemotePath(const std::string& p) {
    Lock l(recordMutex());
    thumbnailRemotePath_ = p;
}
void VisualBody::setThumbnailDownloadState(DownloadState s) {
    Lock l(recordMutex());
    thumbnailState_ = s;
}

// The size is recorded even when the picture lacks pixels, for example 100 x 100 with fewer than
// 40000 bytes. picture_ then stays unset, and takePicture returns nullopt.
ImageBody::ImageBody(Picture picture, std::string displayName, ImageOptions options) {
    size_ = Size{double(picture.width), double(picture.height)};
    displayName_ = std::move(displayName);
    quality_ = options.compressionQuality;
    if (!picture.empty()) picture_ = std::move(picture);
}

// Never returns null: a file that cannot be read as an image still gives a body with its path, and
// the size stays 0 x 0. The file is read on the calling thread, outside the records lock.
std::shared_ptr<ImageBody> ImageBody::fromFile(const std::string& path, std::string displayName) {
    auto body = std::make_shared<ImageBody>();
    body->localPath_ = path;
    body->displayName_ = std::move(displayName);
    if (auto dims = MediaCodec::imageSize(path)) body->size_ = Size{double(dims->first), double(dims->second)};
    return body;
}

std::optional<Picture> ImageBody::takePicture() {
    Lock l(recordMutex());
    auto p = std::move(picture_);
    // Moving from an optional leaves it engaged. Without the reset, a second call would return a
    // picture with dimensions but no pixels. Under the lock, just one of two racing callers gets
    // the picture.
    picture_.reset();
    return p;
}

double ImageBody::quality() const {
    Lock l(recordMutex());
    return quality_;
}

// Copies the path and name without opening the file, so duration, size and thumbnail keep their
// defaults until the setters are called.
VideoBody::VideoBody(const VideoObject& video) {
    localPath_ = video.localPath;
    displayName_ = video.displayName;
}

int VideoBody::duration() const {
    Lock l(recordMutex());
    return duration_;
}
void VideoBody::setDuration(int seconds) {
    Lock l(recordMutex());
    duration_ = seconds;
}

VoiceBody::VoiceBody(const VoicePtr& voice) {
    // A null voice is accepted and leaves an empty body with duration 0.
    if (voice) {
        localPath_ = voice->localPath;
        displayName_ = voice->displayName;
        duration_ = voice->duration;
    }
}

int VoiceBody::duration() const {
    Lock l(recordMutex());
    return duration_;
}
void VoiceBody::setDuration(int seconds) {
    Lock l(recordMutex());
    duration_ = seconds;
}

// Builds a new object on each call, so later changes to the body do not reach a voice already
// handed out, nor the reverse. It reads the fields directly because localPath() or duration()
// would lock the mutex a second time and deadlock.
VoicePtr VoiceBody::voice() const {
    Lock l(recordMutex());
    return std::make_shared<Voice>(Voice{localPath_, displayName_, duration_});
}

}  // namespace im
