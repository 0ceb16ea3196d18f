/*
 * Drives the running client through its window as a person would, from the log-in form to the
 * alert that the account is used elsewhere. run is the way in: it signs in and plays two cameras,
 * then chat takes over and ends in elsewhere, with the other screens visited in between if
 * everyScreen is set. A step acts through driver_, then runs the main loop until the expected
 * state shows or a time limit passes. A failed step keeps its reason in error_ and its 1 is passed
 * up, which ends the walk. Stages depend on the screen the one before left on top, and seen_
 * gathers what was observed.
 */
#include "app/ClientWalk.h"

#include <cstdio>
#include <filesystem>

#include "VyrSDK/MessagingService/UI/contacts/AddFriendViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/ContactsViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/ChatListViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/DXMessageToolBar.h"
#include "VyrSDK/MessagingService/UI/conversations/DXChatBarMoreView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "VyrSDK/MessagingService/UI/groups/ChatGroupDetailViewController.h"
#include "VyrSDK/MessagingService/UI/groups/ContactSelectionViewController.h"
#include "VyrSDK/MessagingService/UI/groups/CreateGroupViewController.h"
#include "VyrSDK/MessagingService/UI/groups/GroupListViewController.h"
#include "VyrSDK/MessagingService/UI/groups/GroupSettingViewController.h"
#include "VyrSDK/MessagingService/UI/groups/PublicGroupDetailViewController.h"
#include "VyrSDK/MessagingService/UI/groups/PublicGroupListViewController.h"
#include "VyrSDK/MessagingService/UI/media/CallViewController.h"
#include "VyrSDK/MessagingService/UI/media/LocationViewController.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/im/Client.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/TabBar.h"
#include "platform/kit/ui/TabBarController.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/TabBarItem.h"
#include "platform/kit/ui/TableView.h"
#include "app/AboutViewController.h"
#include "app/ChangeNickViewController.h"
#include "app/ChangepasswordViewController.h"
#include "app/FeedbackViewController.h"
#include "app/LoginViewController.h"
#include "app/ProfileViewController.h"
#include "monitor/AddDeviceViewController.h"
#include "monitor/AutoAddDeviceViewController.h"
#include "monitor/ChooseDateViewController.h"
#include "monitor/HistoryViewController.h"
#include "monitor/MessageIndexController.h"
#include "monitor/MonitorButton.h"
#include "monitor/MonitorIndexController.h"
#include "monitor/MonitoringLandscapeController.h"
#include "monitor/QRCodeViewController.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationBar.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/Switch.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/Window.h"

namespace {

// Runs the main loop until the predicate holds or the seconds are over, and tells which of the two
// it was. The walk shares this loop with the screens it watches, so waiting has to go through
// here: a plain sleep would stop them too.
bool pump(const std::function<bool()>& pred, double seconds) { return kit::RunLoop::main().runUntil(pred, seconds); }

// A pause long enough for a push, a pop or a panel to finish moving.
constexpr double kSettle = kit::ViewController::kTransitionDuration + 0.25;
// The short pause is for a screen that is already in place and has just its layout to finish.
constexpr double kShort = 0.15;

// The predicate is never true, so this takes the full time while the loop goes on running. The
// result would always be false and is dropped.
void settle(double seconds = kSettle) { pump([] { return false; }, seconds); }

// The screen of type T once it is on top with its view loaded.
template <class T>
std::shared_ptr<T> onTop(kit::TestDriver& driver, double seconds = 10) {
    std::shared_ptr<T> top;
    // The top screen is cast afresh on each try, so the wait also bridges a push that has not
    // happened yet. While a screen of another type is on top the cast gives null and the wait goes
    // on.
    pump([&] {
        top = std::dynamic_pointer_cast<T>(driver.topViewController());
        return top && top->isViewLoaded();
    }, seconds);
    // This is the last try's result, also after a timeout: null if another type of screen was on
    // top. Callers therefore test it or hand it to arrived, which accepts null.
    return top;
}

// Gives the index of the first playable camera in nodesArray, which the walk also uses as the row
// in section 0 of the tree's table. If rows 0 and 1 are not playable and row 2 is, the result is
// 2; with no playable row it is -1, which callers must test before using it as a row.
int firstOnlineCamera(const MonitorIndexController& monitor) {
    const auto& rows = monitor.nodesArray();
    for (size_t i = 0; i < rows.size(); ++i)
        if (MonitorIndexController::isPlayableCamera(*rows[i])) return static_cast<int>(i);
    return -1;
}

}  // namespace

// The driver takes its window from app_, because the parameter app has been moved from by then.
// The delegate must already hold its window at this point, as ClientLaunch::launch leaves it.
ClientWalk::ClientWalk(std::shared_ptr<AppDelegate> app, Options options)
    : app_(std::move(app)), options_(std::move(options)), driver_(app_->window()) {}

// Returns 1 so that a step can record its reason and leave in one statement. The stages return 0
// for success, which is why their callers can write "if (int failed = ...)" and pass the value on;
// error_ then still names the step that really failed.
int ClientWalk::fail(const std::string& why) {
    error_ = why;
    return 1;
}

void ClientWalk::step(const std::string& text) const { std::printf("  %s\n", text.c_str()); }

// With no folder set this does nothing, and the walk goes on the same way without pictures.
// create_directories accepts a folder that already exists, so it can run before each picture. A
// screenshot that cannot be written leaves out its line of output but does not fail the walk.
void ClientWalk::shot(const std::string& name, const std::string& what) {
    if (options_.shotsFolder.empty()) return;
    std::filesystem::create_directories(options_.shotsFolder);
    std::string path = options_.shotsFolder + "/" + name;
    if (driver_.screenshot(path, kit::Screen::main().scale()))
        std::printf("  screenshot of %s: %s\n", what.c_str(), path.c_str());
}

// Waits until a camera other than the last one watched is playing, lets it play for
// options_.seconds and records its name, picture size and size text in seen_. run calls it once
// after opening the live view and again after the swipe; the last name in seen_.played tells the
// second call which camera to wait away from.
bool ClientWalk::watch(MonitoringLandscapeController& live) {
    size_t before = seen_.played.size();
    std::string previous = seen_.played.empty() ? std::string() : seen_.played.back();
    // A swipe's stop ends first: until then the old camera's pictures may still come in.
    if (!pump([&] { return !live.stopping(); }, 20)) return false;
    // On the first call there is no earlier camera, so whichever picture comes counts as new.
    // After a swipe the picture still on the view is remembered here, so that it is not taken for
    // the new camera's first one. It has to be read after the stop has ended, since a late picture
    // would otherwise replace it unnoticed.
    auto lastPicture = previous.empty() ? nullptr : live.monitorView->image();
    // A new camera, and a decoded picture of its own (not the named placeholder a stop leaves).
    bool shown = pump(
        [&] {
            // The conditions must hold together, because the camera and its picture need not
            // change at the same moment. If the last name played is "A", a fresh picture does not
            // count while camera() still says "A", and the name "B" does not count while the old
            // picture is still shown.
            auto image = live.monitorView->image();
            return live.hasVideoRect() && image && image != lastPicture && image->name().empty() && live.camera() &&
                   live.camera()->m_strCameraName != previous;
        },
        20);
    if (!shown) return false;
    // The hook is optional. It runs once per watched camera, after the first picture has come and
    // before the playing time starts.
    if (onPlaying_) onPlaying_(live);
    pump([] { return false; }, options_.seconds);
    // Read again after the playing time, so the size recorded is that of the picture shown at the
    // end and not of the first one.
    auto image = live.monitorView->image();
    std::string name = live.camera() ? live.camera()->m_strCameraName : live.placeString;
    seen_.played.push_back(name);
    seen_.pictureSizes.emplace_back(image->pixelWidth(), image->pixelHeight());
    seen_.sizeFigures.push_back(live.sizeButton->currentTitle());
    std::printf("  playing \"%s\": %dx%d pictures, %s\n", name.c_str(), image->pixelWidth(), image->pixelHeight(),
                seen_.sizeFigures.back().c_str());
    return seen_.played.size() > before;
}

// Returns 0 when the whole walk went through and 1 at the first failed step. The device-tree
// screen must present the log-in form by itself: nothing here opens it, and the walk gives up
// after 10 seconds.
int ClientWalk::run() {
    auto monitor = app_->monitorController();
    if (!monitor) return fail("no device-tree screen");
    if (!pump([&] { return std::dynamic_pointer_cast<LoginViewController>(monitor->presentedViewController()) != nullptr; }, 10))
        return fail("the log-in form is not shown");
    auto form = std::dynamic_pointer_cast<LoginViewController>(monitor->presentedViewController());
    pump([] { return false; }, 0.3);
    shot("01-login.png", "the log-in form");

    driver_.type(*form->accountText(), options_.user);
    driver_.type(*form->PSDText(), options_.password);
    auto login = driver_.findByTag(LoginViewController::kLoginTag);
    if (!login || !driver_.tap(*login)) return fail("the log-in button cannot be tapped");
    step("signing in as \"" + options_.user + "\"");
    // Both signs are needed. The form may close before the tree has its nodes, and the rows are
    // read right after this.
    if (!pump([&] { return !monitor->presentedViewController() && !monitor->nodesArray().empty(); }, 40))
        return fail("the sign-in did not complete");
    pump([] { return false; }, 0.5);
    step("signed in; the device tree:");
    auto table = monitor->tableView();
    for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
        // The cell is asked from the controller, for each row the table counts, whether or not it
        // has been scrolled into reach. One that casts to MonitorListTableViewCell is a camera and
        // gets four spaces in front of its name; another kind of cell carries its text in the
        // plain text label.
        auto cell = monitor->cellForRow(*table, {0, row});
        auto camera = std::dynamic_pointer_cast<MonitorListTableViewCell>(cell);
        std::string text = camera ? "    " + camera->monitorNameLabel()->text() : cell->textLabel()->text();
        seen_.rows.push_back(text);
        std::printf("    %s\n", text.c_str());
    }
    shot("02-tree.png", "the device tree");

    int row = firstOnlineCamera(*monitor);
    if (row < 0) return fail("no online camera to open");
    // Dragged into reach as a person does; the tree may be longer than the screen.
    if (!driver_.scrollRowIntoView(*table, {0, row})) return fail("the camera's row cannot be scrolled into reach");
    // Here the table's own cell is needed, because its button has to be the one on screen for the
    // tap to land. That is why the row is scrolled into reach first.
    auto cell = std::dynamic_pointer_cast<MonitorListTableViewCell>(table->cellForRow({0, row}));
    if (!cell || !driver_.tap(*cell->startMonitoringBtn())) return fail("the live button cannot be tapped");
    step("opening \"" + cell->monitorNameLabel()->text() + "\"");
    auto nav = monitor->navigationController();
    // Read without a wait: the live view must be on top of the navigation controller by the time
    // the tap returns, or the cast gives null and the step fails.
    auto live = std::dynamic_pointer_cast<MonitoringLandscapeController>(nav->topViewController());
    if (!live) return fail("the live view did not open");
    if (!watch(*live)) return fail("no picture arrived");
    shot("03-live.png", "the live view");
    if (options_.everyScreen) {
        step("opening the command panel");
        if (!driver_.tap(*live->ptzButton)) return fail("the PTZ button cannot be tapped");
        // The PTZ button is first responder while the panel is open, so this state is used to tell
        // open from closed, both here and after the closing tap.
        if (!pump([&] { return live->ptzButton->isFirstResponder(); }, 5)) return fail("the command panel did not open");
        settle();
        shot("04-live-ptz.png", "the command panel");
        // A tap on the picture away from the panel closes it.
        driver_.tapAt(live->view()->convertPoint({live->view()->bounds().width() - 20, 100}, nullptr));
        if (!pump([&] { return !live->ptzButton->isFirstResponder(); }, 5)) return fail("the command panel did not close");
        settle();
    }

    // A swipe to the left plays the camera before this one in the node.
    step("swiping to the neighbour camera");
    if (!driver_.swipe(*live->topView, kit::SwipeDirection::Left)) return fail("the swipe did not land");
    // This passes just for a camera whose name differs from the first one's, so the node needs a
    // neighbour that can be played.
    if (!watch(*live)) return fail("no picture arrived after the swipe");
    shot("05-neighbour-camera.png", "the neighbour camera");

    step("going back");
    if (!driver_.tap(*live->backButton)) return fail("the back button cannot be tapped");
    if (!pump([&] { return nav->topViewController() == monitor; }, 15)) return fail("the live view did not close");
    pump([] { return false; }, 0.5);
    seen_.backAtTree = true;
    shot("06-back.png", "back at the device tree");
    // The live view hid the bar; leaving gives it back, with the tree's title and its "+".
    auto bar = nav->navigationBar();
    auto add = monitor->navigationItem().rightBarButtonItem();
    // The three observations are stored before one of them can fail the step, so after a failure
    // seen_ still shows which part was missing.
    seen_.treeBarShown = driver_.isVisible(*bar) && bar->frame().height() > 0;
    seen_.treeTitleShown = bar->titleLabel() && driver_.isVisible(*bar->titleLabel()) &&
                           bar->titleLabel()->text() == monitor->title();
    seen_.addButtonShown = add && add->view() && driver_.isVisible(*add->view());
    if (!seen_.treeBarShown || !seen_.treeTitleShown || !seen_.addButtonShown)
        return fail("back at the tree, its navigation bar, title or \"+\" button is not shown");
    // monitorScreens comes back to the device tree and tabScreens ends by choosing its tab again,
    // so chat starts from the same place with or without them.
    if (options_.everyScreen) {
        if (int failed = monitorScreens()) return failed;
        if (int failed = tabScreens()) return failed;
    }
    return chat();
}

// Accepts null, so the result of onTop can go straight in. On success the title is appended to
// seen_.screens, which so lists the visits in their order; a second call for the same visit would
// enter the title twice.
bool ClientWalk::arrived(const std::shared_ptr<kit::ViewController>& screen) {
    // On screen once its push has ended; a moment more for what it lays out as it appears.
    if (!screen || !pump([&] { return screen->isVisible(); }, 10)) return false;
    settle(kShort);
    seen_.screens.push_back(screen->title());
    return true;
}

// Leaves the top screen by its own left button, or by the back button if it has none, and waits
// until a different screen is visible. Success says that the top screen changed, not which one
// came up: a caller that needs a certain screen compares it afterwards, as monitorScreens does.
bool ClientWalk::goBack() {
    auto top = driver_.topViewController();
    if (!top) return false;
    auto left = top->navigationItem().leftBarButtonItem();
    if (!(left ? driver_.tapBarButton(*left) : driver_.tapBackButton())) return false;
    std::shared_ptr<kit::ViewController> under;
    if (!pump([&] {
            under = driver_.topViewController();
            return under && under != top && under->isVisible();
        }, 10))
        return false;
    settle(kShort);
    return true;
}

int ClientWalk::monitorScreens() {
    auto monitor = app_->monitorController();
    auto table = monitor->tableView();
    // The row is looked up again in the current nodesArray, because an index found earlier would
    // be wrong if the tree had been loaded anew since.
    const int row = firstOnlineCamera(*monitor);
    if (row < 0 || !driver_.scrollRowIntoView(*table, {0, row})) return fail("no camera row for its history");
    auto cell = std::dynamic_pointer_cast<MonitorListTableViewCell>(table->cellForRow({0, row}));
    step("opening the history of \"" + (cell ? cell->monitorNameLabel()->text() : std::string()) + "\"");
    if (!cell || !driver_.tap(*cell->historyMonitorBtn())) return fail("the history button cannot be tapped");
    auto history = onTop<HistoryViewController>(driver_);
    if (!arrived(history)) return fail("the history screen did not open");
    shot("07-history.png", "the history screen");
    step("choosing its times");
    if (!driver_.tap(*history->chooseDateButton)) return fail("the time button cannot be tapped");
    if (!arrived(onTop<ChooseDateViewController>(driver_))) return fail("the time choice did not open");
    shot("08-history-times.png", "the time choice");
    // Two steps back: from the time choice to the history, and from there to the device tree,
    // whose "+" is tapped next.
    for (int i = 0; i < 2; ++i)
        if (!goBack()) return fail("the history screens cannot be left");

    step("adding a device");
    auto add = monitor->navigationItem().rightBarButtonItem();
    if (!add || !driver_.tapBarButton(*add)) return fail("the \"+\" button cannot be tapped");
    auto zones = onTop<AutoAddDeviceViewController>(driver_);
    if (!arrived(zones)) return fail("device adding did not open");
    shot("09-device-add.png", "device adding by zone");
    auto manualItem = zones->navigationItem().rightBarButtonItem();
    if (!manualItem || !driver_.tapBarButton(*manualItem)) return fail("\"手动添加\" cannot be tapped");
    auto manual = onTop<AddDeviceViewController>(driver_);
    if (!arrived(manual)) return fail("adding by hand did not open");
    shot("10-device-add-manual.png", "device adding by hand");
    step("scanning a QR code");
    // The scan button is the right-hand view of the device text field, not an item of the
    // navigation bar.
    auto scan = manual->deviceText->rightView();
    if (!scan || !driver_.tap(*scan)) return fail("the scan button cannot be tapped");
    auto qr = onTop<QRCodeViewController>(driver_);
    if (!arrived(qr)) return fail("the QR-code scanner did not open");
    // The camera's first picture, or the frame saying there is none.
    pump([&] { return !qr->hasCamera() || (qr->preview() && qr->preview()->image()); }, 10);
    settle(0.5);
    shot("11-qr-scan.png", "the QR-code scanner");
    // Three screens are left in turn: the scanner, adding by hand and adding by zone. The test
    // after the loop makes sure that this really ended at the tree.
    for (int i = 0; i < 3; ++i)
        if (!goBack()) return fail("device adding cannot be left");
    if (driver_.topViewController() != monitor) return fail("device adding did not go back to the tree");
    return 0;
}

int ClientWalk::tabScreens() {
    step("opening the message tab");
    auto messages = app_->messageController();
    // The tabs are chosen by position: 0 is the device tree, 1 the conversations, 2 the messages
    // and 3 the profile. A change in the tab bar's order has to be followed here and in chat.
    if (!messages || !driver_.tapTab(2)) return fail("the message tab cannot be tapped");
    if (!pump([&] { return driver_.topViewController() == messages && messages->isViewLoaded(); }, 10) ||
        !arrived(messages))
        return fail("the message tab did not show");
    shot("12-message-tab.png", "the message tab");
    auto edit = messages->navigationItem().rightBarButtonItem();
    if (!edit || !driver_.tapBarButton(*edit)) return fail("\"编辑\" cannot be tapped");
    // The edit bar moves for kEditBarDuration, and the extra 0.2 seconds lets it come to rest.
    // Without the pause the picture would show it half way, and the second tap on the same item,
    // which closes the bar, would come while it still moves.
    settle(MessageIndexController::kEditBarDuration + 0.2);
    shot("13-message-tab-editing.png", "the message tab's edit bar");
    if (!driver_.tapBarButton(*edit)) return fail("\"取消\" cannot be tapped");
    settle(MessageIndexController::kEditBarDuration + 0.2);

    step("opening the profile tab");
    auto profile = app_->profileController();
    if (!profile || !driver_.tapTab(3)) return fail("the profile tab cannot be tapped");
    // The profile can be on top before its nick name is filled in. The label is tapped next to
    // open the nick-name form, so its text is waited for as well.
    if (!pump([&] { return driver_.topViewController() == profile && !profile->nicknameLabel()->text().empty(); }, 10) ||
        !arrived(profile))
        return fail("the profile tab shows no nick name");
    shot("14-profile.png", "the profile tab");
    if (!driver_.tap(*profile->nicknameLabel())) return fail("the nick name cannot be tapped");
    if (!arrived(onTop<ChangeNickViewController>(driver_))) return fail("the nick-name form did not open");
    shot("15-nick.png", "the nick-name form");
    if (!goBack()) return fail("the nick-name form cannot be left");
    struct Page {
        kit::IndexPath row;
        const char* file;
        const char* what;
    };
    // The pages differ in row and wording alone, so one loop serves them: {1, 0} is section 1, row
    // 0 of the profile's table. Each page must be left before the next turn, because the next row
    // is on the profile screen again.
    for (const Page& page : {Page{{1, 0}, "16-password.png", "the password form"},
                             Page{{2, 0}, "17-feedback.png", "the feedback page"},
                             Page{{3, 0}, "18-about.png", "the about page"}}) {
        // Remembered before the tap, so that the wait can look for a change of the top screen
        // without knowing the type of the page that opens.
        auto top = driver_.topViewController();
        if (!driver_.tapRow(*profile->theTableView(), page.row) ||
            !pump([&] { return driver_.topViewController() != top; }, 10) || !arrived(driver_.topViewController()))
            return fail(std::string("cannot open ") + page.what);
        shot(page.file, page.what);
        if (!goBack()) return fail(std::string("cannot leave ") + page.what);
    }
    if (!driver_.tapTab(0)) return fail("the device-tree tab cannot be tapped");
    settle(kShort);
    return 0;
}

// Pushes a chat with the user onto the device tree's navigation controller and returns it. The
// result is null when there is no device-tree screen or it stands in no navigation controller.
// Nothing is waited for here, so a caller has to let the chat load and arrive before acting on it.
std::shared_ptr<ChatViewController> ClientWalk::openChat(AppDelegate& app, const std::string& user) {
    auto monitor = app.monitorController();
    auto nav = monitor ? monitor->navigationController() : nullptr;
    if (!nav) return nullptr;
    auto chat = ChatViewController::initWithChatter(user, false);
    chat->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(chat, true);
    return chat;
}

int ClientWalk::chat() {
    auto tabs = app_->tabBarController();
    auto list = std::dynamic_pointer_cast<ChatListViewController>(app_->chatController());
    if (!tabs || !list) return fail("no conversations tab");

    step("opening the conversations tab");
    if (!driver_.tapTab(1)) return fail("the conversations tab cannot be tapped");
    auto listNav = list->navigationController();
    if (!pump([&] { return list->isViewLoaded() && driver_.topViewController() == list; }, 10))
        return fail("the conversation list did not show");
    pump([] { return false; }, 0.6);
    const auto badge = list->tabBarItem()->badgeValue();
    // An absent badge is stored as the empty text, while the log line says "none".
    seen_.chatTabBadge = badge.value_or("");
    step("the tab's badge: " + (badge ? *badge : std::string("none")));
    shot("19-conversations.png", "the conversations tab");

    step("opening the contact list");
    auto contactsItem = list->navigationItem().rightBarButtonItem();
    if (!contactsItem || !driver_.tapBarButton(*contactsItem)) return fail("the contacts button cannot be tapped");
    std::shared_ptr<ContactsViewController> contacts;
    if (!pump([&] {
            contacts = std::dynamic_pointer_cast<ContactsViewController>(driver_.topViewController());
            return contacts && contacts->isViewLoaded();
        }, 10))
        return fail("the contact list did not open");
    auto client = app_->messagingClient();
    auto isFriend = [&] {
        // The client's contacts are read anew on each call, so the same test serves for the first
        // look and for the wait after the request. A contact who follows from one side alone does
        // not count.
        for (const auto& c : client->contacts())
            if (c.username == options_.chatWith && c.followState == im::Contact::kFollowBoth) return true;
        return false;
    };
    if (!isFriend()) {
        // Asked as the add-friend screen asks; the scripted friend accepts.
        step("asking \"" + options_.chatWith + "\" to be a friend");
        // A result that tests true means the request could not be sent, and then the wait is
        // skipped. Otherwise the step waits up to 20 seconds until the contact is followed from
        // both sides.
        if (client->sendFriendRequest(options_.chatWith, "") || !pump(isFriend, 20))
            return fail("the friend request was not accepted");
    }
    // Section 0 of the table holds the fixed rows for requests and groups, so the contacts'
    // sections start at 1. A friend at dataSource()[0][2] is therefore at row 2 of section 1 in
    // the table; without the added 1 the tap would hit a fixed row or the wrong section.
    auto friendRow = [&]() -> std::optional<kit::IndexPath> {
        const auto& sections = contacts->dataSource();
        for (size_t s = 0; s < sections.size(); ++s)
            for (size_t r = 0; r < sections[s].size(); ++r)
                if (sections[s][r].username == options_.chatWith) return kit::IndexPath{int(s) + 1, int(r)};
        return std::nullopt;
    };
    // The list shows who was a friend when it opened: pulled down, it asks the server again
    // (once its wait for the nick names has stopped covering it).
    if (!friendRow()) {
        if (!pump([&] { return driver_.overlays().empty(); }, 20)) return fail("the contact list stays covered by its wait");
        if (!driver_.drag(*contacts->tableView(), {0, 150})) return fail("the contact list cannot be pulled down");
    }
    if (!pump([&] { return friendRow().has_value(); }, 10)) return fail("the friend is not in the contact list");
    // The list's wait for the nick names covers it until they are in, as a person sees it.
    if (!pump([&] { return driver_.overlays().empty(); }, 20)) return fail("the contact list stays covered by its wait");
    pump([] { return false; }, 0.6);
    for (const auto& section : contacts->dataSource())
        for (const auto& c : section) seen_.contacts.push_back(c.username);
    shot("20-contacts.png", "the contact list");

    step("opening the chat with \"" + options_.chatWith + "\"");
    auto table = contacts->tableView();
    // Worked out again just before the tap, since a reload of the list can move the friend to
    // another index.
    const auto row = *friendRow();
    if (!driver_.tapRow(*table, row)) return fail("the friend's row cannot be tapped");
    std::shared_ptr<ChatViewController> chat;
    if (!pump([&] {
            chat = std::dynamic_pointer_cast<ChatViewController>(driver_.topViewController());
            return chat && chat->isViewLoaded() && !chat->isBusy();
        }, 10))
        return fail("the chat did not open");
    if (int failed = talk(*chat)) return failed;
    shot("21-chat.png", "the chat");
    if (options_.everyScreen) {
        step("opening the emoji panel");
        if (!driver_.tap(*chat->chatToolBar()->faceButton())) return fail("the emoji button cannot be tapped");
        settle();
        shot("22-chat-emoji.png", "the emoji panel");
        if (int failed = chatMedia(*chat)) return failed;
    }

    step("going back to the conversations");
    // Two screens at most lie above the conversation list: the chat and the contact list. The loop
    // stops as soon as the list is on top, so a shorter way back does not tap once too often.
    for (int i = 0; i < 2 && driver_.topViewController() != list; ++i) {
        // A screen's own left button stands where the back button would.
        auto top = driver_.topViewController();
        auto left = top ? top->navigationItem().leftBarButtonItem() : nullptr;
        if (!(left ? driver_.tapBarButton(*left) : driver_.tapBackButton())) return fail("the back button cannot be tapped");
        pump([] { return false; }, 0.6);
    }
    // The list reads the conversations again as it comes back on screen.
    if (!pump([&] { return driver_.topViewController() == list; }, 10)) return fail("the conversation list is not back");
    pump([] { return false; }, 0.6);
    for (const auto& c : list->dataSource()) {
        if (c->chatter() != options_.chatWith) continue;
        // This is the text the list itself derives for the row's second line. If no conversation
        // with the friend is found, the summary stays as it was and the walk goes on.
        seen_.conversationSummary = ChatListViewController::subTitleMessageByConversation(*c);
        step("its row: \"" + options_.chatWith + "\" " + seen_.conversationSummary);
    }
    shot("28-conversations-after.png", "the conversation list after the chat");
    (void)listNav;
    if (options_.everyScreen) {
        if (int failed = contactScreens()) return failed;
    }
    // This has to come last: it ends with the user signed out of the screens and the log-in form
    // showing again.
    return elsewhere();
}

// Starts and ends on the conversation list. It must run after chat has made sure of the friend,
// because the contact picker is searched for that name, and a group is made on the way that the
// public list has to show later.
int ClientWalk::contactScreens() {
    auto list = std::dynamic_pointer_cast<ChatListViewController>(app_->chatController());
    step("the contact list's screens");
    auto contactsItem = list->navigationItem().rightBarButtonItem();
    if (!contactsItem || !driver_.tapBarButton(*contactsItem)) return fail("the contacts button cannot be tapped");
    auto contacts = onTop<ContactsViewController>(driver_);
    // The visibility wait stands here in place of arrived, so the contact list's title is not
    // entered in seen_.screens.
    if (!contacts || !pump([&] { return contacts->isVisible(); }, 10)) return fail("the contact list did not open");
    settle(kShort);
    auto table = contacts->tableView();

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
    // Item 0 creates a group and item 1 opens the public groups. The size test below covers both
    // uses, also the second one much further down, after the group's screens have been left.
    const auto items = groups->navigationItem().rightBarButtonItems();
    if (items.size() < 2) return fail("the group list's bar has no create and public-groups buttons");

    // A public group of the user's own, with the friend in it, made through the form and the picker.
    step("making a group with \"" + options_.chatWith + "\"");
    // The subject is what ties the steps together: the new group is found by it in the user's own
    // list and again in the public one, and each search takes the first match.
    const std::string subject = "值班群";
    if (!driver_.tapBarButton(*items[0])) return fail("the create button cannot be tapped");
    auto form = onTop<CreateGroupViewController>(driver_);
    if (!arrived(form)) return fail("the create-group form did not open");
    // The switch has to be flipped along with typing the name, because the last part of this
    // method expects the group among the public ones.
    if (!driver_.type(*form->textField(), subject) || !driver_.tap(*form->groupTypeSwitch()))
        return fail("the create-group form cannot be filled in");
    settle(kShort);
    shot("32-group-create.png", "the create-group form");
    if (!driver_.tapBarButton(*form->rightItem())) return fail("\"添加成员\" cannot be tapped");
    auto picker = onTop<ContactSelectionViewController>(driver_);
    if (!arrived(picker)) return fail("the contact picker did not open");
    auto ptable = picker->tableView();
    bool chosen = false;
    // Searches section by section until the friend's row has been tapped. chosen becomes true when
    // both the scrolling and the tap worked, and it ends the two loops together, so a second tap
    // cannot undo the choice.
    for (int sct = 0; sct < ptable->numberOfSections() && !chosen; ++sct)
        for (int r = 0; r < ptable->numberOfRowsInSection(sct) && !chosen; ++r)
            if (ContactSelectionViewController::contactOf(picker->recordAt({sct, r}))->username == options_.chatWith)
                chosen = driver_.scrollRowIntoView(*ptable, {sct, r}) && driver_.tapRow(*ptable, {sct, r});
    if (!chosen) return fail("the friend cannot be chosen in the picker");
    settle(0.3);
    shot("33-group-picker.png", "the contact picker");
    if (!driver_.tap(*picker->doneButton())) return fail("the picker's done button cannot be tapped");
    auto row = [&]() -> int {
        const auto& rows = groups->dataSource();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->subject() == subject) return int(i);
        return -1;
    };
    // The done button has to lead back past the picker and the form to the group list, and the new
    // group has to be in that list. Either may happen first, so one wait tests both; row() gives
    // -1 until the group is there.
    if (!pump([&] { return driver_.topViewController() == groups && groups->isVisible() && row() >= 0; }, 20))
        return fail("the new group is not in the user's groups");
    settle(kShort);

    step("opening the group's chat and detail");
    if (!driver_.tapRow(*groups->tableView(), {0, row()})) return fail("the group's row cannot be tapped");
    auto groupChat = onTop<ChatViewController>(driver_);
    if (!groupChat || !pump([&] { return !groupChat->isBusy(); }, 10) || !arrived(groupChat))
        return fail("the group chat did not open");
    shot("34-group-chat.png", "the group chat");
    auto detailItem = groupChat->navigationItem().rightBarButtonItem();
    if (!detailItem || !driver_.tapBarButton(*detailItem)) return fail("the group detail button cannot be tapped");
    auto detail = onTop<ChatGroupDetailViewController>(driver_);
    // The members' heads come in after the screen itself, so the wait is for them first and the
    // picture shows a filled page.
    if (!detail || !pump([&] { return !detail->heads().empty(); }, 10) || !arrived(detail))
        return fail("the group detail did not open");
    shot("35-group-detail.png", "the group detail");
    if (!driver_.tapRow(*detail->tableView(), {0, 3}) || !arrived(onTop<GroupSettingViewController>(driver_)))
        return fail("the group's message settings did not open");
    shot("36-group-settings.png", "the group's message settings");
    // Three steps back: the message settings, the group detail and the group chat, which leaves
    // the user's group list with its bar buttons on top.
    for (int i = 0; i < 3; ++i)
        if (!goBack()) return fail("the group's screens cannot be left");

    step("opening the public groups");
    if (!driver_.tapBarButton(*items[1])) return fail("the public-groups button cannot be tapped");
    auto publicGroups = onTop<PublicGroupListViewController>(driver_);
    auto publicRow = [&]() -> int {
        const auto& rows = publicGroups->dataSource();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->subject() == subject) return int(i);
        return -1;
    };
    // The null test must stay in front: publicRow reads through publicGroups and is called inside
    // the wait. Loading has to be over as well, so that the index does not move under the tap that
    // follows.
    if (!publicGroups || !pump([&] { return !publicGroups->isLoading() && publicRow() >= 0; }, 10) ||
        !arrived(publicGroups))
        return fail("the public groups do not list the new group");
    shot("37-public-groups.png", "the public groups");
    if (!driver_.tapRow(*publicGroups->tableView(), {0, publicRow()})) return fail("the public group cannot be tapped");
    auto publicDetail = onTop<PublicGroupDetailViewController>(driver_);
    if (!publicDetail || !pump([&] { return publicDetail->group() != nullptr; }, 10) || !arrived(publicDetail))
        return fail("the public group's detail did not open");
    settle(0.5);
    shot("38-public-group-detail.png", "the public group's detail");
    // Four steps back: the public group's detail, the public list, the user's groups and the
    // contact list.
    for (int i = 0; i < 4; ++i)
        if (!goBack()) return fail("the contact list's screens cannot be left");
    if (driver_.topViewController() != list) return fail("the conversation list is not back");
    return 0;
}

// Works through the more panel's entries in a chat that is already on top: the location page, the
// camera with the picture viewer, and the call screen. Each part waits until the chat is visible
// again before the next one uses the panel.
int ClientWalk::chatMedia(ChatViewController& chat) {
    auto more = chat.moreView();
    // Taps the more button just while the panel is hidden, so it can be called before each use,
    // whatever state the last page left the panel in. A tap with the panel already up could close
    // it instead.
    auto openMore = [&] {
        if (!driver_.isVisible(*more)) {
            if (!driver_.tap(*chat.chatToolBar()->moreButton())) return false;
            settle();
        }
        return driver_.isVisible(*more);
    };
    step("opening the more panel");
    if (!openMore()) return fail("the more panel did not come up");
    shot("23-chat-more.png", "the more panel");

    // The position: sent when the location manager names one, else only seen.
    step("opening the location page");
    if (!driver_.tap(*more->locationButton())) return fail("the location button cannot be tapped");
    auto page = onTop<LocationViewController>(driver_);
    if (!arrived(page)) return fail("the location page did not open");
    // A timeout here is no failure: it chooses the way back without sending. The send button's
    // state stands for a known position, so the step waits up to 10 seconds for it.
    const bool located = pump([&] { return page->sendButton()->isEnabled(); }, 10);
    settle(kShort);
    shot("24-chat-location.png", "the location page");
    if (located) {
        step("sending the position");
        if (!driver_.tap(*page->sendButton())) return fail("the location's send button cannot be tapped");
        seen_.positionSent = true;
    } else {
        step("no position is known (VYR_LOCATION): going back");
        if (!driver_.tap(*driver_.findByAccessibilityLabel("back"))) return fail("the location page cannot be left");
    }
    if (!pump([&] { return driver_.topViewController().get() == &chat && chat.isVisible(); }, 10))
        return fail("the chat is not back after the location page");
    settle(kShort);

    // A picture from the camera, sent, then opened full screen.
    step("taking a picture with the camera");
    if (!openMore() || !driver_.tap(*more->takePicButton())) return fail("the camera button cannot be tapped");
    // Counts the picture messages, those of type 2. Time rows are ruled out first, before the
    // model is read. The count taken before the shot is what the later one is compared with: from
    // 1 picture before, the wait needs at least 2.
    auto pictures = [&] {
        int n = 0;
        for (const auto& r : chat.dataSource())
            if (!r.isTime() && r.model->type == 2) ++n;
        return n;
    };
    const int before = pictures();
    if (!pump([&] {
            auto picker = kit::ImagePickerController::waitingPicker();
            return picker && picker->picturesShown() > 0;
        }, 10))
        return fail("the camera showed no picture");
    settle(kShort);
    shot("25-chat-camera.png", "the camera");
    if (!driver_.tapText("拍照")) return fail("the shutter cannot be tapped");
    if (!pump([&] { return pictures() > before && !chat.isBusy(); }, 20)) return fail("the picture was not sent");
    // The friend's answer to it, so the conversation ends on a known message.
    auto answeredPicture = [&] {
        const auto& all = chat.dataSource();
        bool sent = false;
        for (const auto& r : all) {
            if (r.isTime() || !r.model) continue;
            if (r.model->isSender && r.model->type == 2) sent = true;
            else if (sent && !r.model->isSender) return true;
        }
        return false;
    };
    if (!pump(answeredPicture, 20)) return fail("no answer came to the picture");
    settle();
    step("opening the picture");
    std::shared_ptr<EMChatBaseBubbleView> bubble;
    const auto& rows = chat.dataSource();
    // Goes backwards to find the newest picture. The index is unsigned, so it is tested before it
    // is lowered: with 5 rows the loop visits 4, 3, 2, 1, 0 and then stops without passing below
    // zero. The search also ends when a picture's row cannot be scrolled into reach, and the
    // missing bubble then fails the step.
    for (size_t i = rows.size(); i-- > 0 && !bubble;) {
        if (rows[i].isTime() || rows[i].model->type != 2) continue;
        if (!driver_.scrollRowIntoView(*chat.tableView(), {0, int(i)})) break;
        if (auto cell = std::dynamic_pointer_cast<EMChatViewCell>(chat.tableView()->cellForRow({0, int(i)})))
            bubble = cell->bubbleView();
    }
    if (!bubble || !driver_.tap(*bubble)) return fail("the sent picture cannot be tapped");
    auto nav = chat.navigationController();
    // The viewer may be presented by the chat or by its navigation controller, so both are asked.
    // The closing test below needs both to be free again.
    if (!pump([&] { return chat.presentedViewController() || (nav && nav->presentedViewController()); }, 10))
        return fail("the picture viewer did not open");
    settle();
    shot("26-chat-picture.png", "the picture viewer");
    if (!driver_.tapText("完成")) return fail("the picture viewer cannot be closed");
    if (!pump([&] { return !chat.presentedViewController() && !(nav && nav->presentedViewController()); }, 10))
        return fail("the picture viewer did not close");
    settle();

    // A call: the call screen shows its states but places none.
    step("calling \"" + options_.chatWith + "\"");
    if (!openMore() || !driver_.tap(*more->audioCallButton())) return fail("the call button cannot be tapped");
    auto call = CallViewController::shareController();
    // The controller is a shared one and exists before the tap, so having it proves nothing; its
    // visibility is what shows that the screen opened.
    if (!pump([&] { return call->isVisible(); }, 10)) return fail("the call screen did not open");
    settle();
    shot("27-chat-call.png", "the call screen");
    if (!driver_.tap(*call->hangupButton())) return fail("the call cannot be hung up");
    if (!pump([&] { return !chat.presentedViewController() && chat.isVisible(); }, 10))
        return fail("the call screen did not close");
    settle();
    return 0;
}

// Sends options_.chatText in the chat on top, waits for an answer and copies the whole
// conversation into seen_.chatMessages. An answer is required: without one within 20 seconds the
// walk fails.
int ClientWalk::talk(ChatViewController& chat) {
    pump([] { return false; }, 0.5);
    const size_t before = chat.dataSource().size();
    // Typed through the window as the keyboard delivers it; Enter is the keyboard's Send key.
    if (!driver_.type(*chat.chatToolBar()->inputTextView(), options_.chatText))
        return fail("the chat's text field did not take the text");
    driver_.window()->keyPress(kit::Window::Key::Return);
    step("sent \"" + options_.chatText + "\"");
    auto answered = [&] {
        const auto& rows = chat.dataSource();
        // The search starts at the row count taken before typing. With 4 rows beforehand it begins
        // at index 4, so an older message from the friend is not taken for the answer. Rows
        // without a model, such as times, are passed over.
        for (size_t i = before; i < rows.size(); ++i)
            if (rows[i].model && !rows[i].model->isSender) return true;
        return false;
    };
    if (!pump(answered, 20)) return fail("no answer came in the chat");
    // The own message's delivered state and the answer's row are in place before the picture.
    pump([&] { return !chat.isBusy(); }, 5);
    // Ends the text input on the window and on the tool bar before the pause, so that the rows are
    // read and the chat is pictured with the input closed.
    driver_.window()->endEditing(true);
    chat.chatToolBar()->endEditing(true);
    pump([] { return false; }, 0.6);
    // The list is rebuilt from all rows of the chat, so older entries have to go first or a second
    // talk would hold them twice.
    seen_.chatMessages.clear();
    for (const auto& r : chat.dataSource())
        if (r.model) {
            seen_.chatMessages.push_back(r.model->content);
            std::printf("    %s %s\n", r.model->isSender ? ">" : "<", r.model->content.c_str());
        }
    return 0;
}

// Signs a second messaging client in with the same account and expects the first one to react with
// the alert and, once that is confirmed, the log-in form. It needs the first client still signed
// in, so nothing before it may sign out.
int ClientWalk::elsewhere() {
    // Another phone of the same user: the messaging account the platform gave, signed in there.
    step("the same account signs in on another device");
    std::string user, password;
    if (SdkRegisterMessagingAccount(user, password) != 1) return fail("the platform gave no messaging account");
    auto shared = app_->messagingClient();
    im::Client::Options o = shared->options();
    // The second client gets a folder of its own beside the first one's: from the home "/data/app"
    // the result is "/data/other-device". With a shared folder the two would work on the same
    // stored files and not stand for two devices.
    o.home = std::filesystem::path(o.home).parent_path() / "other-device";
    auto other = im::Client::create(o);
    other->registerApp(shared->appKey(), shared->pushCertName());
    bool signedIn = false;
    other->signIn(user, password, [&](auto, im::OptError e) { signedIn = !e; });
    auto alertShown = [&] {
        auto alerts = driver_.alerts();
        // The newest alert is compared by its exact wording, so a change to the app's message has
        // to be made here too.
        return !alerts.empty() && alerts.back()->message() == "你的账号已在其他地方登录";
    };
    // The sign-in callback and the alert can come in either order, so a single wait asks for both.
    if (!pump([&] { return signedIn && alertShown(); }, 20)) return fail("no alert that the account is used elsewhere");
    pump([] { return false; }, 0.5);
    seen_.signedInElsewhereAlert = true;
    shot("39-signed-in-elsewhere.png", "the alert that the account is used elsewhere");
    auto alert = driver_.alerts().back();
    if (!driver_.tap(*alert, 0)) return fail("the alert's button cannot be tapped");
    auto monitor = app_->monitorController();
    if (!pump([&] { return std::dynamic_pointer_cast<LoginViewController>(monitor->presentedViewController()) != nullptr; }, 10))
        return fail("the log-in form did not come back");
    pump([] { return false; }, 0.6);
    seen_.loginFormBack = true;
    shot("40-login-again.png", "the log-in form again");
    bool out = false;
    // The second client is signed out so that it does not stay on the account after the walk. The
    // wait lasts 5 seconds at most and its result does not count, because what the step had to
    // show has been seen by then.
    other->signOut([&](auto, auto) { out = true; });
    pump([&] { return out; }, 5);
    return 0;
}
