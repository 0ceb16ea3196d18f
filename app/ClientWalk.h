#pragma once
// A walk along the main road, the way a person would take it, on a launched
// client: sign in through the form, open the first online camera and watch it,
// swipe to the next camera, go back; then open a one-to-one chat with the demo's
// scripted friend, send a text with an emoji and wait for the answer. Each step
// is printed and, with a folder, screenshot. The demo and the end-to-end tests
// use it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "platform/kit/ui/TestDriver.h"

class ChatViewController;
class MonitoringLandscapeController;

class ClientWalk {
public:
    struct Options {
        std::string user = "demo";
        std::string password = "demo123";
        double seconds = 3;     // watching each camera
        std::string shotsFolder;  // empty: no screenshots
        std::string chatWith = "vyr_helper";  // the messaging user the walk chats with
        std::string chatText = "你好 😊";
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
        // The chat's messages as shown, top to bottom.
        std::vector<std::string> chatMessages;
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
    bool watch(MonitoringLandscapeController& live);
    int chat();

    std::shared_ptr<AppDelegate> app_;
    Options options_;
    kit::TestDriver driver_;
    Seen seen_;
    std::string error_;
    std::function<void(MonitoringLandscapeController&)> onPlaying_;
};
