#include "VyrSDK/MessagingService/UI/conversations/chat/ChatMediaSender.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "VyrSDK/MessagingService/UI/conversations/ChatSendHelper.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/media/MovieFile.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/ViewController.h"
#include "platform/kit/ui/Window.h"

namespace {

ChatMediaSender::Exporter& exporter() {
    static ChatMediaSender::Exporter current;
    return current;
}

bool movieExport(const std::string& input, const std::string& output, std::string* error) {
    return kit::MovieExport::exportToMp4(input, output, error);
}

}  // namespace

void ChatMediaSender::setExporter(Exporter e) { exporter() = std::move(e); }

std::shared_ptr<kit::ImagePickerController> ChatMediaSender::imagePicker() {
    if (!imagePicker_) {
        imagePicker_ = std::make_shared<kit::ImagePickerController>();
        imagePicker_->setDelegate(weak_from_this());
    }
    return imagePicker_;
}

void ChatMediaSender::openPicker(kit::ImagePickerSourceType source, const char* mediaType) {
    auto screen = screen_.lock();
    if (!screen) return;
    screen->keyBoardHidden();
    auto picker = imagePicker();
    if (!picker->setSourceType(source)) {
        // No camera here: say so rather than show a picker that cannot answer.
        UIViewControllerHUD::showHint(screen->chatScreen(), "没有可用的相机");
        return;
    }
    picker->setMediaTypes({mediaType});
    screen->chatScreen().presentViewController(picker, true);
}

void ChatMediaSender::openLocationPage() {
    auto screen = screen_.lock();
    if (!screen) return;
    screen->keyBoardHidden();
    auto page = std::make_shared<LocationViewController>();
    page->setDelegate(weak_from_this());
    if (auto nav = screen->chatScreen().navigationController()) nav->pushViewController(page, true);
}

void ChatMediaSender::imagePickerDidCancel(kit::ImagePickerController& picker) { picker.dismissViewController(true); }

void ChatMediaSender::imagePickerDidFinishPicking(kit::ImagePickerController& picker,
                                                  const kit::ImagePickerInfo& info) {
    auto text = [&info](const char* key) {
        auto it = info.find(key);
        auto p = it == info.end() ? nullptr : std::any_cast<std::string>(&it->second);
        return p ? *p : std::string();
    };
    picker.dismissViewController(true);
    if (text(kit::kImagePickerMediaType) == kit::kMediaTypeMovie) {
        const std::string recording = text(kit::kImagePickerMediaURL);
        if (!recording.empty()) convertAndSend(recording);
        return;
    }
    auto it = info.find(kit::kImagePickerOriginalImage);
    auto image = it == info.end() ? nullptr : std::any_cast<std::shared_ptr<kit::Image>>(&it->second);
    if (image && *image) sendImage(*image);
}

void ChatMediaSender::convert2Mp4(const std::string& path,
                                  std::function<void(const std::optional<std::string>&)> done) {
    std::filesystem::path output(path);
    output.replace_extension("mp4");
    if (output == std::filesystem::path(path)) output.replace_extension(".export.mp4");
    // A thread of its own, below the main thread's priority (the encoder's threads inherit
    // it), so the interface keeps its share of the processor while the export takes the rest.
    // `done` is handed on to the main loop, not copied: it may hold the last reference to the
    // sender (and so to the picker's screen), which must not end on this thread.
    std::thread([input = path, output = output.string(), done = std::move(done),
                 exportToMp4 = exporter() ? exporter() : ChatMediaSender::Exporter(movieExport)]() mutable {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        std::string error;
        const bool ok = exportToMp4(input, output, &error);
        if (ok)
            std::printf("completed.\n");
        else
            std::printf("failed, error:%s.\n", error.c_str());
        kit::RunLoop::main().post([done = std::move(done), ok, output] {
            done(ok ? std::optional<std::string>(output) : std::nullopt);
        });
    }).detach();
}

void ChatMediaSender::convertAndSend(const std::string& recording) {
    if (videosConverting_++ == 0)
        if (auto host = screen_.lock()) {
            kit::ViewController& screen = host->chatScreen();
            UIViewControllerHUD::showHudInView(screen, *screen.view(), kConvertingText);
        }
    // The answer keeps the sender, not the screen: the video goes out even when the person has left.
    auto self = shared_from_this();
    auto client = sender();
    const std::string account = client ? client->currentUsername() : std::string();
    convert2Mp4(recording, [self, recording, account](const std::optional<std::string>& mp4) {
        self->videoConverted(recording, account, mp4);
    });
}

std::shared_ptr<im::Client> ChatMediaSender::sender() const { return client_ ? client_ : im::Client::shared(); }

void ChatMediaSender::videoConverted(const std::string& recording, const std::string& account,
                                     const std::optional<std::string>& mp4) {
    auto screen = screen_.lock();
    if (--videosConverting_ == 0 && screen)
        if (auto hud = UIViewControllerHUD::HUD(screen->chatScreen()); hud && hud->labelText() == kConvertingText)
            hud->hide(false);
    auto client = sender();
    if (account.empty() || !client || client->currentUsername() != account) {
        // Chosen under an account that has signed out since: not sent from whoever is signed in
        // now. The recording stays; the MP4, which nothing would send, goes. The conversation is
        // that account's, out of reach here.
        std::error_code ec;
        if (mp4) std::filesystem::remove(*mp4, ec);
        if (auto host = hintHost()) UIViewControllerHUD::showHint(*host, kSignedOutText);
        return;
    }
    if (!mp4) {
        // The recording stays where it is; nothing goes out.
        if (auto host = hintHost()) UIViewControllerHUD::showHint(*host, kConvertFailedText);
        // The screen kept an empty conversation for this video when the person left: it goes now.
        if (!screen && client_ && videosConverting_ == 0) {
            auto conversation = client_->conversation(chatter_, isGroup_);
            if (conversation && !conversation->latestMessage()) client_->removeConversation(chatter_, isGroup_, true);
        }
        return;
    }
    std::error_code ec;
    if (std::filesystem::exists(recording, ec) && !std::filesystem::remove(recording, ec))
        std::printf("failed to remove file, error:%s.\n", ec.message().c_str());
    sendVideo(im::VideoObject{*mp4, "video.mp4"});
}

void ChatMediaSender::sendImage(const std::shared_ptr<kit::Image>& image) {
    show(ChatSendHelper::sendImageMessageWithImage(image, chatter_, isGroup_, false, client_));
}

void ChatMediaSender::sendVideo(const im::VideoObject& video) {
    show(ChatSendHelper::sendVideo(video, chatter_, isGroup_, false, client_));
}

void ChatMediaSender::sendLocationLatitude(double latitude, double longitude, const std::string& address) {
    show(ChatSendHelper::sendLocationLatitude(latitude, longitude, address, chatter_, isGroup_, false, client_));
}

std::shared_ptr<kit::ViewController> ChatMediaSender::hintHost() const {
    if (auto screen = screen_.lock()) return screen->chatScreen().sharedController();
    auto window = kit::Application::shared().keyWindow();
    return window ? window->rootViewController() : nullptr;
}

void ChatMediaSender::show(const im::MessagePtr& message) {
    if (!message) return;
    if (auto screen = screen_.lock()) screen->addChatDataToMessage(message);
}
