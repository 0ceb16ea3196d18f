#pragma once
// Message bodies of the five kinds and the objects they are made from. Bodies
// are shared records: the library updates paths and download states in place,
// so every read and write goes through the records lock (any thread may read).

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace im {

enum class BodyType { Text = 1, Image = 2, Video = 3, Location = 4, Voice = 5 };

// "text", "image", "video", "location", "voice".
const char* bodyTypeName(BodyType type);

enum class DownloadState { Downloading = 0, Succeeded = 1, Failed = 2, Pending = 3 };

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// An RGBA picture (8 bits per channel, rows of width * 4 bytes).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    bool empty() const { return width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4; }
};

struct ImageOptions {
    double compressionQuality = 0.6;  // JPEG quality 0..1
};

// A recorded voice: what the recorder hands out and the player takes.
struct Voice {
    std::string localPath;
    std::string displayName;
    int duration = 0;  // whole seconds
};
using VoicePtr = std::shared_ptr<Voice>;

// A video file to send.
struct VideoObject {
    std::string localPath;
    std::string displayName;
};

class MessageBody {
public:
    virtual ~MessageBody() = default;
    virtual BodyType type() const = 0;
};
using BodyPtr = std::shared_ptr<MessageBody>;

class TextBody final : public MessageBody {
public:
    explicit TextBody(std::string text) : text_(std::move(text)) {}
    BodyType type() const override { return BodyType::Text; }
    std::string text() const;

private:
    std::string text_;
};

// Fields shared by bodies with a file on the server.
class FileBody : public MessageBody {
public:
    std::string displayName() const;
    std::string localPath() const;
    std::string remotePath() const;
    DownloadState attachmentDownloadState() const;

    // Library side.
    void setLocalPath(const std::string& p);
    void setRemotePath(const std::string& p);
    void setAttachmentDownloadState(DownloadState s);
    void setDisplayName(const std::string& n);

protected:
    std::string displayName_;
    std::string localPath_;
    std::string remotePath_;
    DownloadState attachmentState_ = DownloadState::Succeeded;
};

// Image and video bodies also carry a thumbnail picture.
class VisualBody : public FileBody {
public:
    Size size() const;
    Size thumbnailSize() const;
    std::string thumbnailLocalPath() const;
    std::string thumbnailRemotePath() const;
    DownloadState thumbnailDownloadState() const;

    void setSize(Size s);
    void setThumbnailSize(Size s);
    void setThumbnailLocalPath(const std::string& p);
    void setThumbnailRemotePath(const std::string& p);
    void setThumbnailDownloadState(DownloadState s);

protected:
    Size size_;
    Size thumbnailSize_;
    std::string thumbnailLocalPath_;
    std::string thumbnailRemotePath_;
    DownloadState thumbnailState_ = DownloadState::Succeeded;
};

class ImageBody final : public VisualBody {
public:
    // A picture to send, encoded as JPEG with the options' quality when sent.
    ImageBody(Picture picture, std::string displayName, ImageOptions options = {});
    // An image file (JPEG or PNG) to send.
    static std::shared_ptr<ImageBody> fromFile(const std::string& path, std::string displayName);
    ImageBody() = default;
    BodyType type() const override { return BodyType::Image; }

    // Library side: the picture waiting to be encoded, taken once.
    std::optional<Picture> takePicture();
    double quality() const;

private:
    std::optional<Picture> picture_;
    double quality_ = 0.6;
};

class VideoBody final : public VisualBody {
public:
    explicit VideoBody(const VideoObject& video);
    VideoBody() = default;
    BodyType type() const override { return BodyType::Video; }
    int duration() const;
    void setDuration(int seconds);

private:
    int duration_ = 0;
};

class LocationBody final : public MessageBody {
public:
    LocationBody(double latitude, double longitude, std::string address)
        : latitude_(latitude), longitude_(longitude), address_(std::move(address)) {}
    BodyType type() const override { return BodyType::Location; }
    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }
    const std::string& address() const { return address_; }

private:
    double latitude_;
    double longitude_;
    std::string address_;
};

class VoiceBody final : public FileBody {
public:
    explicit VoiceBody(const VoicePtr& voice);
    VoiceBody() = default;
    BodyType type() const override { return BodyType::Voice; }
    int duration() const;
    void setDuration(int seconds);
    // The voice object the player takes (path and duration as held now).
    VoicePtr voice() const;

private:
    int duration_ = 0;
};

}  // namespace im
