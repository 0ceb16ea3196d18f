// The user's groups: the list with a private group of the user's own and two
// public groups joined, then searching it. The groups are taken away again.
#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/groups/lists/GroupListViewController.h"
#include "platform/im/Client.h"
#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/TextField.h"
#include "tools/screens/Scenes.h"

namespace my_groups_scenes {

using screens::SceneContext;

// Registers a scene that builds its own data on the messaging platform, photographs the group list
// and a search in it, and then dissolves what it built. Two clients take part: the app's user
// makes a private group, and a second peer makes two public ones that the user joins. Platform
// calls answer later through callbacks, so each is followed by pumping until a captured variable
// changes. The groups are recorded as they are made, because the closing loop needs both the id
// and the client that created each one.
const bool registered = screens::registerSceneFamily(
    {62,
     {
         {"my-groups", "My groups",
          "The user's groups, public and private heads; the bar opens the public groups and the form", false},
         {"my-groups-search", "My groups: search", "\"巡逻\" typed: the groups whose subject holds it", false},
     },
     [](SceneContext& c) {
         auto& d = c.driver();
         auto client = im::Client::shared();
         auto owner = c.peer("he_ming");
         struct Made {
             std::shared_ptr<im::Client> by;
             std::string id;
         };
         std::vector<Made> made;
         auto make = [&](const std::shared_ptr<im::Client>& by, const std::string& subject, im::GroupStyle style) {
             // Stays empty until the platform answers. A failed creation stores "?", which ends
             // the wait at once and then fails the second half of the check, so an error is not
             // mistaken for a slow answer.
             std::string id;
             by->createGroup(subject, "", {}, "", {style, 0}, [&](im::GroupPtr g, im::OptError) {
                 id = g ? g->groupId() : "?";
             });
             c.need(c.pump([&] { return !id.empty(); }) && id != "?", "cannot make " + subject);
             made.push_back({by, id});
             return id;
         };
         make(client, "东门夜班", im::GroupStyle::PrivateOwnerInvites);
         for (const char* subject : {"园区巡逻队", "停车场巡逻"}) {
             const std::string id = make(owner, subject, im::GroupStyle::PublicOpenJoin);
             bool joined = false;
             client->joinPublicGroup(id, [&](auto, im::OptError e) { joined = !e; });
             c.need(c.pump([&] { return joined; }), std::string("cannot join ") + subject);
         }

         auto list = std::make_shared<GroupListViewController>();
         c.push(list);
         // Three are expected from this scene: one private and two joined. At least three is
         // accepted, since the user may belong to other groups already.
         c.need(c.pump([&] { return list->dataSource().size() >= 3; }, 10), "the groups are not listed");
         c.settle(0.5);
         c.shot("my-groups");

         auto field = list->searchBar()->textField();
         c.need(d.tap(*field), "cannot tap the search field");
         c.need(d.type(*field, "巡逻"), "cannot type a search");
         // Exactly two subjects hold "巡逻", namely "园区巡逻队" and "停车场巡逻"; "东门夜班" does not.
         c.need(c.pump([&] { return list->searchController()->resultsSource().size() == 2; }, 10), "no search results");
         // The keyboard must have finished moving, or the shot would catch it halfway.
         c.settle(kit::Keyboard::animationDuration() + 0.2);
         c.shot("my-groups-search");
         c.need(d.tap(*list->searchBar()->cancelButton()), "cannot end the search");
         c.settle(kit::Keyboard::animationDuration() + 0.2);
         c.back();

         for (const auto& m : made) {
             bool done = false;
             // Dissolving goes through the client that made the group. Any answer sets done, and
             // the wait's result is not checked, so one group that fails does not keep the others
             // from being dissolved.
             m.by->dissolveGroup(m.id, [&](auto, auto, auto) { done = true; });
             c.pump([&] { return done; }, 10);
         }
     }});

}  // namespace my_groups_scenes
