#pragma once
// What the chat screen's more panel sends: a picture from the library or the
// camera, a recorded or chosen video (made an H.264 MP4 off the main thread
// first; a failed export keeps the recording, says so and sends nothing) and
// the device's position from the location page. It is the delegate of the
// screen's one image picker and of the location page it opens; what it sends
// goes out through the messaging library and gets its row on the screen.
//
// While a video is converted the screen shows it ("正在转换视频..."). The
// person may leave meanwhile: the sender outlives the screen until the export
// has ended, then sends the video all the same (or tells of a failure). A video
// goes out only from the account it was chosen under: when that account has
// signed out by the end of the export (another one signed in, or none), nothing
// is sent, the recording stays, the MP4 goes and the person is told.
//
// Made by one chat screen and held by it; it holds the screen weakly. Main
// thread only, but for the export's own thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VyrSDK/MessagingService/UI/conversations/chat/ChatHost.h"
#include "VyrSDK/MessagingService/UI/media/LocationViewController.h"
#include "platform/im/Message.h"
#include "platform/im/MessageBody.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/ImagePickerController.h"

namespace im {
class Client;
}

class ChatMediaSender : public kit::ImagePickerControllerDelegate,
                        public LocationViewDelegate,
                        public std::enable_shared_from_this<ChatMediaSender> {
public:
    ChatMediaSender(std::weak_ptr<ChatHost> screen, std::shared_ptr<im::Client> client, std::string chatter,
                    bool isGroup)
        : screen_(std::move(screen)), client_(std::move(client)), chatter_(std::move(chatter)), isGroup_(isGroup) {}

    // The one picker, made on first use.
    std::shared_ptr<kit::ImagePickerController> imagePicker();
    // The picker on `source` offering `mediaType`; a hint when that source is not there.
    void openPicker(kit::ImagePickerSourceType source, const char* mediaType);
    // The location page in send mode, pushed on the screen's navigation stack.
    void openLocationPage();

    void imagePickerDidFinishPicking(kit::ImagePickerController& picker, const kit::ImagePickerInfo& info) override;
    void imagePickerDidCancel(kit::ImagePickerController& picker) override;
    void sendLocationLatitude(double latitude, double longitude, const std::string& address) override;
    void sendImage(const std::shared_ptr<kit::Image>& image);
    void sendVideo(const im::VideoObject& video);

    // The MP4 of a recorded video, made on a thread of its own at a lower priority: the
    // input's path with the extension "mp4" (".export.mp4" when that is the input itself).
    // `done` runs on the main loop with the MP4's path, or nothing when the export failed
    // (nothing left behind).
    static void convert2Mp4(const std::string& path, std::function<void(const std::optional<std::string>&)> done);
    // Videos picked whose export has not ended yet.
    int videosConverting() const { return videosConverting_; }

    // What makes the MP4 on the export's thread: kit::MovieExport's unless another is set
    // (none puts it back). Taken when an export starts.
    using Exporter = std::function<bool(const std::string& input, const std::string& output, std::string* error)>;
    static void setExporter(Exporter exporter);

    static constexpr const char* kConvertingText = "正在转换视频...";
    static constexpr const char* kConvertFailedText = "视频转换失败";
    static constexpr const char* kSignedOutText = "账号已退出，视频未发送";

private:
    void convertAndSend(const std::string& recording);
    // `account`: the messaging user the video was chosen under.
    void videoConverted(const std::string& recording, const std::string& account,
                        const std::optional<std::string>& mp4);
    // What the messages go out through: the screen's client, else the process-wide one.
    std::shared_ptr<im::Client> sender() const;
    // Where a hint goes: the screen, or once it has gone, the key window's root.
    std::shared_ptr<kit::ViewController> hintHost() const;
    // The row of a message just sent, on the screen while it is there.
    void show(const im::MessagePtr& message);

    std::weak_ptr<ChatHost> screen_;
    std::shared_ptr<im::Client> client_;
    std::string chatter_;
    bool isGroup_;
    std::shared_ptr<kit::ImagePickerController> imagePicker_;
    int videosConverting_ = 0;
};
