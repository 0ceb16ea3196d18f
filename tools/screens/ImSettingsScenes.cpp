// The chat module's settings screen and the pages it opens: the push-
// notification settings, the black list and the diagnostics page. Nothing in
// the client opens the settings screen, so the gallery pushes it onto the
// device tree's stack; the rest is reached by taps. What the family changes
// it undoes: the push options are left unsaved, the users it blocks are
// unblocked again.
#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/BlackListViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/DebugViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/PushNotificationViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/SettingsViewController.h"
#include "platform/im/Client.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/TestDriver.h"
#include "tools/screens/Scenes.h"

namespace im_settings_scenes {

using screens::SceneContext;

// Taps the row and waits for the page it opens.
template <class T>
std::shared_ptr<T> openRow(SceneContext& c, kit::TableView& table, int row, const std::string& what) {
    c.need(c.driver().tapRow(table, {0, row}), "cannot tap the row " + what);
    c.settle(kit::ViewController::kTransitionDuration + 0.3);
    auto page = std::dynamic_pointer_cast<T>(c.driver().topViewController());
    c.need(page != nullptr, what + " did not open");
    return page;
}

// Back from a page to the settings screen, the way the page offers.
void backTo(SceneContext& c, const std::shared_ptr<SettingsViewController>& settings) {
    auto top = c.driver().topViewController();
    auto left = top->navigationItem().leftBarButtonItem();
    c.need(left ? c.driver().tapBarButton(*left) : c.driver().tapBackButton(), "cannot go back");
    c.settle(kit::ViewController::kTransitionDuration + 0.3);
    c.need(c.driver().topViewController() == settings, "did not go back to the settings screen");
}

void run(SceneContext& c) {
    auto client = im::Client::shared();
    auto& driver = c.driver();
    auto settings = std::make_shared<SettingsViewController>();
    c.push(settings);
    c.shot("chat-settings");

    // Push options: the night hours chosen, then the all-day row asks first.
    auto push = openRow<PushNotificationViewController>(c, *settings->tableView(), SettingsViewController::PushRow,
                                                        "the push settings");
    c.need(driver.tapRow(*push->tableView(), {1, 1}), "cannot choose the night hours");
    c.settle();
    c.shot("push-settings-night");
    c.need(driver.tapRow(*push->tableView(), {1, 0}), "cannot choose all day");
    c.settle();
    auto alerts = driver.alerts();
    c.need(alerts.size() == 1, "the all-day question did not come");
    c.shot("push-settings-all-day");
    c.need(driver.tap(*alerts[0], alerts[0]->cancelButtonIndex()), "cannot answer 否");
    c.settle();
    // Left without saving: the options stay as they were.
    backTo(c, settings);

    // The black list: blocked users of several sections, one swiped.
    const std::vector<std::string> blocked = {"wu_hao", "chen_jie", "lin_yu", "cao_lei", "9527_guard"};
    for (const auto& user : blocked) {
        c.peer(user);
        c.need(!client->blockUser(user), "cannot block " + user);
    }
    auto list = openRow<BlackListViewController>(c, *settings->tableView(), SettingsViewController::BlackListRow,
                                                 "the black list");
    c.settle();
    c.shot("black-list");
    auto table = list->tableView();
    const int chen = 2;  // A, B empty; C holds cao_lei and chen_jie
    c.need(driver.scrollRowIntoView(*table, {chen, 1}), "no row of chen_jie");
    auto cell = table->cellForRow({chen, 1});
    c.need(cell && driver.swipe(*cell, kit::SwipeDirection::Left), "cannot swipe the row of chen_jie");
    c.settle();
    c.shot("black-list-swipe");
    c.need(cell->deleteConfirmationButton() && driver.tap(*cell->deleteConfirmationButton()),
           "cannot tap the delete button");
    c.settle();
    c.need(client->blockedUsers().size() == blocked.size() - 1, "the swipe did not unblock");
    for (const auto& user : client->blockedUsers()) c.need(!client->unblockUser(user), "cannot unblock " + user);
    backTo(c, settings);

    // The diagnostics page, then its upload.
    auto debug = openRow<DebugViewController>(c, *settings->tableView(), SettingsViewController::DebugRow,
                                              "the diagnostics page");
    c.shot("diagnostics");
    c.need(driver.tapText("上传运行日志"), "cannot tap the upload button");
    auto uploaded = [&] {
        for (const auto& o : driver.overlays())
            if (o->labelText() == "上传成功") return true;
        return false;
    };
    c.need(c.pump(uploaded, 10), "the upload did not finish");
    c.settle(0.5);
    c.shot("diagnostics-uploaded");
    c.settle(3);  // the hint goes
    backTo(c, settings);
    c.back();
}

const bool registered = screens::registerSceneFamily(
    {41,
     {
         {"chat-settings", "Chat settings", "The messaging module's settings screen, pushed by the gallery (nothing in the client opens it): the automatic sign-in switch showing the library's setting, the three pages, and the sign-out button naming the signed-in messaging user.", false},
         {"push-settings-night", "Push settings, night hours", "The push-notification settings with the night row chosen by a tap: its checkmark, the details switch as the service keeps it, the save button in the bar.", false},
         {"push-settings-all-day", "Push settings, all-day question", "The all-day row tapped: the question before no push comes at all (answered 否 next; the page is left unsaved).", false},
         {"black-list", "Black list", "Five users blocked through the library: their names in the sections of their first pinyin letter, a name starting with a digit under #, the index of the non-empty sections on the right.", false},
         {"black-list-swipe", "Black list, swipe", "A leftward swipe on chen_jie's row: its delete button, whose tap unblocks the user.", false},
         {"diagnostics", "Diagnostics", "The diagnostics page: the messaging library's version and the upload button.", false},
         {"diagnostics-uploaded", "Diagnostics, uploaded", "The run-time log uploaded to the messaging server: the hint that it arrived.", false},
     },
     run});

}  // namespace im_settings_scenes
