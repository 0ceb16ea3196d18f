// The messaging session ending while a screen covers the tabs: a received
// picture open full screen when the same account signs in on another device.
// The alert comes over the picture; once it is answered the picture has closed
// and the log-in form is up, once. The family then signs in again through the
// form, as a person would, and leaves the chat. Last, a video converting when
// the person signs out on the profile tab: not sent, and the form says so.
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatMediaSender.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/DXChatBarMoreView.h"
#include "VyrSDK/MessagingService/UI/conversations/DXMessageToolBar.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "app/base/AppDelegate.h"
#include "app/signin/LoginViewController.h"
#include "app/profile/ProfileViewController.h"
#include "monitor/screens/MonitorIndexController.h"
#include "platform/im/Client.h"
#include "platform/kit/media/CameraDevice.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/DesktopServices.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/TestDriver.h"
#include "tests/support/media/MediaFixtures.h"
#include "tests/support/media/MovieFixture.h"
#include "tools/screens/Scenes.h"

namespace sign_out_scenes {

constexpr const char* kPeer = "signout_peer";
constexpr const char* kElsewhere = "你的账号已在其他地方登录";

void openPicture(screens::SceneContext& c, ChatViewController& chat) {
    for (size_t i = 0; i < chat.dataSource().size(); ++i) {
        const auto& r = chat.dataSource()[i];
        if (r.isTime() || r.model->type != 2) continue;
        c.need(c.driver().scrollRowIntoView(*chat.tableView(), {0, int(i)}), "the picture row cannot be scrolled to");
        auto cell = std::dynamic_pointer_cast<EMChatViewCell>(chat.tableView()->cellForRow({0, int(i)}));
        c.need(cell && c.driver().tap(*cell->bubbleView()), "the picture cannot be tapped");
        return;
    }
    c.need(false, "no picture in the chat");
}

// A video chosen in the chat still converts when the person signs out on the profile tab: it is
// not sent, and the log-in form says so.
void videoAcrossLogOut(screens::SceneContext& c) {
    auto& d = c.driver();
    screens::CameraChoice camera("still:VYR-CHAT");
    kit::ImagePickerController::setCameraAvailable(true);
    kit::ImagePickerController::setRecordingFolder(kit::AppHome::path() + "/recordings-signout");
    auto chooser = std::make_shared<kit::ScriptedFileChooser>();
    kit::ImagePickerController::setFileChooser(chooser);
    const std::string clip = kit::AppHome::path() + "/signout-clip.mp4";
    c.need(im::test::writeTestVideo(clip, 160, 120, 20), "the video clip cannot be written");
    chooser->answer(clip);
    // The export held until the person has signed out.
    kit::test::HeldMovieExport held;
    ChatMediaSender::setExporter(held.exporter());
    auto chat = ChatViewController::initWithChatter(kPeer, false);
    c.push(chat);
    c.need(c.pump([&] { return chat->isViewLoaded() && !chat->isBusy(); }), "the chat never loaded");
    c.settle();
    c.need(d.tap(*chat->chatToolBar()->moreButton()), "the more button cannot be tapped");
    c.settle();
    c.need(d.tap(*chat->moreView()->videoButton()), "the video button cannot be tapped");
    c.settle();
    c.need(c.pump([&] {
        d.pump();
        auto picker = kit::ImagePickerController::waitingPicker();
        return picker && picker->picturesShown() > 0;
    }), "the camera picker never showed a picture");
    c.need(d.tapText("选择视频…"), "the choose button cannot be tapped");
    c.settle();
    c.need(c.pump([&] {
        d.pump();
        return chat->videosConverting() == 1;
    }), "the video never started converting");
    c.settle();
    c.need(!chat->presentedViewController(), "the picker did not close");
    c.back();

    // 注销 at the foot of the profile tab.
    c.need(d.tapTab(3), "cannot tap the profile tab");
    c.settle(1);
    auto profile = c.app().profileController();
    c.need(d.scrollRowIntoView(*profile->theTableView(), {4, 0}), "the log-out row cannot be scrolled to");
    auto logOut = d.findByTag(ProfileViewController::kLogOutButtonTag);
    c.need(logOut && d.tap(*logOut), "the log-out button cannot be tapped");
    c.settle(1);
    auto login = std::dynamic_pointer_cast<LoginViewController>(c.app().monitorController()->presentedViewController());
    c.need(login != nullptr, "the log-in form did not come up");
    held.release();
    c.need(c.pump([&] {
        for (auto& o : d.overlays())
            if (o->labelText() == ChatMediaSender::kSignedOutText) return true;
        return false;
    }), "the video not sent was never told");
    c.settle(0.4);
    c.shot("signout-video-not-sent");
    c.settle(3);

    ChatMediaSender::setExporter(nullptr);
    kit::ImagePickerController::setFileChooser(nullptr);
    kit::ImagePickerController::setRecordingFolder("");
    kit::ImagePickerController::setCameraAvailable(kit::CameraDevice::isOffered());
    screens::signInThroughForm(c);
    c.settle(1);
}

void run(screens::SceneContext& c) {
    auto& d = c.driver();
    auto me = im::Client::shared();
    auto peer = c.peer(kPeer);
    peer->sendMessage(im::Message::create(
        "vyr_demo", {std::make_shared<im::ImageBody>(im::test::makePicture(640, 480), "image.jpg")}));
    c.need(c.pump([&] { return me->conversation(kPeer, false)->loadMessages(5, INT64_MAX).size() == 1; }),
           "the peer's picture never arrived");
    auto chat = ChatViewController::initWithChatter(kPeer, false);
    chat->setHidesBottomBarWhenPushed(true);
    c.push(chat);
    c.need(c.pump([&] {
        for (const auto& r : chat->dataSource())
            if (!r.isTime() && r.model->type == 2 && !r.model->thumbnailPath.empty()) return true;
        return false;
    }), "the picture's thumbnail never arrived");
    c.settle();
    openPicture(c, *chat);
    auto tabs = c.app().tabBarController();
    c.need(c.pump([&] { return tabs->presentedViewController() != nullptr; }), "the picture viewer never opened");
    c.settle();

    // The same account on another device.
    im::Client::Options o = me->options();
    o.home += "-elsewhere";
    auto other = im::Client::create(o);
    other->registerApp(me->appKey(), me->pushCertName());
    bool signedIn = false;
    other->signIn(me->currentUsername(), "im-demo-pw", [&](auto, im::OptError e) { signedIn = !e; });
    auto alert = [&]() -> std::shared_ptr<kit::AlertView> {
        auto alerts = d.alerts();
        return !alerts.empty() && alerts.back()->message() == kElsewhere ? alerts.back() : nullptr;
    };
    c.need(c.pump([&] { return signedIn && alert() != nullptr; }), "no alert that the account is used elsewhere");
    c.settle();
    c.shot("signout-over-viewer-alert");
    c.need(d.tap(*alert(), 0), "the alert's button cannot be tapped");
    auto monitor = c.app().monitorController();
    auto form = [&] { return std::dynamic_pointer_cast<LoginViewController>(monitor->presentedViewController()); };
    c.need(c.pump([&] { return form() != nullptr; }), "the log-in form did not come up over the picture");
    c.settle();
    c.shot("signout-over-viewer-login");

    // Back as the client was: the other device goes, the form signs in again.
    bool out = false;
    other->signOut([&](auto, auto) { out = true; });
    c.pump([&] { return out; }, 5);
    screens::signInThroughForm(c);
    c.settle(1);
    c.back();
    c.settle();

    videoAcrossLogOut(c);
}

// Last: it ends the messaging session and signs in again.
const bool registered = screens::registerSceneFamily(
    {90,
     {{"signout-over-viewer-alert", "Signed in elsewhere over a picture",
       "A received picture full screen when the same account signs in on another device: the alert comes over it.",
       false},
      {"signout-over-viewer-login", "Log-in form after signing out over a picture",
       "The alert answered: the picture has closed and the log-in form is up over the device-tree tab, once.", false},
      {"signout-video-not-sent", "Log-in form after signing out while a video converted",
       "注销 while a chosen video was still being made an MP4: it goes from no other account; the form says it was not sent "
       "(账号已退出，视频未发送) and the recording is kept.", false}},
     run});

}  // namespace sign_out_scenes
