// The messaging session ending while a screen covers the tabs: a received
// picture open full screen when the same account signs in on another device.
// The alert comes over the picture; once it is answered the picture has closed
// and the log-in form is up, once. The family then signs in again through the
// form, as a person would, and leaves the chat.
#include "VyrSDK/MessagingService/UI/conversations/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "app/AppDelegate.h"
#include "app/LoginViewController.h"
#include "monitor/MonitorIndexController.h"
#include "platform/im/Client.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/TestDriver.h"
#include "tests/support/MediaFixtures.h"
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
}

// Last: it ends the messaging session and signs in again.
const bool registered = screens::registerSceneFamily(
    {90,
     {{"signout-over-viewer-alert", "Signed in elsewhere over a picture",
       "A received picture full screen when the same account signs in on another device: the alert comes over it.",
       false},
      {"signout-over-viewer-login", "Log-in form after signing out over a picture",
       "The alert answered: the picture has closed and the log-in form is up over the device-tree tab, once.", false}},
     run});

}  // namespace sign_out_scenes
