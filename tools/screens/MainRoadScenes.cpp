// The main road: the log-in form of a freshly launched client in each of its
// states, signing in; the device tree (a node closed, the alerts of an expired
// and an offline camera, the search, the refreshes); the screens pushed on the
// tree's stack (the forgotten password, the request list empty and with rows);
// the live view with its panels, hints, a swipe to the neighbour camera and a
// camera that cannot be reached; and the next start, signed in again by the
// splash.
#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"
#include "app/base/AppDelegate.h"
#include "app/signin/AutoLoginViewController.h"
#include "app/signin/LoginViewController.h"
#include "app/base/UIViewControllerHUD.h"
#include "monitor/screens/MonitorButton.h"
#include "monitor/screens/MonitorGroupTableViewCell.h"
#include "monitor/screens/MonitorIndexController.h"
#include "monitor/screens/MonitorListTableViewCell.h"
#include "monitor/screens/MonitoringLandscapeController.h"
#include "platform/im/Client.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/SearchBar.h"
#include "platform/kit/ui/SearchDisplayController.h"
#include "platform/kit/ui/SegmentedControl.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/Window.h"
#include "sim/platform/LookupServer.h"
#include "sim/relay/RelayServer.h"
#include "tools/screens/Scenes.h"

namespace main_road_scenes {

using screens::SceneContext;

// loginForm types this account in; restart types nothing and relies on the client having
// remembered it from there.
constexpr const char* kUser = "demo";
constexpr const char* kPassword = "demo123";
// The look-up service holds its answer this long while a progress state is taken.
constexpr int kHeldAnswerMs = 3000;

// Must be pushed before the action whose request it is to hold up. The 3000 ms leave room for the
// settle of 0.5 s (1 s in restart) and the shot that follows, so the picture is taken while the
// client still waits.
sim::LookupFault HeldAnswer() {
    sim::LookupFault f;
    f.delayMs = kHeldAnswerMs;
    return f;
}

// ---- touches

void tap(SceneContext& c, const kit::View& view, const std::string& what) {
    // The driver reports whether the tap landed, and a miss is raised here at once, so a later
    // shot is not taken of a screen that never got the touch. The text in what only names the
    // target in the message.
    c.need(c.driver().tap(view), "cannot tap " + what);
}
// A tap on a spot with nothing to press (it takes the focus away from a field).
void tapAt(SceneContext& c, kit::Point p) { c.driver().tapAt(p); }
// Typing leaves the focus in the field and the keyboard up, so callers wait for its animation or
// call keyboardDown before they go on.
void typeInto(SceneContext& c, kit::TextField& field, const std::string& text, const std::string& what) {
    c.need(c.driver().type(field, text), "cannot type into " + what);
}

// ---- the log-in form

std::shared_ptr<LoginViewController> form(SceneContext& c) {
    // The cast gives null both when nothing is presented and when some other screen is, so one
    // null test by the caller covers both cases.
    return std::dynamic_pointer_cast<LoginViewController>(c.app().monitorController()->presentedViewController());
}

// It presses and returns without waiting for an answer, which lets the caller catch the states in
// between. The button is under the keyboard while that is up, so callers run keyboardDown first.
void pressLogin(SceneContext& c) {
    auto button = c.driver().findByTag(LoginViewController::kLoginTag);
    c.need(button != nullptr, "no log-in button");
    tap(c, *button, "the log-in button");
}

// Puts the focus away, so the keyboard goes down (a tap on the heading).
void keyboardDown(SceneContext& c) {
    // The focus leaves by a touch, as a person would do it, and the wait outlasts the keyboard's
    // animation by 0.1 s so that neither a shot nor the next tap meets a half-lowered form.
    tapAt(c, {160, 40});
    c.settle(kit::Keyboard::animationDuration() + 0.1);
}

// One form goes through all its states in order: no password, a wrong one, then the right one. It
// ends with the form gone and the tree filled, which is where deviceTree starts.
void loginForm(SceneContext& c) {
    auto monitor = c.app().monitorController();
    c.need(form(c) != nullptr, "the log-in form is not shown");
    auto login = form(c);
    c.shot("login-empty");

    // The user name is typed only once and serves all three presses of the log-in button below;
    // from here on only the password changes.
    typeInto(c, *login->accountText(), kUser, "the user name");
    c.settle(kit::Keyboard::animationDuration() + 0.1);
    tap(c, *login->PSDText(), "the password field");
    c.settle(kit::Keyboard::animationDuration() + 0.1);
    c.shot("login-keyboard");

    // The keyboard covers the log-in button; the form scrolls up to it under a finger.
    auto button = c.driver().findByTag(LoginViewController::kLoginTag);
    c.need(button != nullptr, "no log-in button");
    c.need(c.driver().scrollIntoView(*button), "the form cannot be dragged to its log-in button");
    // The button must have come into view by the drag alone. Had the keyboard gone down, the
    // button would be uncovered anyway and the shot would show a different state.
    c.need(login->PSDText()->isFirstResponder(), "the drag put the keyboard away");
    c.shot("login-keyboard-scrolled");

    // The password is still empty at this press, which is what brings up the hint.
    keyboardDown(c);
    pressLogin(c);
    c.settle(0.5);
    c.shot("login-hint");
    // The hint is waited out with a second to spare, so that it cannot be taken for the answer to
    // the wrong password that is awaited next.
    c.settle(UIViewControllerHUD::kHintSeconds + 1);

    typeInto(c, *login->PSDText(), "wrong", "the password");
    keyboardDown(c);
    pressLogin(c);
    // An overlay by itself is not enough, since one is also up while the sign-in runs. Only its
    // text mode means that the answer has come.
    c.need(c.pump([&] {
               auto hud = UIViewControllerHUD::HUD(*login);
               return hud && hud->mode() == kit::ProgressOverlayMode::Text;
           }),
           "the wrong password got no answer");
    c.settle(0.2);
    c.shot("login-failed");
    c.settle(2.5);

    // The field is emptied first so that the right password stands alone, whatever the failed
    // attempt left in it.
    c.need(c.driver().clear(*login->PSDText()), "cannot clear the password");
    typeInto(c, *login->PSDText(), kPassword, "the password");
    keyboardDown(c);
    c.shot("login-filled");

    // The delay goes in before the press. With the answer held for 3 s, the shot 0.5 s after the
    // press falls well inside the wait.
    c.lookup().pushFault(HeldAnswer());
    pressLogin(c);
    c.settle(0.5);
    c.shot("login-progress");
    // Either sign will do: the form is on its way out, or nothing is presented any more. The
    // pointer held in login keeps the form alive, so it can still be asked after it has left the
    // screen.
    c.need(c.pump([&] { return login->isBeingDismissed() || !monitor->presentedViewController(); }, 40),
           "the sign-in did not complete");
    c.settle(1);
    // The scenes that follow look up rows by title, so an empty tree is reported here and not as a
    // missing row later.
    c.need(!monitor->nodesArray().empty(), "the device tree is empty");
}

// ---- the device tree

int rowOf(SceneContext& c, const std::string& title) {
    // A node's place in the array is used as its row in section 0: a title found third gives row
    // 2. The match is exact and the first of equal titles wins. Closing a node or refreshing
    // shifts the places, so the row is looked up anew for each use and not kept.
    const auto& rows = c.app().monitorController()->nodesArray();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->title() == title) return int(i);
    c.need(false, "no row \"" + title + "\"");
    return -1;
}

// Cell has to fit the kind of row: MonitorGroupTableViewCell for a node, MonitorListTableViewCell
// for a camera. A wrong choice makes the cast null and ends in the same message as a row that is
// off screen.
template <class Cell>
std::shared_ptr<Cell> cellOf(SceneContext& c, const std::string& title) {
    auto table = c.app().monitorController()->tableView();
    const int row = rowOf(c, title);
    // A table has cells only for rows on screen, so the row is brought to the middle first.
    // Scrolling without animation and laying out at once makes the cell available on the next
    // line, with no settle in between.
    table->scrollToRow({0, row}, kit::TableViewScrollPosition::Middle, false);
    table->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<Cell>(table->cellForRow({0, row}));
    c.need(cell != nullptr, "the row \"" + title + "\" is not on screen");
    return cell;
}

// The camera must be one whose live button raises an alert instead of opening the live view. The
// alert is closed again before returning, so these calls can follow one another.
void alertShot(SceneContext& c, const std::string& camera, const std::string& name) {
    tap(c, *cellOf<MonitorListTableViewCell>(c, camera)->startMonitoringBtn(), "the live button of " + camera);
    c.settle(0.5);
    auto alerts = c.driver().alerts();
    c.need(!alerts.empty(), "no alert for " + camera);
    c.shot(name);
    // The last alert in the list is taken as the one just raised, and its button 0 closes it.
    c.need(c.driver().tap(*alerts.back(), 0), "cannot close the alert");
    c.settle(0.5);
}

// cellOf leaves the list scrolled to wherever its row was. A pull to refresh needs the list at its
// top, so this comes before each one.
void scrollToTop(SceneContext& c) {
    auto table = c.app().monitorController()->tableView();
    table->scrollToRow({0, 0}, kit::TableViewScrollPosition::Top, false);
    table->layoutIfNeeded();
}

// Every change made here is undone before the end: the node is reopened, the alerts closed, the
// search left and the look-up service answering again. The later scenes need the whole tree to
// find their cameras.
void deviceTree(SceneContext& c) {
    auto monitor = c.app().monitorController();
    auto table = monitor->tableView();
    c.shot("tree-filled");

    auto warehouse = cellOf<MonitorGroupTableViewCell>(c, "Warehouse");
    tap(c, *warehouse->cellBtn(), "the row of Warehouse");
    c.settle(0.5);
    scrollToTop(c);
    c.shot("tree-collapsed");
    // The cell is fetched again instead of reusing warehouse, because the table may show the row
    // in another cell after the list has changed and scrolled. This second tap reopens the node.
    tap(c, *cellOf<MonitorGroupTableViewCell>(c, "Warehouse")->cellBtn(), "the row of Warehouse");
    c.settle(0.5);

    // The title is the whole text of the row, with its suffix, since rowOf compares for equality;
    // "Aisle 3" alone would find nothing.
    alertShot(c, "Aisle 3(已到期)", "tree-expired");
    alertShot(c, "机房", "tree-offline");

    // The search bar sits above the first row: the list is pulled down to it.
    c.need(c.driver().drag(*table, {0, 80}), "cannot drag the list down to its search bar");
    c.settle(0.5);
    auto search = monitor->searchBar();
    typeInto(c, *search->textField(), "Lobby", "the search bar");
    c.settle(kit::Keyboard::animationDuration() + 0.5);
    c.shot("tree-search");
    // The search is left through its cancel button when that can be seen, and otherwise switched
    // off directly. Either way the results must be gone from over the list before it is pulled
    // down again.
    if (auto cancel = search->cancelButton(); cancel && c.driver().isVisible(*cancel))
        tap(c, *cancel, "the search's cancel button");
    else
        monitor->strongSearchDisplayController()->setActive(false, false);
    c.settle(1);

    // Holds the sign-in of the refresh for 3 s, so the spinner is still turning when the shot is
    // taken half a second after the pull.
    c.lookup().pushFault(HeldAnswer());
    scrollToTop(c);
    c.driver().pullToRefresh(*table, 90);
    c.settle(0.5);
    c.shot("tree-refreshing");
    c.need(c.pump([&] { return !monitor->isRefreshLogin(); }, 40), "the refresh did not end");
    // The end of the sign-in is not yet the new tree: the rows are rebuilt after a further delay,
    // so they are checked only once that has passed.
    c.settle(MonitorIndexController::kRefreshRebuildDelay + 1);
    c.need(!monitor->nodesArray().empty(), "the tree did not come back after the refresh");

    // A refresh that cannot sign in keeps the rows and says so; another one brings the tree back.
    for (bool fails : {true, false}) {
        // The refusal stays set until it is changed, so the order of the two passes matters: the
        // first takes the failure, the second lifts it and leaves the service answering for the
        // scenes after this one.
        c.lookup().setRefuse(fails);
        scrollToTop(c);
        c.driver().pullToRefresh(*table, 90);
        c.need(c.pump([&] { return !monitor->isRefreshLogin(); }, 40), "the refresh did not end");
        // After a failure there is no rebuild to wait for, and the shot has to come while the hint
        // is still up. After a success the rebuild delay counts, as above.
        c.settle(fails ? 0.5 : MonitorIndexController::kRefreshRebuildDelay + 1);
        if (fails) {
            c.shot("tree-refresh-failed");
            c.settle(UIViewControllerHUD::kHintSeconds + 1);
        }
    }
    // A failed refresh keeps the old rows, so a list that is not empty proves little here; the
    // first row must also have its node data.
    c.need(!monitor->nodesArray().empty() && monitor->nodesArray().front()->m_pNodeData(),
           "the tree did not come back after the refresh");
}

// ---- screens reached from the tab's stack

void otherScreens(SceneContext& c) {
    // Each push in this scene is matched by a back, because openLive and leaveLive expect the
    // device tree's controller to be the one under the live view.
    c.push(std::make_shared<ForgetPsdViewController>());
    c.shot("forget-password-open");
    c.back();

    // The shared list is kept at hand so that its rows can be counted below as the events arrive,
    // while it is on screen.
    auto list = ApplyViewController::shareController();
    c.push(list);
    c.shot("requests-empty");

    // The application's messaging events turn what arrives into rows.
    auto client = im::Client::shared();
    const std::string me = client->currentUsername();
    // Oldest first: the list keeps the newest on top.
    std::string group;
    // An empty group means no answer yet and "?" means the request failed. The wait therefore ends
    // on either, and the second half of the check tells them apart.
    client->createGroup("总部值班", "", {}, "", {im::GroupStyle::PublicNeedsApproval, 0},
                        [&](im::GroupPtr g, im::OptError) { group = g ? g->groupId() : "?"; });
    c.need(c.pump([&] { return !group.empty(); }) && group != "?", "cannot make the user's group");
    bool applied = false;
    c.peer("zhang_min")->applyJoinPublicGroup(group, "总部值班", "我是新来的保安", [&](auto, auto) { applied = true; });
    // Each request is awaited before the next is sent, with the count going 1, 2, 3. That fixes
    // the order of the rows: friend request on top, then the invitation, then the application.
    c.need(c.pump([&] { return applied && list->dataSource().size() == 1; }), "the application did not arrive");
    std::string invited;
    c.peer("li_wei")->createGroup("仓库夜班", "", {me}, "一起看仓库的摄像头", {im::GroupStyle::PrivateMembersInvite, 0},
                                  [&](im::GroupPtr g, im::OptError) { invited = g ? g->groupId() : "?"; });
    // The wait is for the row in this user's list, not for the inviter's callback: the invitation
    // counts only once it has arrived on this side.
    c.need(c.pump([&] { return list->dataSource().size() == 2; }), "the invitation did not arrive");
    // The call hands back its error directly, and an empty one means success, hence the negation.
    c.need(!c.peer("wang_fang")->sendFriendRequest(me, "我是仓库的小王"), "cannot send a friend request");
    c.need(c.pump([&] { return list->dataSource().size() == 3; }), "the friend request did not arrive");
    // The friend request's row asks the user-info loader for the nick; its
    // queue answers in order, so a question asked after it is answered after it.
    bool looked = false;
    // Any answer sets the flag, whether the user was found or not. What matters is only that the
    // loader has got past the row's own question.
    EMUserInfoLoader::sharedInstance()->fetchUserInfoWithUserName("wang_fang",
                                                                  [&](const auto&, const auto&) { looked = true; });
    c.need(c.pump([&] { return looked; }), "the user-info loader did not answer");
    c.settle(0.5);
    c.shot("requests-rows");
    c.back();
}

// ---- the live view

std::shared_ptr<MonitoringLandscapeController> openLive(SceneContext& c, const std::string& camera) {
    // The relay must be prepared before this is called, since the play starts by itself after
    // kStartDelay. Callers wait out that delay themselves; only the opening transition is waited
    // for here.
    scrollToTop(c);
    tap(c, *cellOf<MonitorListTableViewCell>(c, camera)->startMonitoringBtn(), "the live button of " + camera);
    auto nav = c.app().monitorController()->navigationController();
    // The new controller is already on top of the stack right after the tap, while its transition
    // still runs, so it can be fetched before the settle.
    auto live = std::dynamic_pointer_cast<MonitoringLandscapeController>(nav->topViewController());
    c.need(live != nullptr, "the live view did not open");
    c.settle(kit::ViewController::kTransitionDuration + 0.1);
    return live;
}

// The stack lets go of the controller when it closes, and live is read in the wait after the tap.
// The caller must therefore hold its own pointer until this returns.
void leaveLive(SceneContext& c, MonitoringLandscapeController& live) {
    tap(c, *live.backButton, "the back button of the live view");
    // The screen leaves once the play has stopped.
    c.need(c.pump([&] { return !live.isMonitoring; }, 20), "the play did not stop");
    c.settle(kit::ViewController::kTransitionDuration + 0.5);
    auto nav = c.app().monitorController()->navigationController();
    c.need(nav->topViewController() == c.app().monitorController(), "the live view did not close");
}

// The panel counts as open while its button is first responder. It slides like the keyboard, so
// the keyboard's duration is the right wait.
void closePanel(SceneContext& c, MonitorButton& button) {
    // A tap on the picture away from the panel closes it.
    tapAt(c, {300, 100});
    c.settle(kit::Keyboard::animationDuration() + 0.1);
    c.need(!button.isFirstResponder(), "the panel did not close");
}

// The camera sends a fixed number of frames: its last picture is shown once
// nothing new has come for a second.
void waitForLastPicture(SceneContext& c, MonitoringLandscapeController& live) {
    // With picture A up and B arriving, the first round ends early and makes B the last; the
    // second runs its full second without a change and returns. A missing picture that stays
    // missing also returns, so callers first make sure that one is shown. A camera sending without
    // a pause would keep this going, hence the frame limits.
    for (auto last = live.monitorView->image();;) {
        c.pump([&] { return live.monitorView->image() != last; }, 1.0);
        if (live.monitorView->image() == last) return;
        last = live.monitorView->image();
    }
}

// The first play stalls before its first frame: the screen waits.
void liveLoading(SceneContext& c) {
    auto& lobby = c.relay("cam-102");
    sim::RelayScript stall;
    // The relay takes the connection but sends no frame, which keeps the spinner up for as long as
    // the scene needs.
    stall.frameLimit = 0;
    lobby.setScript(stall);
    auto live = openLive(c, "Lobby");
    c.settle(MonitoringLandscapeController::kStartDelay + 0.2);
    // This must be the first connection the "Lobby" relay gets in the whole run. livePlaying
    // builds on that and counts its own frames under connection 2.
    c.need(c.pump([&] { return lobby.connections() == 1; }), "the live view did not reach the relay");
    c.settle(0.5);
    c.shot("live-loading");
    leaveLive(c, *live);
}

std::shared_ptr<MonitoringLandscapeController> livePlaying(SceneContext& c) {
    auto& lobby = c.relay("cam-102");
    sim::RelayScript limited;
    // Replaces the stalling script before the view is opened again, so the same camera now sends a
    // fixed number of frames and comes to rest on one picture.
    limited.frameLimit = screens::kCameraFrames;
    lobby.setScript(limited);
    auto live = openLive(c, "Lobby");
    c.settle(MonitoringLandscapeController::kStartDelay + 0.2);
    // Counts only frames of the second connection, the one opened just above; the first belongs to
    // liveLoading.
    auto sent = [&] {
        int n = 0;
        for (const auto& f : lobby.sentFrames()) n += f.connection == 2;
        return n;
    };
    // Frames sent are not yet frames shown, so one picture on screen is asked for as well, and the
    // wait below then lets the last one arrive.
    c.need(c.pump([&] { return sent() == screens::kCameraFrames && live->monitorView->image(); }, 30),
           "the camera did not play");
    waitForLastPicture(c, *live);
    c.settle(0.5);
    c.shot("live-playing");
    return live;
}

// The PTZ panel, then its zoom and preset tabs, chosen with a tap on their segment; the
// recording and talk-back buttons, which say they are not available.
void livePanels(SceneContext& c, MonitoringLandscapeController& live) {
    tap(c, *live.ptzButton, "the PTZ button");
    c.settle(kit::Keyboard::animationDuration() + 0.2);
    c.need(live.ptzButton->isFirstResponder() && live.ptzButton->segment, "the PTZ panel did not open");
    c.shot("live-ptz");
    for (auto [index, name] : {std::pair{1, "live-ptz-zoom"}, std::pair{4, "live-ptz-presets"}}) {
        auto segment = live.ptzButton->segment;
        const kit::Rect b = segment->bounds();
        const double width = b.width() / segment->numberOfSegments();
        // The tap goes to the middle of the segment: with a control 300 wide and 5 segments each
        // is 60 wide, so index 1 is hit at 90 and index 4 at 270. Converting to a null view gives
        // window coordinates, which tapAt takes.
        tapAt(c, segment->convertPoint({b.origin.x + width * (index + 0.5), b.origin.y + b.height() / 2}, nullptr));
        c.settle(0.3);
        c.need(segment->selectedSegmentIndex() == index, std::string("the tap did not choose the tab of ") + name);
        c.shot(name);
    }
    // The panel is closed first, so that the checks below can tell a newly opened panel from this
    // one.
    closePanel(c, *live.ptzButton);
    // The name serves both as the name of the shot and as the text of a failure.
    for (auto [button, name] : {std::pair{live.recordButton, "live-record-hint"},
                                std::pair{live.intercomButton, "live-talk-hint"}}) {
        tap(c, *button, name);
        c.settle(0.5);
        c.need(!button->isFirstResponder(), std::string("a panel opened for ") + name);
        c.shot(name);
        c.settle(UIViewControllerHUD::kHintSeconds + 1);
    }
}

// The place list, the guard button's hint, a snapshot and the bars hidden by a tap.
void liveHints(SceneContext& c, MonitoringLandscapeController& live) {
    tap(c, *live.nameButton, "the place name");
    c.settle(0.3);
    c.shot("live-places");
    // The entries carry the place text with an index: for "Lobby" the first one reads "Lobby[0]".
    // Finding it also proves that the list is open.
    auto choice = c.driver().findByText(live.placeString + "[0]");
    c.need(choice != nullptr, "no place list");
    tap(c, *choice, "a place");
    c.settle(0.3);

    tap(c, *live.aegistButton, "the guard button");
    c.settle(0.5);
    c.shot("live-hint");
    c.settle(UIViewControllerHUD::kHintSeconds + 1);

    // The snapshot's hint comes once the picture is on disk.
    tap(c, *live.screenButton, "the snapshot button");
    // The newest overlay is compared by its text, so an overlay with another message does not end
    // the wait.
    c.need(c.pump([&] {
               auto overlays = c.driver().overlays();
               return !overlays.empty() && overlays.back()->labelText() == MonitoringPlayController::kSnapshotSaved;
           }),
           "the snapshot was not saved");
    c.settle(0.5);
    c.shot("live-snapshot");
    c.settle(UIViewControllerHUD::kHintSeconds + 1);

    tapAt(c, {160, 284});
    c.settle(0.3);
    c.shot("live-bars-hidden");
    // The same tap brings the bars back. leaveLive needs the back button in the top bar, so the
    // bars must not stay hidden.
    tapAt(c, {160, 284});
    c.settle(0.3);
}

// A swipe to the left plays the camera before this one in its node.
void liveNeighbour(SceneContext& c, MonitoringLandscapeController& live) {
    auto& gate = c.relay("cam-101");
    // Kept from before the swipe, because the old picture may still be up while the new camera
    // connects. Only a different one shows that the neighbour plays.
    auto lastPicture = live.monitorView->image();
    c.need(c.driver().swipe(*live.topView, kit::SwipeDirection::Left), "the swipe did not land");
    c.need(c.pump([&] { return !live.isMonitoring || live.camera()->m_strCameraId == "cam-101"; }, 20),
           "the swipe did not change the camera");
    c.need(c.pump([&] {
               int n = 0;
               for (const auto& f : gate.sentFrames()) n += f.connection == 1;
               // The count must come to exactly kCameraFrames on this relay's first connection, so
               // "cam-101" must not have been played earlier in the run.
               return n == screens::kCameraFrames && live.monitorView->image() &&
                      live.monitorView->image() != lastPicture;
           }, 30),
           "the neighbour camera did not play");
    waitForLastPicture(c, live);
    c.settle(0.5);
    c.shot("live-neighbour");
}

// A camera whose relay cannot be reached: the play gives up and the picture says so, also
// once a hint would have gone.
void liveUnplayable(SceneContext& c) {
    auto& lobby = c.relay("cam-102");
    // The refusal is set before the view opens, so the very first attempt to connect already
    // fails.
    lobby.setRefuse(true);
    auto live = openLive(c, "Lobby");
    c.settle(MonitoringLandscapeController::kStartDelay + 0.2);
    c.need(c.pump([&] {
               // Both signs are needed: the spinner has stopped and the failure text is up.
               return !live->loadingView->isAnimating() &&
                      c.driver().findByText(MonitoringPlayController::kRelayFailedText) != nullptr;
           }, 60),
           "the unreachable camera did not give up");
    c.settle(UIViewControllerHUD::kHintSeconds + 1);
    c.shot("live-unplayable");
    leaveLive(c, *live);
    // Lifts the refusal again, so it does not outlast this scene.
    lobby.setRefuse(false);
}

// The order is fixed by the connection numbers on the relays: the stalled play comes first, the
// full play second. One live view serves the panels, hints and neighbour, and it must be closed
// before the unreachable camera is opened from the tree.
void liveView(SceneContext& c) {
    liveLoading(c);
    auto live = livePlaying(c);
    livePanels(c, *live);
    liveHints(c, *live);
    liveNeighbour(c, *live);
    leaveLive(c, *live);
    // Lets go of the closed view, so this function does not keep it alive while the next one
    // opens.
    live.reset();
    liveUnplayable(c);
}

// ---- the next start: the remembered user is signed in by the splash

void restart(SceneContext& c) {
    // The delay is pushed from inside the relaunch, not after it has returned, when the splash
    // might already have asked. The shot 1 s later then falls within the 3 s of waiting.
    c.relaunch([&] { c.lookup().pushFault(HeldAnswer()); });
    c.settle(1);
    c.need(std::dynamic_pointer_cast<AutoLoginViewController>(c.app().monitorController()->presentedViewController()) !=
               nullptr,
           "the automatic log-in did not start");
    c.shot("auto-login-waiting");
    // Fetched after the relaunch, since a pointer from before it would belong to the earlier
    // start.
    auto monitor = c.app().monitorController();
    c.need(c.pump([&] {
               auto shown = monitor->presentedViewController();
               return !shown || shown->isBeingDismissed();
           }, 40),
           "the automatic log-in did not complete");
    c.settle(1);
}

// The order cannot be changed freely: each scene starts where the one before it stopped, from the
// sign-in that fills the tree to the restart that needs a remembered user.
void run(SceneContext& c) {
    loginForm(c);
    deviceTree(c);
    otherScreens(c);
    liveView(c);
    restart(c);
}

// Initialising this constant is what registers the scenes, so nothing has to call into this file.
// The first text of each entry is the name passed to c.shot and must match it exactly; the closing
// flag is true for the live view's entries, which are in landscape.
const bool registered = screens::registerMainRoad(
    {{
         {"login-empty", "Log-in form, empty", "The form as the client starts: user name and password fields, log-in and trial buttons.", false},
         {"login-keyboard", "Log-in form, keyboard up", "The user name typed, the password field in focus: the keyboard is up and the form has moved the field above it.", false},
         {"login-keyboard-scrolled", "Log-in form, dragged up", "With the keyboard still up, the form dragged up by a finger: the log-in button, which the keyboard covered, shows above it and can be tapped.", false},
         {"login-hint", "Log-in form, hint", "Log-in pressed with no password: the hint asks for one.", false},
         {"login-filled", "Log-in form, filled", "User name and password typed (the password as dots), keyboard down.", false},
         {"login-failed", "Log-in form, wrong password", "The platform refused the password: the overlay shows the failure text.", false},
         {"login-progress", "Log-in form, signing in", "Log-in pressed with the right password: the progress overlay while the platform answers.", false},
         {"tree-filled", "Device tree", "Signed in: the organisations with their cameras, each camera row with its picture, live and history buttons.", false},
         {"tree-collapsed", "Device tree, a node closed", "The node \"Warehouse\" closed with its arrow: its cameras are gone from the list.", false},
         {"tree-expired", "Device tree, expired camera", "The live button of an expired camera (\"Aisle 3\"): the alert says the camera has expired.", false},
         {"tree-offline", "Device tree, offline camera", "The live button of an offline camera (\"机房\"): the alert says the camera is not online.", false},
         {"tree-search", "Device tree, searching", "The list pulled down to its search bar and \"Lobby\" typed, keyboard up: the results over the list are the cameras whose name holds the text, each under its node.", false},
         {"tree-refreshing", "Device tree, refreshing", "The list pulled down past its top: the refresh spinner while it signs in again; the rows stay until the new tree replaces them.", false},
         {"tree-refresh-failed", "Device tree, refresh failed", "A refresh that could not sign in (the look-up service refused): the rows stay as they were and the hint says the log-in failed.", false},
         {"forget-password-open", "Forgotten password", "The forgotten-password screen pushed onto the tab's stack (no button of the form leads to it yet): its title and nothing else.", false},
         {"requests-empty", "Request list, empty", "The request list of the messaging account with nothing to answer.", false},
         {"requests-rows", "Request list with rows", "An application to join the user's group, a group invitation and a friend request, handed in in that order (newest on top), each with refuse and accept, the first row just below the bar; the friend request's sender is no user of the platform, so the row names the sender by user name with the default head.", false},
         {"live-loading", "Live view, waiting", "The live view of \"Lobby\" before its first picture: the spinner over the black screen, bars up.", true},
         {"live-playing", "Live view, playing", "\"Lobby\" playing in landscape: the decoded picture with the top bar (back, title, data figure), the place name, the PTZ button and the bottom bar.", true},
         {"live-ptz", "Live view, PTZ panel", "The PTZ button tapped: the panel with the direction pad and the zoom, aperture, focus and preset tabs, up from the bottom of the landscape screen.", true},
         {"live-ptz-zoom", "Live view, PTZ zoom", "The zoom tab of the PTZ panel: minus and plus buttons in place of the pad.", true},
         {"live-ptz-presets", "Live view, PTZ presets", "The preset tab of the PTZ panel: the preset number field with its call and set buttons.", true},
         {"live-record-hint", "Live view, recording hint", "The recording button tapped: the hint that recording is not available (the platform has no request for it); no panel opens and nothing counts.", true},
         {"live-talk-hint", "Live view, talk-back hint", "The talk-back button tapped: the hint that talk-back is not available (the platform has no request for it); no panel opens and no microphone records.", true},
         {"live-places", "Live view, place list", "The place name tapped: the list of places under it.", true},
         {"live-hint", "Live view, guard hint", "The guard button tapped: the hint that arming a camera is not available (the platform has no request for it); the button keeps its state.", true},
         {"live-snapshot", "Live view, snapshot saved", "The snapshot button tapped: the picture on screen has been written as a PNG into the pictures folder, and only then the hint says so.", true},
         {"live-bars-hidden", "Live view, bars hidden", "A tap on the picture: the bars are hidden; the data figure, the place name and the PTZ button stay.", true},
         {"live-neighbour", "Live view, neighbour camera", "A swipe to the left on the picture: the camera before \"Lobby\" in its node (\"正门\", 704 x 576; the camera draws its name as \"??\") plays fitted to its own size, and the place name names it; the bars a tap hid and the next tap brought back are all up.", true},
         {"live-unplayable", "Live view, camera unreachable", "\"Lobby\" opened while its relay refuses every connection, also at the address the platform gives again: the spinner has stopped and, three seconds on, the black picture still says the connection failed (until a new play starts or the person leaves); back leaves.", true},
         {"auto-login-waiting", "Automatic log-in", "The next start of the client: the splash signs the remembered user in.", false},
     },
     run});

}  // namespace main_road_scenes
