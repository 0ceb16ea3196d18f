// The chat's road: the conversations tab with its badge, the contact list (the
// friend asked first when it is not one yet), a chat with the friend (a text
// sent, the answer received), its emoji and more panels and what the more panel
// opens, back to the conversations with the new summary.
#include <cstdio>
#include <optional>

#include "VyrSDK/MessagingService/UI/contacts/lists/ContactsViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/DXChatBarMoreView.h"
#include "VyrSDK/MessagingService/UI/conversations/DXMessageToolBar.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "VyrSDK/MessagingService/UI/media/CallViewController.h"
#include "VyrSDK/MessagingService/UI/media/LocationViewController.h"
#include "app/launch/ClientWalk.h"
#include "app/launch/ClientWalkSteps.h"
#include "monitor/screens/MonitorIndexController.h"
#include "platform/im/Client.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TabBarItem.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/Window.h"

using walksteps::onTop;
using walksteps::until;

namespace {

// Where the friend's row is in the contact list (its first section holds the list's own rows).
std::optional<kit::IndexPath> friendRow(const ContactsViewController& contacts, const std::string& user) {
    const auto& sections = contacts.dataSource();
    for (size_t s = 0; s < sections.size(); ++s)
        for (size_t r = 0; r < sections[s].size(); ++r)
            if (sections[s][r].username == user) return kit::IndexPath{int(s) + 1, int(r)};
    return std::nullopt;
}

// The chat's more panel up, tapped open when it is not.
bool morePanelUp(kit::TestDriver& driver, ChatViewController& chat) {
    auto more = chat.moreView();
    if (!driver.isVisible(*more) && !driver.tap(*chat.chatToolBar()->moreButton())) return false;
    return until([&] { return driver.isVisible(*more); });
}

// Back in the chat once what covered it has gone (a pop, a dismissal).
bool chatShown(kit::TestDriver& driver, ChatViewController& chat) {
    auto nav = chat.navigationController();
    return driver.topViewController().get() == &chat && chat.isVisible() && !chat.presentedViewController() &&
           !(nav && nav->presentedViewController());
}

// The chat's pictures, own and received.
int picturesIn(const ChatViewController& chat) {
    int n = 0;
    for (const auto& r : chat.dataSource())
        if (!r.isTime() && r.model->type == 2) ++n;
    return n;
}

// The friend has answered the picture sent, so the conversation ends on a known message.
bool pictureAnswered(const ChatViewController& chat) {
    bool sent = false;
    for (const auto& r : chat.dataSource()) {
        if (r.isTime() || !r.model) continue;
        if (r.model->isSender && r.model->type == 2) sent = true;
        else if (sent && !r.model->isSender) return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<ChatViewController> ClientWalk::openChat(AppDelegate& app, const std::string& user) {
    auto monitor = app.monitorController();
    auto nav = monitor ? monitor->navigationController() : nullptr;
    if (!nav) return nullptr;
    auto chat = ChatViewController::initWithChatter(user, false);
    chat->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(chat, true);
    return chat;
}

int ClientWalk::chat() {
    auto tabs = app_->tabBarController();
    auto list = std::dynamic_pointer_cast<ChatListViewController>(app_->chatController());
    if (!tabs || !list) return fail("no conversations tab");

    step("opening the conversations tab");
    if (!driver_.tapTab(1)) return fail("the conversations tab cannot be tapped");
    // It reads the conversations as it appears.
    if (!until([&] { return driver_.topViewController() == list && list->isVisible(); }))
        return fail("the conversation list did not show");
    const auto badge = list->tabBarItem()->badgeValue();
    seen_.chatTabBadge = badge.value_or("");
    step("the tab's badge: " + (badge ? *badge : std::string("none")));
    shot("19-conversations.png", "the conversations tab");

    std::shared_ptr<ContactsViewController> contacts;
    if (int failed = friendInContacts(*list, contacts)) return failed;
    step("opening the chat with \"" + options_.chatWith + "\"");
    const auto row = friendRow(*contacts, options_.chatWith);
    if (!row || !driver_.tapRow(*contacts->tableView(), *row)) return fail("the friend's row cannot be tapped");
    std::shared_ptr<ChatViewController> chat;
    if (!until([&] {
            chat = std::dynamic_pointer_cast<ChatViewController>(driver_.topViewController());
            return chat && chat->isVisible() && !chat->isBusy();
        }))
        return fail("the chat did not open");
    if (int failed = talk(*chat)) return failed;
    shot("21-chat.png", "the chat");
    if (options_.everyScreen) {
        step("opening the emoji panel");
        auto toolBar = chat->chatToolBar();
        if (!driver_.tap(*toolBar->faceButton())) return fail("the emoji button cannot be tapped");
        // The panel is up as soon as its move starts.
        if (!until([&] { return toolBar->faceView() && driver_.isVisible(*toolBar->faceView()); }))
            return fail("the emoji panel did not come up");
        shot("22-chat-emoji.png", "the emoji panel");
        if (int failed = chatMedia(*chat)) return failed;
    }
    return backToConversations(*list);
}

int ClientWalk::friendInContacts(ChatListViewController& list, std::shared_ptr<ContactsViewController>& contacts) {
    step("opening the contact list");
    auto contactsItem = list.navigationItem().rightBarButtonItem();
    if (!contactsItem || !driver_.tapBarButton(*contactsItem)) return fail("the contacts button cannot be tapped");
    contacts = onTop<ContactsViewController>(driver_);
    if (!contacts) return fail("the contact list did not open");
    auto client = app_->messagingClient();
    auto isFriend = [&] {
        for (const auto& c : client->contacts())
            if (c.username == options_.chatWith && c.followState == im::Contact::kFollowBoth) return true;
        return false;
    };
    if (!isFriend()) {
        // Asked as the add-friend screen asks; the scripted friend accepts.
        step("asking \"" + options_.chatWith + "\" to be a friend");
        if (client->sendFriendRequest(options_.chatWith, "") || !until(isFriend, 60))
            return fail("the friend request was not accepted");
    }
    // The list shows who was a friend when it opened: pulled down (once loaded), it asks the
    // server again.
    auto loaded = [&] { return walksteps::contactsLoaded(driver_, *contacts); };
    auto listed = [&] { return friendRow(*contacts, options_.chatWith).has_value(); };
    if (!listed()) {
        if (!until(loaded, 60)) return fail("the contact list stays covered by its wait");
        if (!driver_.drag(*contacts->tableView(), {0, 150})) return fail("the contact list cannot be pulled down");
    }
    if (!until(listed)) return fail("the friend is not in the contact list");
    // The list's wait for the nick names covers it until they are in, as a person sees it.
    if (!until(loaded, 60)) return fail("the contact list stays covered by its wait");
    for (const auto& section : contacts->dataSource())
        for (const auto& c : section) seen_.contacts.push_back(c.username);
    shot("20-contacts.png", "the contact list");
    return 0;
}

int ClientWalk::backToConversations(ChatListViewController& list) {
    step("going back to the conversations");
    for (int i = 0; i < 2 && driver_.topViewController().get() != &list; ++i)
        if (!goBack()) return fail("the back button cannot be tapped");
    // The list reads the conversations again as it comes back on screen.
    if (driver_.topViewController().get() != &list || !list.isVisible()) return fail("the conversation list is not back");
    for (const auto& c : list.dataSource()) {
        if (c->chatter() != options_.chatWith) continue;
        seen_.conversationSummary = ChatListViewController::subTitleMessageByConversation(*c);
        step("its row: \"" + options_.chatWith + "\" " + seen_.conversationSummary);
    }
    shot("28-conversations-after.png", "the conversation list after the chat");
    return 0;
}

int ClientWalk::talk(ChatViewController& chat) {
    const size_t before = chat.dataSource().size();
    // Typed through the window as the keyboard delivers it; Enter is the keyboard's Send key.
    if (!driver_.type(*chat.chatToolBar()->inputTextView(), options_.chatText))
        return fail("the chat's text field did not take the text");
    driver_.window()->keyPress(kit::Window::Key::Return);
    step("sent \"" + options_.chatText + "\"");
    auto answered = [&] {
        const auto& rows = chat.dataSource();
        for (size_t i = before; i < rows.size(); ++i)
            if (rows[i].model && !rows[i].model->isSender) return true;
        return false;
    };
    if (!until(answered, 60)) return fail("no answer came in the chat");
    // The own message's delivered state and the answer's row are in place before the picture.
    until([&] { return !chat.isBusy(); });
    // The keyboard goes down at once: the bar is where it goes as soon as its move starts.
    driver_.window()->endEditing(true);
    chat.chatToolBar()->endEditing(true);
    if (!until([&] { return !chat.chatToolBar()->inputTextView()->isFirstResponder(); }))
        return fail("the keyboard did not go down");
    seen_.chatMessages.clear();
    for (const auto& r : chat.dataSource())
        if (r.model) {
            seen_.chatMessages.push_back(r.model->content);
            std::printf("    %s %s\n", r.model->isSender ? ">" : "<", r.model->content.c_str());
        }
    return 0;
}

int ClientWalk::chatMedia(ChatViewController& chat) {
    step("opening the more panel");
    if (!morePanelUp(driver_, chat)) return fail("the more panel did not come up");
    shot("23-chat-more.png", "the more panel");
    if (int failed = chatLocation(chat)) return failed;
    if (int failed = chatPicture(chat)) return failed;
    return chatCall(chat);
}

int ClientWalk::chatLocation(ChatViewController& chat) {
    // The position: sent when the location manager names one, else only seen.
    step("opening the location page");
    if (!driver_.tap(*chat.moreView()->locationButton())) return fail("the location button cannot be tapped");
    auto page = onTop<LocationViewController>(driver_);
    if (!arrived(page)) return fail("the location page did not open");
    const bool located = until([&] { return page->sendButton()->isEnabled(); });
    shot("24-chat-location.png", "the location page");
    if (located) {
        step("sending the position");
        if (!driver_.tap(*page->sendButton())) return fail("the location's send button cannot be tapped");
        seen_.positionSent = true;
    } else {
        step("no position is known (VYR_LOCATION): going back");
        if (!driver_.tap(*driver_.findByAccessibilityLabel("back"))) return fail("the location page cannot be left");
    }
    if (!until([&] { return chatShown(driver_, chat); })) return fail("the chat is not back after the location page");
    return 0;
}

int ClientWalk::chatPicture(ChatViewController& chat) {
    // A picture from the camera, sent, then opened full screen.
    step("taking a picture with the camera");
    if (!morePanelUp(driver_, chat) || !driver_.tap(*chat.moreView()->takePicButton()))
        return fail("the camera button cannot be tapped");
    const int before = picturesIn(chat);
    std::shared_ptr<kit::ImagePickerController> picker;
    if (!until([&] {
            picker = kit::ImagePickerController::waitingPicker();
            return picker && picker->isVisible() && picker->picturesShown() > 0;
        }))
        return fail("the camera showed no picture");
    picker.reset();
    shot("25-chat-camera.png", "the camera");
    if (!driver_.tapText("拍照")) return fail("the shutter cannot be tapped");
    if (!until([&] { return picturesIn(chat) > before && !chat.isBusy(); }, 60)) return fail("the picture was not sent");
    if (!until([&] { return pictureAnswered(chat); }, 60)) return fail("no answer came to the picture");
    // The camera's dismissal has ended: until then it covers the chat's rows.
    if (!until([&] { return chatShown(driver_, chat); })) return fail("the camera did not close");
    step("opening the picture");
    std::shared_ptr<EMChatBaseBubbleView> bubble;
    const auto& rows = chat.dataSource();
    for (size_t i = rows.size(); i-- > 0 && !bubble;) {
        if (rows[i].isTime() || rows[i].model->type != 2) continue;
        if (!driver_.scrollRowIntoView(*chat.tableView(), {0, int(i)})) break;
        if (auto cell = std::dynamic_pointer_cast<EMChatViewCell>(chat.tableView()->cellForRow({0, int(i)})))
            bubble = cell->bubbleView();
    }
    if (!bubble || !driver_.tap(*bubble)) return fail("the sent picture cannot be tapped");
    auto nav = chat.navigationController();
    // The viewer is presented once the picture is fetched, and shows once its presentation has ended.
    if (!until([&] {
            auto viewer = chat.presentedViewController();
            if (!viewer && nav) viewer = nav->presentedViewController();
            return viewer && viewer->isVisible();
        }))
        return fail("the picture viewer did not open");
    shot("26-chat-picture.png", "the picture viewer");
    if (!driver_.tapText("完成")) return fail("the picture viewer cannot be closed");
    if (!until([&] { return chatShown(driver_, chat); })) return fail("the picture viewer did not close");
    return 0;
}

int ClientWalk::chatCall(ChatViewController& chat) {
    // A call: the call screen shows its states but places none.
    step("calling \"" + options_.chatWith + "\"");
    if (!morePanelUp(driver_, chat) || !driver_.tap(*chat.moreView()->audioCallButton()))
        return fail("the call button cannot be tapped");
    auto call = CallViewController::shareController();
    if (!until([&] { return call->isVisible(); })) return fail("the call screen did not open");
    shot("27-chat-call.png", "the call screen");
    if (!driver_.tap(*call->hangupButton())) return fail("the call cannot be hung up");
    if (!until([&] { return chatShown(driver_, chat); })) return fail("the call screen did not close");
    return 0;
}
