// The chat screen's more panel at work, with a messaging user of the
// simulator: the camera picker for a picture (the test camera, standing still),
// the same picker recording a video, the chat while a chosen video is made an
// H.264 MP4, the chat after the picture and that video went out, and a chosen
// file that is no video: the hint, and nothing sent.
#include <filesystem>
#include <fstream>

#include "VyrSDK/MessagingService/UI/conversations/chat/ChatMediaSender.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "platform/im/Client.h"
#include "platform/kit/media/CameraDevice.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/DesktopServices.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/TestDriver.h"
#include "tests/support/media/MediaFixtures.h"
#include "tests/support/media/MovieFixture.h"
#include "tools/screens/Scenes.h"

namespace chat_more_scenes {

constexpr const char* kPeer = "more_peer";

int rowsOfType(const ChatViewController& chat, int type) {
    int n = 0;
    for (const auto& r : chat.dataSource())
        if (!r.isTime() && r.model->type == type) ++n;
    return n;
}

void run(screens::SceneContext& c) {
    auto& d = c.driver();
    screens::CameraChoice camera("still:VYR-CHAT");
    kit::ImagePickerController::setCameraAvailable(true);
    const std::string folder = kit::AppHome::path() + "/recordings";
    kit::ImagePickerController::setRecordingFolder(folder);
    auto chooser = std::make_shared<kit::ScriptedFileChooser>();
    kit::ImagePickerController::setFileChooser(chooser);
    auto peer = c.peer(kPeer);
    auto chat = ChatViewController::initWithChatter(kPeer, false);
    chat->setHidesBottomBarWhenPushed(true);
    c.push(chat);
    c.need(c.pump([&] { return chat->isViewLoaded() && !chat->isBusy(); }), "the chat never loaded");
    c.settle();

    auto openPicker = [&](std::shared_ptr<kit::Button> (DXChatBarMoreView::*button)() const) {
        if (!d.isVisible(*chat->moreView())) {
            c.need(d.tap(*chat->chatToolBar()->moreButton()), "the more button cannot be tapped");
            c.settle();
        }
        c.need(d.tap(*((*chat->moreView()).*button)()), "a more-panel button cannot be tapped");
        c.settle();
        std::shared_ptr<kit::ImagePickerController> picker;
        c.need(c.pump([&] {
            d.pump();
            picker = kit::ImagePickerController::waitingPicker();
            return picker && picker->picturesShown() > 0;
        }), "the camera picker never showed a picture");
        c.settle();
        return picker;
    };

    // A picture from the camera.
    openPicker(&DXChatBarMoreView::takePicButton);
    c.shot("chat-camera-picture");
    c.need(d.tapText("拍照"), "the shutter cannot be tapped");
    c.need(c.pump([&] { return rowsOfType(*chat, 2) == 1; }), "the picture was never sent");
    c.settle();

    // A video recorded with it.
    auto picker = openPicker(&DXChatBarMoreView::videoButton);
    c.need(d.tapText("录像"), "the record button cannot be tapped");
    const int shown = picker->picturesShown();
    c.need(c.pump([&] {
        d.pump();
        return picker->picturesShown() >= shown + 5;
    }), "the camera stopped while recording");
    c.shot("chat-camera-recording");
    // A recording's length follows the real clock, and so would its encoding: the picture
    // sent is a chosen video of fixed content instead, through the same export.
    c.need(d.tapText("取消"), "the picker cannot be cancelled");
    c.settle();
    const std::string clip = kit::AppHome::path() + "/clip.mp4";
    c.need(im::test::writeTestVideo(clip, 160, 120, 20), "the video clip cannot be written");
    chooser->answer(clip);
    // The export held until the converting chat is drawn.
    kit::test::HeldMovieExport held;
    ChatMediaSender::setExporter(held.exporter());
    openPicker(&DXChatBarMoreView::videoButton);
    c.need(d.tapText("选择视频…"), "the choose button cannot be tapped");
    c.settle();
    c.need(c.pump([&] {
        d.pump();
        for (auto& o : d.overlays())
            if (o->labelText() == ChatMediaSender::kConvertingText && o->isShowing()) return true;
        return false;
    }), "the converting video was never shown");
    c.settle();
    c.shot("chat-video-converting");
    held.release();
    ChatMediaSender::setExporter(nullptr);
    c.need(c.pump([&] { return rowsOfType(*chat, 3) == 1 && chat->videosConverting() == 0 && !chat->isBusy(); }),
           "the video was never sent");
    c.settle(1);
    c.need(c.pump([&] { return chat->dataSource().back().model && chat->dataSource().back().model->status == 2; }),
           "the video was never delivered");
    c.settle();
    c.shot("chat-media-sent");

    // A chosen file that is no video.
    const std::string broken = kit::AppHome::path() + "/broken.mov";
    std::ofstream(broken, std::ios::binary) << std::string(4096, 'x');
    chooser->answer(broken);
    openPicker(&DXChatBarMoreView::videoButton);
    c.need(d.tapText("选择视频…"), "the choose button cannot be tapped");
    c.need(c.pump([&] {
        for (auto& o : d.overlays())
            if (o->labelText() == "视频转换失败") return true;
        return false;
    }), "the failed export was never told");
    c.settle(0.4);
    c.shot("chat-video-failed");
    c.settle(3);

    kit::ImagePickerController::setFileChooser(nullptr);
    kit::ImagePickerController::setRecordingFolder("");
    kit::ImagePickerController::setCameraAvailable(kit::CameraDevice::isOffered());
    c.back();
    c.settle();
}

const bool registered = screens::registerSceneFamily(
    {63,
     {{"chat-camera-picture", "Camera picker: picture",
       "The more panel's camera: the camera's picture (here the test camera) and the shutter 拍照", false},
      {"chat-camera-recording", "Camera picker: recording",
       "The video button's camera recording; 停止 ends it and the recording goes out as an H.264 MP4; 选择视频… takes a file instead", false},
      {"chat-video-converting", "Chat: video converting",
       "A chosen video being made an H.264 MP4: 正在转换视频... over the chat; going back leaves it to finish and go out", false},
      {"chat-media-sent", "Chat: picture and video sent",
       "The camera's picture and a chosen video (made an H.264 MP4) delivered, each with its picture", false},
      {"chat-video-failed", "Chat: video export failed",
       "A chosen file that is no video: the hint, no message; the file is kept", false}},
     run});

}  // namespace chat_more_scenes
