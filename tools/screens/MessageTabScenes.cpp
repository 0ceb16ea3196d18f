// The message tab, reached by its tab as a person does: its empty list, the
// edit bar and its confirmation; then the detail screen, which no row opens,
// pushed onto the device tree's stack.
#include "app/base/AppDelegate.h"
#include "monitor/screens/MessageIndexController.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TestDriver.h"
#include "tools/screens/Scenes.h"

namespace message_tab_scenes {

// Walks the message tab through its states with taps and takes a shot at each resting point, under
// the names registered with the scene family below. The steps form one chain: the edit bar must be
// up before delete all can be found, and the confirmation must be cancelled before the edit button
// is tapped again. The tab is then left as it was found, and the detail screen is pushed and
// popped on its own.
void messageTab(screens::SceneContext& c) {
    auto tab = c.app().messageController();
    c.need(tab && c.driver().tapTab(2), "cannot tap the message tab");
    c.settle(1);
    c.need(c.driver().topViewController() == tab, "the message tab did not show");
    c.shot("message-tab-empty");

    auto edit = tab->navigationItem().rightBarButtonItem();
    c.need(edit && c.driver().tapBarButton(*edit), "cannot tap the edit button");
    // The wait follows the controller's own animation time with 0.3 to spare, so the bar has
    // stopped moving when the shot is taken even if that duration is changed.
    c.settle(MessageIndexController::kEditBarDuration + 0.3);
    c.shot("message-tab-editing");

    auto deleteAll = c.driver().findByText("全部删除");
    c.need(deleteAll && c.driver().tap(*deleteAll), "cannot tap delete all");
    c.settle();
    c.shot("message-tab-delete-confirm");
    auto alerts = c.driver().alerts();
    // The size is tested first, so alerts[0] is never read from an empty list, and a second alert
    // also counts as a failure. Button 0 is the one that cancels.
    c.need(alerts.size() == 1 && c.driver().tap(*alerts[0], 0), "cannot cancel the confirmation");
    c.settle();
    // The item fetched before editing began is tapped again: one button both starts and ends
    // editing.
    c.need(c.driver().tapBarButton(*edit), "cannot tap the cancel button");
    c.settle(MessageIndexController::kEditBarDuration + 0.3);
    c.need(c.driver().tapTab(0), "cannot go back to the device-tree tab");
    c.settle(1);

    auto detail = std::make_shared<MessageDetailViewController>();
    c.push(detail);
    c.settle();
    c.shot("message-detail");
    c.back();
}

const bool registered = screens::registerSceneFamily(
    {30,
     {
         {"message-tab-empty", "Message tab", "The third tab: its list has no source and shows the placeholder \"空空如也\"; the edit button on the bar.", false},
         {"message-tab-editing", "Message tab, editing", "\"编辑\" tapped: the bar with \"全部已读\" and \"全部删除\" has slid up over the bottom of the window; the button reads \"取消\".", false},
         {"message-tab-delete-confirm", "Message tab, delete all", "\"全部删除\" tapped: the confirmation (it changes nothing whichever button is taken).", false},
         {"message-detail", "Notice detail", "The detail screen (no row opens it): one fixed sample notice with the service's telephone number.", false},
     },
     messageTab});

}  // namespace message_tab_scenes
