#pragma once
// A walk along both roads, the way a person would take them, on a launched
// client: sign in through the form, open the first online camera and watch it,
// swipe to the next camera, go back; then the conversations tab with its badge,
// the contact list (the demo's scripted friend asked first when it is not a
// friend yet), a chat with that friend (a text with an emoji sent, the answer
// received), back to the conversations with the new summary; then the same
// account signs in on another device: the alert, and the log-in form again.
// With `everyScreen` it also opens, on the way, every other screen a person can
// reach: the live view's command panel, a camera's history and its time choice,
// device adding by zone, by hand and by QR code; the message tab with its edit
// bar, the profile tab and its pages; in the chat the emoji and more panels, the
// location page (the position sent when one is known), the camera (a picture
// sent), the picture viewer and the call screen; the request list, adding a friend, the
// user's groups, a new group made through its form and contact picker, its
// chat, detail and message settings, the public groups and a public group's
// detail. Each step is printed and, with a folder, screenshot. The demo and
// the end-to-end tests use it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/AppDelegate.h"
#include "platform/kit/ui/TestDriver.h"

class ChatListViewController;
class ChatViewController;
class ContactsViewController;
class GroupListViewController;
class MonitoringLandscapeController;
namespace kit {
class BarButtonItem;
}

class ClientWalk {
public:
    struct Options {
        std::string user = "demo";
        std::string password = "demo123";
        double seconds = 3;     // watching each camera
        std::string shotsFolder;  // empty: no screenshots
        std::string chatWith = "vyr_helper";  // the messaging user the walk chats with
        std::string chatText = "你好 😊";
        bool everyScreen = true;  // also the screens off the two roads (see above)
    };
    // What the walk saw, for its callers to check.
    struct Seen {
        std::vector<std::string> rows;
        std::vector<std::string> played;  // camera names, in order
        std::vector<std::pair<int, int>> pictureSizes;
        std::vector<std::string> sizeFigures;
        bool backAtTree = false;
        // Back at the tree, what a person sees of its bar.
        bool treeBarShown = false, treeTitleShown = false, addButtonShown = false;
        // The conversations tab's badge when it opened, the contacts listed.
        std::string chatTabBadge;
        std::vector<std::string> contacts;
        // The chat's messages as shown, top to bottom; the friend's row in the conversation list after it.
        std::vector<std::string> chatMessages;
        std::string conversationSummary;
        // In the chat's more panel: whether the position was sent (only when one is known).
        bool positionSent = false;
        // The same account signed in elsewhere: the alert, then the log-in form.
        bool signedInElsewhereAlert = false, loginFormBack = false;
        // The screens opened off the two roads, by their titles, in order.
        std::vector<std::string> screens;
    };

    ClientWalk(std::shared_ptr<AppDelegate> app, Options options);
    // 0, or 1 with the reason in error().
    int run();
    const Seen& seen() const { return seen_; }
    const std::string& error() const { return error_; }
    // Pushes a one-to-one chat with `user` on the device-tree tab's stack, as the contact
    // list will; null when the client has no such stack.
    static std::shared_ptr<ChatViewController> openChat(AppDelegate& app, const std::string& user);
    // A hook run when a camera shows pictures (tests compare windows there).
    void setOnPlaying(std::function<void(MonitoringLandscapeController&)> f) { onPlaying_ = std::move(f); }

private:
    int fail(const std::string& why);
    void step(const std::string& text) const;
    void shot(const std::string& name, const std::string& what);

    // The roads, in the order the walk takes them; each 0, or 1 with the reason in error().
    // The device tree's road (ClientWalkTree.cpp): the log-in form, the tree, a live camera,
    // its neighbour, back; then the screens around the tree.
    int signIn();
    int deviceTree();
    bool watch(MonitoringLandscapeController& live);
    int monitorScreens();
    // The two other tabs, the message tab and the profile tab with its pages (ClientWalkTabs.cpp).
    int tabScreens();
    // The chat's road (ClientWalkChat.cpp): the conversations, the contact list, a chat with the
    // friend; the chat's more panel and what it opens: the location page, the camera, the picture
    // viewer and the call screen.
    int chat();
    // The contact list opened from the conversations, with the friend in it (asked first when
    // it is not one yet).
    int friendInContacts(ChatListViewController& list, std::shared_ptr<ContactsViewController>& contacts);
    int talk(ChatViewController& chat);
    int chatMedia(ChatViewController& chat);
    int chatLocation(ChatViewController& chat);
    int chatPicture(ChatViewController& chat);
    int chatCall(ChatViewController& chat);
    int backToConversations(ChatListViewController& list);
    // The screens around the contacts (ClientWalkContacts.cpp): the request list, adding a
    // friend, the user's groups, a new group made with the friend (its chat, detail and message
    // settings) and the public groups listing it.
    int contactScreens();
    int makeGroup(GroupListViewController& groups, kit::BarButtonItem& create);
    int groupScreens(GroupListViewController& groups);
    int publicGroups(kit::BarButtonItem& open);
    // The end (ClientWalkSignOut.cpp): the same account signs in elsewhere, the log-in form again.
    int elsewhere();

    // Waits for the transition to `screen` to end and records its title.
    bool arrived(const std::shared_ptr<kit::ViewController>& screen);
    // The bar's left (or back) button of the screen on top; true once the screen under it is on top.
    bool goBack();

    std::shared_ptr<AppDelegate> app_;
    Options options_;
    kit::TestDriver driver_;
    Seen seen_;
    std::string error_;
    std::function<void(MonitoringLandscapeController&)> onPlaying_;
};
