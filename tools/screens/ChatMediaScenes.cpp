// The pages the chat screen opens for its media, with a messaging user of the
// simulator: the location page on a received position and on the device's own
// (locating, then named and sent), a received picture full screen, and the
// call screen in its states.
#include "VyrSDK/MessagingService/UI/conversations/ChatSendHelper.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "VyrSDK/MessagingService/UI/media/CallViewController.h"
#include "VyrSDK/MessagingService/UI/media/LocationViewController.h"
#include "VyrSDK/MessagingService/UI/media/MessageReadManager.h"
#include "platform/im/Client.h"
#include "platform/kit/location/LocationManager.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "tests/support/media/MediaFixtures.h"
#include "tools/screens/Scenes.h"

namespace chat_media_scenes {

// Takes the chat with one simulated peer through its media pages, stopping for a shot at each
// state worth showing. The peer's two messages are in the conversation before the chat is pushed;
// later their bubbles are looked up by message type and tapped to open the pages. One chat and one
// navigation controller serve all stages, so each stage must leave its page before the next one
// taps the chat. The position given to the location manager outlives the page that uses it and is
// cleared after the send.
constexpr const char* kPeer = "media_peer";

// What the chat screen does with the page's answer: a location message to the peer.
class SendToPeer : public LocationViewDelegate {
public:
    // The chatter is fixed to kPeer, so the page's answer lands in the same conversation that
    // run() then searches from the peer's side.
    void sendLocationLatitude(double latitude, double longitude, const std::string& address) override {
        ChatSendHelper::sendLocationLatitude(latitude, longitude, address, kPeer, false, false);
    }
};

// Takes the first row of the wanted type, counting up from row 0. The row is scrolled into view
// before its cell is fetched, because the caller taps the bubble and a tap needs it on screen.
std::shared_ptr<EMChatBaseBubbleView> bubbleOfType(screens::SceneContext& c, ChatViewController& chat, int type) {
    for (size_t i = 0; i < chat.dataSource().size(); ++i) {
        const auto& r = chat.dataSource()[i];
        // The time test has to stay first: the short circuit keeps r.model from being read on a
        // time row.
        if (r.isTime() || r.model->type != type) continue;
        c.need(c.driver().scrollRowIntoView(*chat.tableView(), {0, int(i)}), "a media row cannot be scrolled to");
        auto cell = std::dynamic_pointer_cast<EMChatViewCell>(chat.tableView()->cellForRow({0, int(i)}));
        c.need(cell != nullptr, "a media row has no cell");
        return cell->bubbleView();
    }
    // Callers dereference the result at once, so they count on need() not returning from a false
    // condition; the null return only completes the function.
    c.need(false, "no message of the kind wanted");
    return nullptr;
}

// Each tap is followed by a wait or a settle before the next shot, so no picture is taken halfway
// through a transition except the locating one, which is meant to be early.
void run(screens::SceneContext& c) {
    auto& d = c.driver();
    auto peer = c.peer(kPeer);
    auto me = im::Client::shared();
    // Sent ahead of the chat's creation, so that both rows are there to load when it opens.
    peer->sendMessage(im::Message::create("vyr_demo", {std::make_shared<im::LocationBody>(39.9087, 116.3975,
                                                                                         "北京市东城区东长安街")}));
    peer->sendMessage(im::Message::create(
        "vyr_demo", {std::make_shared<im::ImageBody>(im::test::makePicture(640, 480), "image.jpg")}));
    auto chat = ChatViewController::initWithChatter(kPeer, false);
    chat->setHidesBottomBarWhenPushed(true);
    // The limit of 5 leaves room above the two messages sent, so a stray third one would make the
    // count 3 and fail the wait instead of passing unseen.
    c.need(c.pump([&] { return me->conversation(kPeer, false)->loadMessages(5, INT64_MAX).size() == 2; }),
           "the peer's messages never arrived");
    c.push(chat);
    c.need(c.pump([&] {
        int thumbs = 0;
        for (const auto& r : chat->dataSource())
            if (!r.isTime() && r.model->type == 2 && !r.model->thumbnailPath.empty()) ++thumbs;
        // An idle chat is not enough: the picture's row can be listed while its thumbnail path is
        // still empty, and the shots would then differ from run to run.
        return !chat->isBusy() && thumbs == 1;
    }), "the picture's thumbnail never arrived");
    c.settle();
    auto nav = chat->navigationController();

    // A received position.
    c.need(d.tap(*bubbleOfType(c, *chat, 4)), "the location bubble cannot be tapped");
    c.settle();
    // The tap only proves that the bubble was hit; the cast proves that the page now on top is the
    // location page.
    c.need(std::dynamic_pointer_cast<LocationViewController>(nav->topViewController()) != nullptr,
           "the location page did not open");
    c.shot("chat-location-show");
    c.need(d.tap(*d.findByAccessibilityLabel("back")), "the location page has no back button");
    c.settle();

    // The device's own position: locating, then named; sent to the peer.
    kit::LocationManager::setPosition(kit::LocationFix{30.2741, 120.1551});
    // Held in a local until run() ends, so the delegate is alive when the page answers, however
    // the page itself refers to it.
    auto sender = std::make_shared<SendToPeer>();
    auto page = std::make_shared<LocationViewController>();
    page->setDelegate(sender);
    nav->pushViewController(page, true);
    // No settle() comes between the push and this shot: waiting could let the position be named,
    // and the locating state would be gone.
    c.shot("chat-location-locating");
    c.need(c.pump([&] { return page->sendButton()->isEnabled(); }), "the position was never named");
    c.settle();
    c.shot("chat-location-send");
    // Taken before the tap so that the wait can tell a new message from the old ones. The limit of
    // 20 must stay above the conversation's length: with 20 already there, the size could never
    // exceed it.
    const auto before = peer->conversation("vyr_demo", false)->loadMessages(20, INT64_MAX).size();
    c.need(d.tap(*page->sendButton()), "the send button cannot be tapped");
    c.need(c.pump([&] {
        auto all = peer->conversation("vyr_demo", false)->loadMessages(20, INT64_MAX);
        if (all.size() <= before) return false;
        // Wherever the clocks put it among the others.
        for (const auto& m : all) {
            // The cast gives null for a picture, so other kinds are passed over. The latitude
            // tells the sent position, 30.2741, from the peer's own 39.9087, and the address must
            // equal the one the page named.
            auto body = std::dynamic_pointer_cast<im::LocationBody>(m->firstBody());
            if (body && body->latitude() == 30.2741 && body->address() == *page->addressString()) return true;
        }
        return false;
    }), "the sent location never reached the peer");
    // The position is set on the class, not on the page, so it would stay in force for whatever
    // runs next.
    kit::LocationManager::setPosition(std::nullopt);
    // Released only now, because the wait above still reads the page's address.
    page.reset();
    c.settle();

    // The picture, full screen.
    c.need(d.tap(*bubbleOfType(c, *chat, 2)), "the picture cannot be tapped");
    // The viewer may be presented by the chat or by its navigation controller, so either one
    // counts as open.
    c.need(c.pump([&] { return chat->presentedViewController() || nav->presentedViewController(); }),
           "the picture viewer never opened");
    c.settle();
    c.shot("chat-image-viewer");
    c.need(d.tapText("完成"), "the viewer has no 完成 button");
    c.settle();

    // The call screen: calling out, then a call coming in and answered.
    auto call = CallViewController::shareController();
    // The call is set up before the controller is presented, so the page comes up already in its
    // calling state.
    call->setupCallOutWithChatter(kPeer);
    chat->presentViewController(call, true);
    c.settle();
    c.shot("chat-call-out");
    // Mute is switched on just before hanging up so that the next call can show it carried over.
    c.need(d.tap(*call->silenceButton()), "mute cannot be tapped");
    c.need(d.tap(*call->hangupButton()), "hang-up cannot be tapped");
    c.settle();
    // The same shared controller is used again, which is why the hang-up is left to settle first:
    // it must be off the screen before it is presented a second time.
    call->setupCallInWithChatter(kPeer);
    chat->presentViewController(call, true);
    c.settle();
    c.shot("chat-call-incoming");
    c.need(d.tap(*call->answerButton()), "answer cannot be tapped");
    c.settle();
    c.shot("chat-call-talking");
    // Mute off again, as the screen was found.
    c.need(d.tap(*call->silenceButton()), "mute cannot be tapped");
    c.need(d.tap(*call->hangupButton()), "hang-up cannot be tapped");
    c.settle();

    c.back();
    c.settle();
}

// The initialiser registers the family during static initialisation, with no call from elsewhere.
// The ids must match the strings run() passes to shot(), and they stand in the order the shots are
// taken.
const bool registered = screens::registerSceneFamily(
    {62,
     {{"chat-location-show", "Location page: a received position", "The map on the message's position with its pin",
       false},
      {"chat-location-locating", "Location page: locating", "Send mode before a position is named: the overlay, 发送 off",
       false},
      {"chat-location-send", "Location page: ready to send", "The device's position named and pinned, 发送 on", false},
      {"chat-image-viewer", "Picture viewer", "A received picture full screen after its download, 完成 to close", false},
      {"chat-call-out", "Call screen: calling out", "Status, name, head, mute and speaker, hang-up", false},
      {"chat-call-incoming", "Call screen: incoming", "Hang-up on the left, answer on the right, no toggles", false},
      {"chat-call-talking", "Call screen: talking", "After answering: hang-up across, the toggles back (mute kept on from the call before)", false}},
     run});

}  // namespace chat_media_scenes
