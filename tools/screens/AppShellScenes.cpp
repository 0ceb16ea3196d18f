// The application's tabs as a person reaches them (a tap on the tab bar), an
// alert the messaging events raise (a friend request refused), and the alert of
// the version check when the store publishes a newer version than the client's.
#include <cstdlib>

#include "app/base/AppDelegate.h"
#include "app/profile/ProfileViewController.h"
#include "app/base/VersionCheck.h"
#include "platform/kit/storage/AppHome.h"
#include "sim/platform/StoreLookupServer.h"
#include "platform/im/Client.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/TabBarController.h"
#include "platform/kit/ui/TestDriver.h"
#include "tools/screens/Scenes.h"

namespace app_shell_scenes {

void tabs(screens::SceneContext& c) {
    auto& d = c.driver();
    const std::pair<size_t, const char*> shown[] = {{1, "tab-chat"}, {2, "tab-message"}, {3, "tab-profile"}};
    for (const auto& [index, name] : shown) {
        c.need(d.tapTab(index), std::string("cannot tap the tab of ") + name);
        c.settle(1);
        // The profile's banner shows the user's nick name and head once the loader answers.
        if (index == 3)
            c.need(c.pump([&] { return !c.app().profileController()->nicknameLabel()->text().empty(); }),
                   "the profile's banner was never filled");
        c.shot(name);
    }
    c.need(d.tapTab(0), "cannot go back to the device-tree tab");
    c.settle(1);

    // A friend request the other side refuses: the alert says who.
    auto peer = c.peer("xu_ming");
    auto client = im::Client::shared();
    c.need(!client->sendFriendRequest("xu_ming", "你好"), "cannot ask xu_ming");
    c.need(c.pump([&] {
               for (const auto& contact : client->contacts())
                   if (contact.username == "xu_ming") return true;
               return false;
           }),
           "the request did not reach xu_ming");
    c.need(!peer->rejectFriendRequest(client->currentUsername(), "不认识"), "xu_ming cannot refuse");
    c.need(c.pump([&] { return !d.alerts().empty(); }), "no alert of the refusal");
    c.settle(0.5);
    c.shot("alert-friend-refused");
    auto alert = d.alerts().back();
    c.need(d.tap(*alert, 0), "cannot close the alert");
    c.settle(0.5);

    // The store publishes a newer version: the check, as each launch makes it, offers it. The
    // demo's store publishes the client's own version, so the gallery runs a store of its own.
    sim::StoreLookupServer store;
    c.need(store.start(), "the store look-up does not start");
    store.publish({kit::kBundleIdentifier, "1.1", "修复了若干问题，提升了视频播放的流畅度。", "http://store.test/app/vyr"});
    const char* oldHost = getenv("VYR_STORE_HOST");
    const char* oldPort = getenv("VYR_STORE_PORT");
    const std::string keptHost = oldHost ? oldHost : "", keptPort = oldPort ? oldPort : "";
    setenv("VYR_STORE_HOST", "127.0.0.1", 1);
    setenv("VYR_STORE_PORT", std::to_string(store.port()).c_str(), 1);
    VersionCheck::sharedInstance().checkAppVersionWithBundleIdentifier(kit::kBundleIdentifier, kit::kBundleShortVersion);
    const bool offered = c.pump([&] { return !d.alerts().empty(); });
    auto restore = [&](const char* name, const char* old, const std::string& kept) {
        if (old) setenv(name, kept.c_str(), 1);
        else unsetenv(name);
    };
    restore("VYR_STORE_HOST", oldHost, keptHost);
    restore("VYR_STORE_PORT", oldPort, keptPort);
    c.need(offered, "no alert of the new version");
    c.settle(0.5);
    c.shot("alert-new-version");
    c.need(d.tap(*d.alerts().back(), 0), "cannot put the new version off");
    c.settle(0.5);
}

const bool registered = screens::registerSceneFamily(
    {20,
     {
         {"tab-chat", "Conversations tab", "The second tab, tapped on the tab bar: the conversation list (empty at this point of the road), its search bar and the contacts button; the tab's badge counts the requests not yet answered.", false},
         {"tab-message", "Message tab", "The third tab: the message centre's empty list.", false},
         {"tab-profile", "Profile tab", "The fourth tab: the profile with its switches, pages and log-out.", false},
         {"alert-friend-refused", "Alert, friend request refused", "The user's friend request refused by xu_ming: the messaging events' alert names who refused.", false},
         {"alert-new-version", "Alert, new version", "The store publishes version 1.1 of the client (1.0): the version check's alert with the release notes, \"下次再说\" and \"立即更新\".", false},
     },
     tabs});

}  // namespace app_shell_scenes
