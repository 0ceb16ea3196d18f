// The chat screen with a messaging user of the simulator: a conversation, then
// the input bar in each of its states (typing, emoji panel, more panel, voice).
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "platform/im/Client.h"
#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "tools/screens/Scenes.h"

namespace chat_screen_scenes {

// Plays a short conversation with a simulated user and then walks the input bar through its states
// on one chat screen. Two messages arrive before the chat is pushed, one is typed and sent from
// the bar, and the reply is sent only once that one has gone through, which fixes the order of the
// rows. Each later state starts from the one before it, keyboard to emoji to more to voice, so
// moving a tap changes the shots after it.
void run(screens::SceneContext& c) {
    auto& d = c.driver();
    auto friendClient = c.peer("lily");
    auto send = [&](const std::string& text) {
        auto m = im::Message::create("vyr_demo", {std::make_shared<im::TextBody>(text)});
        friendClient->sendMessage(m);
    };
    auto chat = ChatViewController::initWithChatter("lily", false);
    chat->setHidesBottomBarWhenPushed(true);
    send("早上好！仓库三号通道的摄像头修好了[:D]");
    send("今天的巡检报告已经发到平台上了，请查收。");
    c.pump([&] { return im::Client::shared()->conversation("lily", false)->loadMessages(5, INT64_MAX).size() == 2; });
    c.push(chat);
    // Three rows are the two messages and at least one time row, so the wait does not end on a
    // half-loaded list.
    c.pump([&] { return !chat->isBusy() && chat->dataSource().size() >= 3; });
    c.settle();

    auto bar = chat->chatToolBar();
    c.need(d.type(*bar->inputTextView(), "收到，谢谢 😊"), "the chat's text field took no text");
    // Return sends the typed text; the wait below then looks for it as the last row with status 2.
    d.window()->keyPress(kit::Window::Key::Return);
    c.pump([&] {
        const auto& rows = chat->dataSource();
        return !chat->isBusy() && !rows.empty() && rows.back().model && rows.back().model->status == 2;
    });
    send("好的[;)]");
    c.pump([&] {
        const auto& rows = chat->dataSource();
        // The last row turning from an own message to a received one is the sign that the reply
        // has been listed.
        return !chat->isBusy() && !rows.empty() && rows.back().model && !rows.back().model->isSender;
    });
    // Sending left the field in editing, so the keyboard is put away to show the conversation with
    // the bar at rest.
    bar->endEditing(true);
    c.settle(kit::Keyboard::animationDuration() + 0.3);
    c.shot("chat-conversation");

    c.need(d.tap(*bar->inputTextView()), "the text field cannot be tapped");
    // Long enough to need more than one line, which is what makes the field grow for the shot.
    c.need(d.type(*bar->inputTextView(), "今晚八点开会，请大家准时参加，会议室在三楼东侧"), "typing failed");
    c.settle(kit::Keyboard::animationDuration() + 0.3);
    c.shot("chat-typing");

    // Tapped while the keyboard is still up, so the shot shows the panel taking its place.
    c.need(d.tap(*bar->faceButton()), "the emoji button cannot be tapped");
    c.settle(kit::Keyboard::animationDuration() + 0.3);
    c.shot("chat-emoji");

    c.need(d.tap(*bar->moreButton()), "the more button cannot be tapped");
    c.settle(kit::Keyboard::animationDuration() + 0.3);
    c.shot("chat-more");

    c.need(d.tap(*bar->styleChangeButton()), "the voice button cannot be tapped");
    c.settle(kit::Keyboard::animationDuration() + 0.3);
    c.shot("chat-voice");

    // Back to the keyboard, put away, and back to the tree.
    d.tap(*bar->styleChangeButton());
    // The switch back to text may bring the keyboard up again; it is dismissed and given time to
    // slide out before the chat is left.
    bar->endEditing(true);
    c.settle(kit::Keyboard::animationDuration() + 0.3);
    c.back();
    c.settle();
}

// Each id here has its shot() in run(), in the same order.
const bool registered = screens::registerSceneFamily(
    {60,
     {{"chat-conversation", "Chat: a conversation", "Time row, own and received text messages with emoji, the input bar",
       false},
      {"chat-typing", "Chat: typing", "The keyboard up, the field grown a line at a time, the messages above it", false},
      {"chat-emoji", "Chat: emoji panel", "The emoji panel under the row in place of the keyboard", false},
      {"chat-more", "Chat: more panel", "Photo, location, camera, video and, one to one, the call button", false},
      {"chat-voice", "Chat: voice mode", "The hold-to-talk button in place of the field; the typed text is gone", false}},
     run});

}  // namespace chat_screen_scenes
