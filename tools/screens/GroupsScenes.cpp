// The group screens: the member heads, the contact picker on the indexed
// choice list (from the create-group form and from a group with fixed
// members), the create-group form, the public groups and a public group's
// detail. Contacts and groups made here are taken away again at the end.
#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/groups/ChatGroupContactView.h"
#include "VyrSDK/MessagingService/UI/groups/ContactSelectionViewController.h"
#include "VyrSDK/MessagingService/UI/groups/CreateGroupViewController.h"
#include "VyrSDK/MessagingService/UI/groups/PublicGroupDetailViewController.h"
#include "VyrSDK/MessagingService/UI/groups/PublicGroupListViewController.h"
#include "platform/im/Client.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/TextField.h"
#include "sim/messaging/MessagingServer.h"
#include "tools/screens/Scenes.h"

namespace groups_scenes {

using screens::SceneContext;

// befriend waits for exactly these contacts and cleanUp removes them. The picker search in
// createGroup also counts on them, so a changed id can change the number of hits expected there.
const std::vector<std::string> kFriends = {"chen_jing", "liu_yang", "zhao_lei", "an_qi", "sun_hao"};

// The member grid as a group's detail lays it out, in its edit mode.
class HeadsScreen : public kit::ViewController {
public:
    // Builds the heads directly from fixed names, so this screen needs neither a group nor a
    // server answer.
    void viewDidLoad() override {
        setTitle("群组成员");
        // Keeps the view from reaching under the bars, so the first row of heads, at y 10, is not
        // covered.
        setEdgesForExtendedLayout(kit::RectEdge::None);
        view()->setBackgroundColor(kit::Color::white());
        const std::vector<std::string> names = {"陈静", "刘洋", "赵磊", "安琪", "孙浩", "vyr_demo"};
        for (size_t i = 0; i < names.size(); ++i) {
            // Four heads to a row, 75 apart across and 80 down. Index 5 falls in column 1 of row
            // 1, which puts it at x 85, y 90.
            auto head = std::make_shared<ChatGroupContactView>(
                kit::Rect(10 + double(i % 4) * 75, 10 + double(i / 4) * 80, 60, 60));
            head->setIndex(int64_t(i));
            head->setRemark(names[i]);
            head->setImage(kit::Image::named(ContactSelectionViewController::kHeadImage));
            // With six names, indexes 0 to 4 are set to editing and index 5, vyr_demo, is not. The
            // owner therefore has to stay last in the list.
            head->setEditing(i + 1 < names.size());  // the owner has no delete button
            view()->addSubview(head);
        }
    }
};

// Gives the last alert of the driver's list, or null when there is none, so callers test the
// result before they tap or type.
std::shared_ptr<kit::AlertView> topAlert(kit::TestDriver& d) {
    auto all = d.alerts();
    return all.empty() ? nullptr : all.back();
}

kit::NavigationController& navOf(SceneContext& c) {
    auto nav = c.driver().topNavigationController();
    c.need(nav != nullptr, "no navigation controller");
    return *nav;
}

// The extra 0.3 lets the pushed or popped screen come to rest after the animation itself.
void settleTransition(SceneContext& c) { c.settle(kit::ViewController::kTransitionDuration + 0.3); }

// Looks the row up by user name through the picker's own records, so callers need not know which
// letter section a contact falls into. It stops at the first match, and a missing user fails the
// scene by name.
void tapRowOf(SceneContext& c, ContactSelectionViewController& picker, const std::string& user) {
    auto table = picker.tableView();
    for (int s = 0; s < table->numberOfSections(); ++s)
        for (int r = 0; r < table->numberOfRowsInSection(s); ++r)
            if (ContactSelectionViewController::contactOf(picker.recordAt({s, r}))->username == user) {
                // The row may lie outside the visible part of the table, so it is scrolled into
                // view before the tap.
                c.need(c.driver().scrollRowIntoView(*table, {s, r}) && c.driver().tapRow(*table, {s, r}),
                       "cannot tap the row of " + user);
                return;
            }
    c.need(false, "no row of " + user);
}

// Makes the contacts the picker will list. The scripted users are registered with the messaging
// server first, so that each request has someone to answer it.
void befriend(SceneContext& c) {
    auto client = im::Client::shared();
    for (const auto& f : kFriends) {
        c.messaging().addScriptedUser({f, f + "-pw", true, true, nullptr});
        // The call returns an error, so an empty result is the success.
        c.need(!client->sendFriendRequest(f, "你好"), "cannot ask " + f);
    }
    // Each contact adds one for the friend it matches, and only once the relation holds in both
    // directions. The wait ends at five, so contacts from elsewhere do not disturb the count.
    c.need(c.pump([&] {
               size_t n = 0;
               for (const auto& k : client->contacts())
                   for (const auto& f : kFriends) n += k.username == f && k.followState == im::Contact::kFollowBoth;
               return n == kFriends.size();
           }),
           "the scripted friends did not accept");
}

// Drives one form from empty to a finished group. The form is kept in a local because the end of
// the scene is recognised by this very controller no longer being on top.
void createGroup(SceneContext& c) {
    auto& d = c.driver();
    auto form = std::make_shared<CreateGroupViewController>();
    // Only two of the five friends get a nick here. zhao_lei, chosen later, has none in this map.
    form->setDictNicks(CreateGroupViewController::NickMap{{"chen_jing", "陈静"}, {"liu_yang", "刘洋"}});
    c.pushOnChatTab(form);
    c.shot("group-create-empty");

    // Pressed while the name is still empty, which brings the alert instead of the picker.
    c.need(d.tapBarButton(*form->rightItem()), "cannot press 添加成员");
    c.settle(0.4);
    c.shot("group-create-no-name");
    auto alert = topAlert(d);
    // The alert has to go before the fields below it can be typed into.
    c.need(alert && d.tap(*alert, 0), "cannot close the alert");
    c.settle(0.4);

    c.need(d.type(*form->textField(), "仓库夜班"), "cannot type the name");
    c.need(d.type(*form->textView(), "夜里巡逻仓库的同事"), "cannot type the description");
    c.need(d.tap(*form->groupTypeSwitch()), "cannot switch to public");
    c.need(d.tap(*form->groupMemberSwitch()), "cannot switch the permission");
    // Typing leaves the keyboard up. It is dismissed and its animation waited out, so the filled
    // form is shown whole.
    form->view()->endEditing(true);
    c.settle(kit::Keyboard::animationDuration() + 0.2);
    c.shot("group-create-filled");

    // The same button as before, but now there is a name, so the picker is expected on top.
    c.need(d.tapBarButton(*form->rightItem()), "cannot press 添加成员");
    settleTransition(c);
    auto picker = std::dynamic_pointer_cast<ContactSelectionViewController>(navOf(c).topViewController());
    c.need(picker != nullptr, "the picker did not open");
    c.shot("group-picker-empty");
    // Three taps, which is where the 3 on the confirm button comes from. They are not in
    // alphabetical order.
    tapRowOf(c, *picker, "chen_jing");
    tapRowOf(c, *picker, "zhao_lei");
    tapRowOf(c, *picker, "liu_yang");
    c.settle(0.3);
    c.shot("group-picker-chosen");

    auto field = picker->searchBar()->textField();
    c.need(d.tap(*field), "cannot tap the search field");
    c.need(d.type(*field, "a"), "cannot type a search");
    // Four of the five friends have an "a" in their user name: liu_yang, zhao_lei, an_qi and
    // sun_hao. chen_jing has none. The exact number keeps the shot from being taken on partial
    // results.
    c.need(c.pump([&] { return picker->searchController()->resultsSource().size() == 4; }, 10), "no search results");
    c.settle(kit::Keyboard::animationDuration() + 0.2);
    c.shot("group-picker-search");
    // The search is ended first, so that the confirm button is tapped on the plain picker with its
    // choices still made.
    c.need(d.tap(*picker->searchBar()->cancelButton()), "cannot end the search");
    c.settle(kit::Keyboard::animationDuration() + 0.2);

    // The server's answer held while the form waits for it.
    c.messaging().holdAnswers("group.create");
    c.need(d.tap(*picker->doneButton()), "cannot confirm");
    c.settle(0.1);
    c.shot("group-create-waiting");
    // Must come before the next wait: while the answer is held the form stays on top, and the pump
    // would run out.
    c.messaging().releaseAnswers();
    // The form leaving the top of the stack is taken as the sign that the group was made.
    c.need(c.pump([&] { return navOf(c).topViewController() != form; }, 10), "the group was not made");
    settleTransition(c);
    c.shot("group-create-done");
    c.settle(2.5);
    c.back();
}

// Shows two states without making a real group. The picker gets chen_jing and sun_hao as members
// through its constructor, and an_qi is tapped in addition.
void fixedMembers(SceneContext& c) {
    auto picker = std::make_shared<ContactSelectionViewController>(std::vector<std::string>{"chen_jing", "sun_hao"});
    picker->setDictNicks(ContactSelectionViewController::NickMap{{"chen_jing", "陈静"}, {"sun_hao", "孙浩"}});
    c.push(picker);
    tapRowOf(c, *picker, "an_qi");
    c.settle(0.3);
    c.shot("group-picker-fixed");
    // Left without the confirm button, so the choice has no result to undo.
    c.back();

    c.push(std::make_shared<HeadsScreen>());
    c.shot("group-member-heads");
    c.back();
}

// Opens a group by its subject and returns once its detail has loaded. The index in dataSource is
// used as the row in section 0, so the list must have finished loading and must not be showing
// search results.
std::shared_ptr<PublicGroupDetailViewController> openDetail(SceneContext& c, PublicGroupListViewController& list,
                                                            const std::string& name) {
    const auto& rows = list.dataSource();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]->subject() != name) continue;
        c.need(c.driver().tapRow(*list.tableView(), {0, int(i)}), "cannot tap " + name);
        settleTransition(c);
        auto detail = std::dynamic_pointer_cast<PublicGroupDetailViewController>(navOf(c).topViewController());
        c.need(detail != nullptr, "the detail of " + name + " did not open");
        // Three states are told apart. An enabled button means the group can be joined, and a
        // disabled one titled 已加入 means the user is already in it. Disabled with another title
        // means still loading, so the wait goes on. Without the second test the visit after
        // joining would never count as loaded.
        c.need(c.pump([&] { return detail->footerButton()->isEnabled() || detail->footerButton()->titleForState(
                                       kit::ControlState::Disabled) == std::optional<std::string>("已加入"); }, 10),
               "the detail of " + name + " did not load");
        c.settle(0.5);
        return detail;
    }
    c.need(false, "no row " + name);
    return nullptr;
}

// Fills made with each group and the client that owns it, because cleanUp has to dissolve a group
// through its owner.
void publicGroups(SceneContext& c, std::vector<std::pair<std::shared_ptr<im::Client>, std::string>>& made) {
    auto& d = c.driver();
    // A peer owns the groups. The signed-in user would already be a member of a group of their own
    // and could neither apply nor join.
    auto owner = c.peer("gao_feng");
    auto make = [&](const std::string& subject, im::GroupStyle style, const std::string& description) {
        std::string id;
        owner->createGroup(subject, description, {}, "", {style, 0}, [&](im::GroupPtr g, im::OptError) {
            id = g ? g->groupId() : "?";
        });
        c.need(c.pump([&] { return !id.empty(); }) && id != "?", "cannot make " + subject);
        // Recorded only after the check, so made never holds an empty id or the "?" of a refusal.
        made.emplace_back(owner, id);
    };
    // One group of each style, since the two take different paths later: the open one is joined by
    // a single tap, the other asks for an application first.
    make("园区巡逻", im::GroupStyle::PublicOpenJoin, "园区各门岗的摄像头和值班安排");
    make("设备报修", im::GroupStyle::PublicNeedsApproval, "摄像头故障报修，管理员审核后加入");

    auto list = std::make_shared<PublicGroupListViewController>();
    c.push(list);
    // openDetail reads the list's rows directly, so they have to be there before it is called.
    c.need(c.pump([&] { return !list->isLoading(); }, 10), "the public groups did not load");
    c.settle(0.5);
    c.shot("public-groups");

    auto field = list->searchBar()->textField();
    c.need(d.tap(*field), "cannot tap the search field");
    c.need(d.type(*field, "巡逻"), "cannot type a search");
    // One hit is enough, as 园区巡逻 matches but other public groups may match too. An exact count
    // would tie the scene to what else the server holds.
    c.need(c.pump([&] { return list->searchController()->resultsSource().size() >= 1; }, 10), "no search results");
    c.settle(kit::Keyboard::animationDuration() + 0.2);
    c.shot("public-groups-search");
    c.need(d.tap(*list->searchBar()->cancelButton()), "cannot end the search");
    c.settle(kit::Keyboard::animationDuration() + 0.2);

    // Applying does not make the user a member and leaves the detail on top, so the scene goes
    // back by the bar item itself.
    auto detail = openDetail(c, *list, "设备报修");
    c.shot("public-group-detail");
    c.need(d.tap(*detail->footerButton()), "cannot press 加入群组");
    c.settle(0.4);
    auto prompt = topAlert(d);
    c.need(prompt != nullptr, "no application prompt");
    c.need(d.type(*prompt, 0, "我是值班室的"), "cannot type the application");
    c.shot("public-group-apply");
    // The first button other than cancel is the one that sends.
    c.need(d.tap(*prompt, prompt->firstOtherButtonIndex()), "cannot send the application");
    c.need(c.pump([&] { return d.findByText("申请已发送") != nullptr; }, 10), "the application was not sent");
    c.settle(0.3);
    c.shot("public-group-applied");
    c.settle(2.5);
    c.need(d.tapBarButton(*detail->navigationItem().leftBarButtonItem()), "cannot leave the detail");
    settleTransition(c);

    detail = openDetail(c, *list, "园区巡逻");
    c.need(d.tap(*detail->footerButton()), "cannot join");
    // Unlike the application, joining closes the detail by itself, so the scene waits for the list
    // instead of tapping back.
    c.need(c.pump([&] { return navOf(c).topViewController() == list; }, 10), "joining did not go back");
    settleTransition(c);
    // Opened a second time for the joined state. The 已加入 case in openDetail lets this visit
    // through.
    detail = openDetail(c, *list, "园区巡逻");
    c.shot("public-group-joined");
    c.need(d.tapBarButton(*detail->navigationItem().leftBarButtonItem()), "cannot leave the detail");
    settleTransition(c);
    c.back();
}

// Undoes the family's work in three parts: the peer's groups by recorded id, the user's own group
// by its subject, then the friends.
void cleanUp(SceneContext& c, const std::vector<std::pair<std::shared_ptr<im::Client>, std::string>>& made) {
    auto client = im::Client::shared();
    for (const auto& [owner, id] : made) {
        bool done = false;
        owner->dissolveGroup(id, [&](auto, auto, auto) { done = true; });
        // The result is not checked, so one slow answer does not keep the remaining groups and
        // contacts from being removed.
        c.pump([&] { return done; }, 10);
    }
    for (const auto& g : client->groups()) {
        // The form never hands its group id to the scene, so the group is recognised by owner and
        // subject together. The subject must stay the same as the name typed in createGroup.
        if (g->owner() != client->currentUsername() || g->subject() != "仓库夜班") continue;
        bool done = false;
        client->dissolveGroup(g->groupId(), [&](auto, auto, auto) { done = true; });
        c.pump([&] { return done; }, 10);
    }
    for (const auto& f : kFriends) client->removeContact(f, true);
}

const bool registered = screens::registerSceneFamily(
    {60,
     {
         {"group-create-empty", "Create group", "Name, description and the two permission switches; 添加成员 in the bar", false},
         {"group-create-no-name", "Create group: no name", "添加成员 without a name asks for one", false},
         {"group-create-filled", "Create group: filled", "A public group anyone may join (both switches on)", false},
         {"group-picker-empty", "Contact picker", "Contacts in letter sections with selection circles; 确定 counts nobody yet", false},
         {"group-picker-chosen", "Contact picker: chosen", "Three contacts chosen: their heads in the strip, 确定(3)", false},
         {"group-picker-search", "Contact picker: search", "\"a\" typed: the results keep the chosen rows ticked", false},
         {"group-create-waiting", "Create group: creating", "The picker has closed; the group is being made", false},
         {"group-create-done", "Create group: done", "Back on the conversations with the hint 创建群组成功", false},
         {"group-picker-fixed", "Contact picker from a group", "Members are chosen and fixed (no circle); one more contact added", false},
         {"group-member-heads", "Member heads", "Heads with their remarks; the delete buttons of the edit mode", false},
         {"public-groups", "Public groups", "Every public group of the service, pull to refresh", false},
         {"public-groups-search", "Public groups: search", "\"巡逻\" typed: the groups whose subject holds it", false},
         {"public-group-detail", "Public group detail", "Subject, owner, description and the 加入群组 button", false},
         {"public-group-apply", "Public group: apply", "A group that needs approval asks for a few words", false},
         {"public-group-applied", "Public group: applied", "The application has gone to the owner", false},
         {"public-group-joined", "Public group: joined", "An open group after joining: 已加入, disabled", false},
     },
     [](SceneContext& c) {
         // Lives for the whole run, because publicGroups writes it and cleanUp reads it. befriend
         // has to come first, as both pickers list the contacts it makes.
         std::vector<std::pair<std::shared_ptr<im::Client>, std::string>> made;
         befriend(c);
         createGroup(c);
         fixedMembers(c);
         publicGroups(c, made);
         cleanUp(c, made);
     }});

}  // namespace groups_scenes
