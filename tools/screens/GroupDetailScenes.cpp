// A group of the signed-in user opened from its chat screen: the detail with
// its member grid, the grid's edit mode, and the group's message settings.
// The group and the members made here are taken away again at the end.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/groups/ChatGroupDetailViewController.h"
#include "VyrSDK/MessagingService/UI/groups/GroupSettingViewController.h"
#include "platform/im/Client.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TestDriver.h"
#include "sim/platform/PlatformServer.h"
#include "tools/screens/Scenes.h"

namespace group_detail_scenes {

using screens::SceneContext;

// Order matters here: makeGroup pairs kMembers[i] with kNicks[i], so with five ids and four nicks
// he_jun gets no profile. kNicks must not grow longer than kMembers, because the loop runs over
// the nicks and indexes the ids.
const std::vector<std::string> kMembers = {"zhou_min", "wu_tao", "zheng_li", "qian_yu", "he_jun"};
// Nicks on the platform; the last member has none and shows no remark.
const std::vector<std::string> kNicks = {"周敏", "吴涛", "郑丽", "钱宇"};

// Returns the group's id only after the signed-in client itself sees every invitee inside, so run
// can open the chat on a full group.
std::string makeGroup(SceneContext& c) {
    c.platform().editData([](sim::SimDataSet& data) {
        for (size_t i = 0; i < kNicks.size(); ++i) data.profiles.push_back({kMembers[i], kNicks[i], ""});
    });
    auto client = im::Client::shared();
    std::vector<std::shared_ptr<im::Client>> peers;
    // The peers exist before the group does and stay in this vector, because each one has to
    // accept its own invitation below.
    for (const auto& m : kMembers) peers.push_back(c.peer(m));
    std::string id;
    // An empty id means no answer yet and "?" means an answer without a group. Both a group and a
    // refusal therefore end the wait at once, and the second test tells them apart.
    client->createGroup("仓库值班", "", kMembers, "", {im::GroupStyle::PrivateOwnerInvites, 0},
                        [&](im::GroupPtr g, im::OptError) { id = g ? g->groupId() : "?"; });
    c.need(c.pump([&] { return !id.empty(); }) && id != "?", "cannot make the group");
    // The call sits inside the condition, so it is repeated until it comes back without an error.
    for (auto& p : peers)
        c.need(c.pump([&] { return !p->acceptInvitation(id).second; }, 10), "an invitee cannot join");
    // The occupants include the owner, so the five invited ids make six. The list read is that of
    // the signed-in client, not of a peer.
    c.need(c.pump([&] {
        for (const auto& g : client->groups())
            if (g->groupId() == id && g->occupants().size() == kMembers.size() + 1) return true;
        return false;
    }, 10), "the group did not fill");
    return id;
}

// Each step starts from the screen the one before it left on top, so the steps cannot be
// reordered.
void run(SceneContext& c) {
    auto& d = c.driver();
    const std::string id = makeGroup(c);
    auto chat = std::make_shared<ChatViewController>(id, true);
    // As the lists open a chat: the tab bar goes while it is on the stack.
    chat->setHidesBottomBarWhenPushed(true);
    c.push(chat);
    c.settle(0.6);
    auto button = chat->navigationItem().rightBarButtonItem()->customView();
    c.need(button && d.tap(*button), "cannot open the group detail");
    c.settle(0.6);
    auto nav = d.topNavigationController();
    auto detail = std::dynamic_pointer_cast<ChatGroupDetailViewController>(nav->topViewController());
    c.need(detail != nullptr, "no group detail");
    // Both conditions are needed: six heads alone could be photographed before the nick names are
    // in.
    c.need(c.pump([&] { return detail->heads().size() == kMembers.size() + 1 && detail->dictNicks(); }, 15),
           "the members did not show");
    c.settle(1);
    c.shot("group-detail");

    c.need(d.longPress(*detail->scrollView()), "cannot press the grid");
    c.settle(0.3);
    // Checked before the shot, so that a press without effect is not recorded as edit mode.
    c.need(detail->isEditing(), "no edit mode");
    c.shot("group-detail-editing");
    c.need(d.tap(*detail->footerView()), "cannot end edit mode");
    c.settle(0.3);

    // The row is addressed by position, so a row added above 群设置 in that section would make this
    // tap open something else.
    c.need(d.tapRow(*detail->tableView(), {0, 3}), "cannot open 群设置");
    c.settle(0.6);
    auto settings = std::dynamic_pointer_cast<GroupSettingViewController>(nav->topViewController());
    c.need(settings != nullptr, "no group settings");
    c.shot("group-message-settings");

    c.need(d.tapBarButton(*settings->navigationItem().leftBarButtonItem()), "cannot leave the settings");
    c.settle(0.6);
    c.need(d.tapBarButton(*detail->navigationItem().leftBarButtonItem()), "cannot leave the detail");
    c.settle(0.6);
    c.back();
    c.settle(0.6);

    auto client = im::Client::shared();
    bool done = false;
    // The answer only ends the wait. Its arguments are ignored and the pump's result is not
    // checked, so a slow answer does not fail the family.
    client->dissolveGroup(id, [&](auto, auto, auto) { done = true; });
    c.pump([&] { return done; }, 10);
    c.platform().editData([](sim::SimDataSet& data) {
        // The profiles are found again by user id, the same ids makeGroup wrote.
        std::erase_if(data.profiles, [](const sim::SimProfile& p) {
            return std::find(kMembers.begin(), kMembers.end(), p.imUser) != kMembers.end();
        });
    });
}

// Initialising this constant performs the registration, as nothing calls it by hand. The names
// listed are the ones run passes to c.shot, in the same order.
const bool registered = screens::registerSceneFamily(
    {62,
     {
         {"group-detail", "Group detail", "Heads with nick names (the last member has none) and the add slot; id, 6 / 200, 群设置, clear and dissolve", false},
         {"group-detail-editing", "Group detail: editing", "A long press on the grid: delete buttons on every head but the owner's", false},
         {"group-message-settings", "Group message settings", "The owner's one row: push notifications alert", false},
     },
     run});

}  // namespace group_detail_scenes
