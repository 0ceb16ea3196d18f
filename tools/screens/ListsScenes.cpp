// The conversation list and the contact list it opens. Other users (peers of
// the gallery's messaging server) send the demo user a message of each kind
// and become friends; the conversation list is reached by its tab and
// everything else by taps and typing. What the family made it removes again:
// the friends, the conversations, the group, the requests.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/MessagingService.h"
#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/lists/ContactsViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListViewController.h"
#include "app/base/AppDelegate.h"
#include "platform/im/Client.h"
#include "platform/im/MediaCodec.h"
#include "platform/im/MessageBody.h"
#include "platform/kit/ui/ActionSheet.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TabBarItem.h"
#include "platform/kit/ui/TestDriver.h"
#include "sim/platform/PlatformServer.h"
#include "tests/support/media/MediaFixtures.h"
#include "tools/screens/Scenes.h"

namespace lists_scenes {

using screens::SceneContext;

// A person without a nick has an empty string, not a null pointer: run reads the first character
// of nick to decide whether to make a profile.
struct Person {
    const char* user;
    const char* nick;
};
// Their nick names live on the platform; "8_ball" has none.
const Person kPeople[] = {{"li_na", "李娜"},    {"zhang_wei", "张伟"}, {"amy_wang", "Amy"},
                          {"chen_xi", "陈曦"}, {"tom_liu", "刘涛"},   {"8_ball", ""}};

// Shortens the message lists in run, where bodies are passed in braces.
im::BodyPtr text(const std::string& t) { return std::make_shared<im::TextBody>(t); }

// Sends and waits until the demo user holds the message.
void send(SceneContext& c, const std::shared_ptr<im::Client>& from, const std::string& to, std::vector<im::BodyPtr> bodies) {
    auto client = im::Client::shared();
    // The conversation is looked up on the receiving side under the sender's name, so the
    // parameter "to" has to be the signed-in user for the second wait to end.
    auto conversation = client->conversation(from->currentUsername(), false);
    // Read before sending. Taken afterwards, it could already include the new message, and the
    // wait for a higher count would run out.
    const int before = conversation->unreadMessagesCount();
    auto m = from->sendMessage(im::Message::create(to, std::move(bodies)));
    // This is the sender's view only. The receiving client may still be behind, hence the second
    // wait.
    c.need(c.pump([&] { return m->deliveryState() == im::DeliveryState::Delivered; }, 20), "a message was not sent");
    c.need(c.pump([&] { return conversation->unreadMessagesCount() > before; }, 20), "a message did not arrive");
}

// The peer asks and the signed-in user accepts, so this needs no scripted answers. It returns only
// when the friendship shows in the user's own contacts.
void befriend(SceneContext& c, const std::shared_ptr<im::Client>& other, const std::string& me) {
    auto client = im::Client::shared();
    const std::string name = other->currentUsername();
    c.need(!other->sendFriendRequest(me, "你好"), "no friend request from " + name);
    auto requests = ApplyViewController::shareController();
    // The request is looked for in the shared request controller, the list the contact screen's
    // requests come from. Accepting waits until it has arrived there.
    auto asked = [&] {
        for (const auto& r : requests->dataSource())
            if (r->applicantUsername() == name) return true;
        return false;
    };
    c.need(c.pump(asked, 20), "the request of " + name + " did not arrive");
    c.need(!client->acceptFriendRequest(name), "cannot accept " + name);
    // Any relation other than none will do here, so the wait does not insist on both directions
    // being in place.
    c.need(c.pump([&] {
        for (const auto& contact : client->contacts())
            if (contact.username == name && contact.followState != im::Contact::kFollowNone) return true;
        return false;
    }, 20), name + " did not become a friend");
}

// Taps the bar item and waits for the screen it pushes.
template <class T>
std::shared_ptr<T> tapInto(SceneContext& c, const std::shared_ptr<kit::BarButtonItem>& item, const std::string& what) {
    // A missing bar item fails here with the name of the target, before it is dereferenced.
    c.need(item && c.driver().tapBarButton(*item), "cannot tap " + what);
    c.settle(kit::ViewController::kTransitionDuration + 0.3);
    // The cast gives null when some other screen is on top, so a tap that led elsewhere is
    // reported as not opened.
    auto screen = std::dynamic_pointer_cast<T>(c.driver().topViewController());
    c.need(screen != nullptr, what + " did not open");
    return screen;
}

// Types and then waits for exactly the given number of rows. Callers must therefore know how many
// names match; too many hits fail just as too few do. The results table must also be showing, as
// its row count alone says nothing about what is on screen.
void searchFor(SceneContext& c, EMSearchBar& bar, EMSearchDisplayController& display, const std::string& typed,
               size_t rows) {
    c.need(c.driver().type(*bar.textField(), typed), "cannot type into the search bar");
    auto results = display.searchResultsTableView();
    c.need(c.pump([&] { return display.showsResults() && size_t(results->numberOfRowsInSection(0)) == rows; }, 10),
           "the search for " + typed + " did not show its rows");
    c.settle(0.3);
}

// Puts the plain list back, which the steps after a search tap and swipe on.
void cancelSearch(SceneContext& c, EMSearchBar& bar) {
    auto cancel = bar.cancelButton();
    c.need(cancel && c.driver().tap(*cancel), "cannot cancel the search");
    c.settle(0.5);
}

// Builds friends and messages first, photographs both lists, then removes the data. Later steps
// rely on the counts made early on, such as six conversations and the search hits, so a change to
// the people or messages has to be followed through.
void run(SceneContext& c) {
    auto client = im::Client::shared();
    auto& driver = c.driver();
    const std::string me = client->currentUsername();
    // An empty nick is skipped, so six people give five profiles and 8_ball appears without one.
    c.platform().editData([](sim::SimDataSet& data) {
        for (const auto& p : kPeople)
            if (*p.nick) data.profiles.push_back({p.user, p.nick, ""});
    });
    // The peers keep the order of kPeople, and the indexes below depend on it: 0 is li_na, 1
    // zhang_wei, 2 amy_wang, 3 chen_xi, 4 tom_liu and 5 8_ball.
    std::vector<std::shared_ptr<im::Client>> peers;
    for (const auto& p : kPeople) peers.push_back(c.peer(p.user));

    // Friends first (their requests answered through the library), then one request left waiting.
    for (size_t i = 0; i + 1 < peers.size(); ++i) befriend(c, peers[i], me);
    // Comes between the answered requests and the new one. Cleared any later, the request of
    // 8_ball that the contact list is to show would be dropped as well.
    MessagingService::sharedInstance()->clearApply();
    c.need(!peers.back()->sendFriendRequest(me, "加个好友吧"), "no request from 8_ball");
    c.need(c.pump([&] {
        for (const auto& r : ApplyViewController::shareController()->dataSource())
            if (r->applicantUsername() == std::string("8_ball")) return true;
        return false;
    }, 20), "the waiting request did not arrive");

    // A message of each kind, oldest first; li_na's text carries an emoji code.
    const auto media = std::filesystem::temp_directory_path() / ("vyr-lists-gallery-" + me);
    // The user's name is part of the path, and the whole directory is removed at the end, so the
    // sample files must not be needed after that.
    std::filesystem::create_directories(media);
    const std::string wav = (media / "voice.wav").string(), mp4 = (media / "clip.mp4").string();
    // 16000 samples at 8000 a second make two seconds, which agrees with the length of 2 given to
    // the voice message below.
    c.need(im::MediaCodec::writeWav(wav, std::vector<int16_t>(16000, 800), 8000), "cannot write the voice");
    c.need(im::test::writeTestVideo(mp4, 64, 48, 10), "cannot write the video");
    send(c, peers[4], me, {std::make_shared<im::LocationBody>(31.23, 121.47, "上海市黄浦区人民广场")});
    send(c, peers[3], me, {std::make_shared<im::VideoBody>(im::VideoObject{mp4, "video.mp4"})});
    send(c, peers[2], me, {std::make_shared<im::VoiceBody>(std::make_shared<im::Voice>(im::Voice{wav, "audio", 2}))});
    send(c, peers[1], me, {std::make_shared<im::ImageBody>(im::test::makePicture(96, 64), "image.jpg")});
    // With the picture before this loop and the one after it, zhang_wei sends 1 + 11 + 1 = 13
    // messages, the unread number the shot shows. The last is a picture, so the row sums up a
    // picture and not a text.
    for (int i = 0; i < 11; ++i) send(c, peers[1], me, {text("第" + std::to_string(i + 1) + "张")});
    send(c, peers[1], me, {std::make_shared<im::ImageBody>(im::test::makePicture(96, 64), "image.jpg")});
    im::GroupPtr group;
    bool made = false;
    // Two variables, because the answer may come without a group: made ends the wait, and group
    // then tells success from failure.
    client->createGroup("周末爬山", "", {}, "", {im::GroupStyle::PrivateOwnerInvites, 0}, [&](im::GroupPtr g, auto) {
        group = g;
        made = true;
    });
    c.need(c.pump([&] { return made; }, 20) && group, "the group was not made");
    auto groupMessage = im::Message::create(group->groupId(), {text("周六早上八点集合")});
    // Has to be set before sending, since the receiver given to create is a group id and not a
    // user name.
    groupMessage->setIsGroup(true);
    client->sendMessage(groupMessage);
    // send cannot be used here. The signed-in user is the sender, so no unread count would rise,
    // and delivery is all there is to wait for.
    c.need(c.pump([&] { return groupMessage->deliveryState() == im::DeliveryState::Delivered; }, 20),
           "the group message was not sent");
    // Two texts, of which the later one, with the emoji code, is the one the row shows.
    send(c, peers[0], me, {text("晚上一起吃饭吗")});
    send(c, peers[0], me, {text("老地方见[):]")});

    auto list = std::dynamic_pointer_cast<ChatListViewController>(c.app().chatController());
    c.need(list && driver.tapTab(1), "cannot tap the conversations tab");
    c.settle(1);
    // Compares the controller itself, so a different screen on that tab would not pass.
    c.need(driver.topViewController() == list, "the conversations tab did not show");
    // Five partners and the group, as the messaging events have refreshed the list.
    c.need(c.pump([&] { return list->dataSource().size() == 6; }, 20), "the conversations are not all listed");
    // At rest: the last message's notice has reached the list and the tab's badge too.
    const auto unread = std::to_string(MessagingService::sharedInstance()->fetchUnreadMessageCount());
    // The badge is compared as text. The messages sent here add up to 1 + 1 + 1 + 13 + 2 = 18
    // unread, and each had arrived before send returned, so the number read once above no longer
    // moves.
    c.need(c.pump([&] { return list->tabBarItem()->badgeValue() == std::optional<std::string>(unread); }, 20),
           "the tab's badge does not count the unread messages");
    c.settle();
    c.shot("chat-list");

    // A leftward swipe offers the delete button; a rightward one takes it back.
    auto table = list->tableView();
    c.need(driver.scrollRowIntoView(*table, {0, 2}), "no third row");
    auto cell = table->cellForRow({0, 2});
    // The tests run from left to right: the cell must exist before the swipe, and the delete
    // button is looked for only after it.
    c.need(cell && driver.swipe(*cell, kit::SwipeDirection::Left) && cell->deleteConfirmationButton(),
           "no delete button");
    c.settle();
    c.shot("chat-list-swipe");
    // Takes the button away without deleting, because all the conversations should still be there
    // for the search.
    driver.swipe(*cell, kit::SwipeDirection::Right);
    c.settle();

    // Of the partners only zhang_wei has "zh" in the user name, hence one row.
    searchFor(c, *list->searchBar(), *list->searchController(), "zh", 1);
    c.shot("chat-list-search");
    cancelSearch(c, *list->searchBar());

    // The contact list, by the bar's button.
    auto contacts =
        tapInto<ContactsViewController>(c, list->navigationItem().rightBarButtonItem(), "the contact list");
    // The names arrive after the screen has opened. Before that the list could be photographed
    // with user names only.
    c.need(c.pump([&] { return contacts->dictNicks().has_value(); }, 20), "the nick names did not come");
    c.settle(0.5);
    c.shot("contacts");

    // Two friends match, zhang_wei and amy_wang. li_na has the letters the other way round.
    searchFor(c, *contacts->searchBar(), *contacts->searchController(), "an", 2);
    c.shot("contacts-search");
    cancelSearch(c, *contacts->searchBar());

    // A long press on a contact offers the black list (cancelled here).
    auto ctable = contacts->tableView();
    const kit::IndexPath firstContact{1, 0};
    // Section 0 holds the request and group rows, so the contacts start at 1. Sections without
    // contacts are passed over, and the first contact found is pressed.
    for (int s = 1; s < ctable->numberOfSections(); ++s) {
        if (ctable->numberOfRowsInSection(s) == 0) continue;
        c.need(driver.scrollRowIntoView(*ctable, {s, 0}), "no contact row");
        auto row = ctable->cellForRow({s, 0});
        c.need(row && driver.longPress(*row), "cannot press a contact");
        break;
    }
    (void)firstContact;
    c.settle();
    auto sheets = driver.actionSheets();
    c.need(sheets.size() == 1, "the black-list sheet did not come");
    c.shot("contacts-block-sheet");
    // Cancelling keeps the contact off the black list, so there is no block to undo later.
    c.need(driver.tap(*sheets[0], sheets[0]->cancelButtonIndex()), "cannot cancel the sheet");
    c.settle();

    // The user's own row refuses a chat.
    bool asked = false;
    // The table has one section more at the top than dataSource, so section s is entry s - 1. Both
    // loops stop once the row has been tapped, as a second tap would land on the alert.
    for (int s = 1; s < ctable->numberOfSections() && !asked; ++s)
        for (int r = 0; r < ctable->numberOfRowsInSection(s) && !asked; ++r)
            if (contacts->dataSource()[size_t(s) - 1][size_t(r)].username == me)
                asked = driver.tapRow(*ctable, {s, r});
    c.need(asked, "the user's own row is missing");
    c.settle();
    auto alerts = driver.alerts();
    c.need(alerts.size() == 1, "no refusal to chat with oneself");
    c.shot("contacts-self");
    c.need(driver.tap(*alerts[0], 0), "cannot close the alert");
    c.settle();

    // Back to the tree; then what the family made goes again.
    c.need(driver.tapBarButton(*contacts->navigationItem().leftBarButtonItem()), "cannot leave the contact list");
    c.settle(kit::ViewController::kTransitionDuration + 0.3);
    c.need(driver.tapTab(0), "cannot go back to the device-tree tab");
    c.settle(1);
    // Goes over all six people, including 8_ball, who only sent a request. The results are not
    // looked at, so someone with nothing to remove does not stop the loop.
    for (const auto& p : kPeople) {
        client->removeContact(p.user, true);
        client->removeConversation(p.user, false, true);
    }
    // The second argument is true here and false for the people above, because this conversation
    // is with a group.
    client->removeConversation(group->groupId(), true, true);
    bool gone = false;
    client->dissolveGroup(group->groupId(), [&](auto, auto, auto) { gone = true; });
    // Waits for the answer but does not insist on it, so the remaining clean-up runs in either
    // case.
    c.pump([&] { return gone; }, 20);
    // Removes the request of 8_ball, which was never answered.
    MessagingService::sharedInstance()->clearApply();
    std::filesystem::remove_all(media);
}

const bool registered = screens::registerSceneFamily(
    {55,
     {
         {"chat-list", "Conversation list", "Conversations with the demo user's friends and a group, newest first (the messages share the pinned minute, so the group comes last): a text with an emoji, a picture with 13 unread (the 12-point badge), a voice, a video and a location summarised, the group under its subject with the private head, each with its time; the tab's badge counts the unread messages.", false},
         {"chat-list-swipe", "Conversation list, swipe", "A leftward swipe on a row: its delete button (the conversation goes, its messages stay in the store).", false},
         {"chat-list-search", "Conversation list, search", "\"zh\" typed in the search bar: the conversations whose partner's user name holds it, as list rows.", false},
         {"contacts", "Contact list", "The request row with the count of the waiting requests, the group row, and the friends by the pinyin of their user names with their nick names from the platform (one without, under its user name), the demo user among them; the index of the non-empty letters on the right.", false},
         {"contacts-search", "Contact list, search", "\"an\" typed: the contacts whose user names hold it (zhang_wei and amy_wang), shown under their nick names.", false},
         {"contacts-block-sheet", "Contact list, black list", "A long press on a contact: the sheet that puts the contact on the black list (cancelled).", false},
         {"contacts-self", "Contact list, own row", "The demo user's own row tapped: the refusal to chat with oneself.", false},
     },
     run});

}  // namespace lists_scenes
