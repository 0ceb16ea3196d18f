// The screens around the contacts: the request list, adding a friend, the
// user's groups, a new group made through its form and contact picker, its
// chat, detail and message settings, the public groups and a public group's
// detail.
#include <string>

#include "VyrSDK/MessagingService/UI/contacts/AddFriendViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/lists/ContactsViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/groups/ChatGroupDetailViewController.h"
#include "VyrSDK/MessagingService/UI/groups/ContactSelectionViewController.h"
#include "VyrSDK/MessagingService/UI/groups/CreateGroupViewController.h"
#include "VyrSDK/MessagingService/UI/groups/lists/GroupListViewController.h"
#include "VyrSDK/MessagingService/UI/groups/GroupSettingViewController.h"
#include "VyrSDK/MessagingService/UI/groups/PublicGroupDetailViewController.h"
#include "VyrSDK/MessagingService/UI/groups/PublicGroupListViewController.h"
#include "app/launch/ClientWalk.h"
#include "app/launch/ClientWalkSteps.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/Switch.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TextField.h"

using walksteps::onTop;
using walksteps::until;

namespace {

// The group's name the walk makes.
const std::string kSubject = "值班群";

// The row of the group named `subject` in a list of groups, -1 when it is not there.
template <class Rows>
int rowOfGroup(const Rows& rows, const std::string& subject) {
    // With two groups of the same name the first row wins. The rows need only a subject(), so the
    // user's groups and the public groups both fit.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->subject() == subject) return int(i);
    return -1;
}

}  // namespace

// Starts and ends on the conversation list. The stack grows to the contact list and then the
// groups; makeGroup() and groupScreens() each come back to the groups, while publicGroups() leaves
// its two screens open for the pops at the end.
int ClientWalk::contactScreens() {
    // Not checked for null here: chat() runs earlier and ends the walk when this cast fails.
    auto list = std::dynamic_pointer_cast<ChatListViewController>(app_->chatController());
    step("the contact list's screens");
    auto contactsItem = list->navigationItem().rightBarButtonItem();
    if (!contactsItem || !driver_.tapBarButton(*contactsItem)) return fail("the contacts button cannot be tapped");
    auto contacts = onTop<ContactsViewController>(driver_);
    if (!contacts || !until([&] { return walksteps::contactsLoaded(driver_, *contacts); }, 60))
        return fail("the contact list did not open");
    auto table = contacts->tableView();

    // Section 0 holds the contact list's own rows, not contacts: row 0 opens the requests, row 1
    // the groups. The friends start at section 1.
    if (!driver_.tapRow(*table, {0, 0}) || !arrived(onTop<ApplyViewController>(driver_)))
        return fail("the request list did not open");
    shot("29-requests.png", "the request list");
    if (!goBack()) return fail("the request list cannot be left");

    auto addItem = contacts->navigationItem().rightBarButtonItem();
    if (!addItem || !driver_.tapBarButton(*addItem) || !arrived(onTop<AddFriendViewController>(driver_)))
        return fail("adding a friend did not open");
    shot("30-add-friend.png", "adding a friend");
    if (!goBack()) return fail("adding a friend cannot be left");

    if (!driver_.tapRow(*table, {0, 1})) return fail("the group row cannot be tapped");
    auto groups = onTop<GroupListViewController>(driver_);
    if (!arrived(groups)) return fail("the user's groups did not open");
    shot("31-my-groups.png", "the user's groups");
    // The order matters: the first item creates a group, the second opens the public groups. The
    // size is checked before either is indexed.
    const auto items = groups->navigationItem().rightBarButtonItems();
    if (items.size() < 2) return fail("the group list's bar has no create and public-groups buttons");
    if (int failed = makeGroup(*groups, *items[0])) return failed;
    if (int failed = groupScreens(*groups)) return failed;
    if (int failed = publicGroups(*items[1])) return failed;
    // Four pops, one for each screen still open: public detail to public groups, to the user's
    // groups, to the contact list, to the conversations. A screen added to or left out of
    // publicGroups() changes this count.
    for (int i = 0; i < 4; ++i)
        if (!goBack()) return fail("the contact list's screens cannot be left");
    // goBack() only proves that some other screen came up, so the end of the pops is compared with
    // the list the stage started from.
    if (driver_.topViewController() != list) return fail("the conversation list is not back");
    return 0;
}

int ClientWalk::makeGroup(GroupListViewController& groups, kit::BarButtonItem& create) {
    // A public group of the user's own, with the friend in it, made through the form and the picker.
    step("making a group with \"" + options_.chatWith + "\"");
    if (!driver_.tapBarButton(create)) return fail("the create button cannot be tapped");
    auto form = onTop<CreateGroupViewController>(driver_);
    if (!arrived(form)) return fail("the create-group form did not open");
    // The switch is tapped once and must then read on, so the form has to open with it off; a tap
    // on one already on would turn it off and end the walk here.
    if (!driver_.type(*form->textField(), kSubject) || !driver_.tap(*form->groupTypeSwitch()) ||
        !until([&] { return form->groupTypeSwitch()->isOn(); }))
        return fail("the create-group form cannot be filled in");
    shot("32-group-create.png", "the create-group form");
    if (!driver_.tapBarButton(*form->rightItem())) return fail("\"添加成员\" cannot be tapped");
    auto picker = onTop<ContactSelectionViewController>(driver_);
    if (!arrived(picker)) return fail("the contact picker did not open");
    auto ptable = picker->tableView();
    bool chosen = false;
    // Looks for the friend by user name and stops at the first row that was really tapped. The
    // indices go to the picker's records and its table unchanged, so a friend at section 2, row 1
    // is tapped at {2, 1}; the contact list, by contrast, shifts its sections by one. The row is
    // scrolled into view first, as it may lie outside the visible part.
    for (int sct = 0; sct < ptable->numberOfSections() && !chosen; ++sct)
        for (int r = 0; r < ptable->numberOfRowsInSection(sct) && !chosen; ++r)
            if (ContactSelectionViewController::contactOf(picker->recordAt({sct, r}))->username == options_.chatWith)
                chosen = driver_.scrollRowIntoView(*ptable, {sct, r}) && driver_.tapRow(*ptable, {sct, r});
    // A tap that landed is not enough: the picker must also count someone as selected before its
    // done button is used.
    if (!chosen || !until([&] { return !picker->selectedContacts().empty(); }))
        return fail("the friend cannot be chosen in the picker");
    shot("33-group-picker.png", "the contact picker");
    if (!driver_.tap(*picker->doneButton())) return fail("the picker's done button cannot be tapped");
    // Done has to close both the picker and the form, so the group list itself must be on top
    // again. Waiting for the row as well lets groupScreens() use the result of rowOfGroup()
    // without testing for -1. Creating the group gets 60 seconds instead of the default wait.
    if (!until([&] {
            return driver_.topViewController().get() == &groups && groups.isVisible() &&
                   rowOfGroup(groups.dataSource(), kSubject) >= 0;
        }, 60))
        return fail("the new group is not in the user's groups");
    return 0;
}

// Opens three screens on top of the group list, chat, detail and settings, and closes them again,
// because the public-groups button tapped next belongs to the group list's bar.
int ClientWalk::groupScreens(GroupListViewController& groups) {
    step("opening the group's chat and detail");
    if (!driver_.tapRow(*groups.tableView(), {0, rowOfGroup(groups.dataSource(), kSubject)}))
        return fail("the group's row cannot be tapped");
    auto groupChat = onTop<ChatViewController>(driver_);
    // arrived() comes last so that the title is recorded once the chat has finished its work, and
    // not at all when that wait fails.
    if (!groupChat || !until([&] { return !groupChat->isBusy(); }) || !arrived(groupChat))
        return fail("the group chat did not open");
    shot("34-group-chat.png", "the group chat");
    auto detailItem = groupChat->navigationItem().rightBarButtonItem();
    if (!detailItem || !driver_.tapBarButton(*detailItem)) return fail("the group detail button cannot be tapped");
    auto detail = onTop<ChatGroupDetailViewController>(driver_);
    // The detail counts as open only when it has at least one head to show; the null test must
    // stay in front, since the wait reads through the pointer.
    if (!detail || !until([&] { return !detail->heads().empty(); }) || !arrived(detail))
        return fail("the group detail did not open");
    shot("35-group-detail.png", "the group detail");
    // The message settings are the fourth row of the first section; a row put in above it would
    // shift this index.
    if (!driver_.tapRow(*detail->tableView(), {0, 3}) || !arrived(onTop<GroupSettingViewController>(driver_)))
        return fail("the group's message settings did not open");
    // The page alone, as a person sees it a moment after the group was made: the hint that
    // said so has gone.
    if (!until([&] { return driver_.overlays().empty(); })) return fail("the group's hint stays");
    shot("36-group-settings.png", "the group's message settings");
    // Settings to detail, detail to chat, chat to the group list.
    for (int i = 0; i < 3; ++i)
        if (!goBack()) return fail("the group's screens cannot be left");
    return 0;
}

// Finds the group just made among the public ones, which also shows that the form's switch took
// effect. Returns with the group's detail still on top.
int ClientWalk::publicGroups(kit::BarButtonItem& open) {
    step("opening the public groups");
    if (!driver_.tapBarButton(open)) return fail("the public-groups button cannot be tapped");
    auto publicGroups = onTop<PublicGroupListViewController>(driver_);
    // Reads through publicGroups, so it may run only after the null test below. It is a lambda
    // because the row is looked up afresh at each use: while waiting, and again for the tap.
    auto publicRow = [&] { return rowOfGroup(publicGroups->dataSource(), kSubject); };
    // Rows are looked at only when loading has ended. An empty list or one without the group gives
    // -1 and keeps the wait going until its time is up.
    if (!publicGroups || !until([&] { return !publicGroups->isLoading() && publicRow() >= 0; }) ||
        !arrived(publicGroups))
        return fail("the public groups do not list the new group");
    shot("37-public-groups.png", "the public groups");
    if (!driver_.tapRow(*publicGroups->tableView(), {0, publicRow()})) return fail("the public group cannot be tapped");
    auto publicDetail = onTop<PublicGroupDetailViewController>(driver_);
    // Filled in once the group and its owner's nick name are in, and no longer covered by its wait.
    auto filled = [&] {
        // The page may have no overlay at all, which counts as not covered; one that exists but is
        // hidden counts the same.
        auto hud = UIViewControllerHUD::HUD(*publicDetail);
        return publicDetail->group() && !publicDetail->nameLabel()->text().empty() && !(hud && driver_.isVisible(*hud));
    };
    // The null test has to come first, as `filled` dereferences the page. The title is recorded
    // last, once the content is in.
    if (!publicDetail || !until(filled) || !arrived(publicDetail)) return fail("the public group's detail did not open");
    shot("38-public-group-detail.png", "the public group's detail");
    return 0;
}
