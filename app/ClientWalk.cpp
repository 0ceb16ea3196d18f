#include "app/ClientWalk.h"

#include <cstdio>
#include <filesystem>

#include "VyrSDK/MessagingService/UI/contacts/ContactsViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/ChatListViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/DXMessageToolBar.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/im/Client.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/TabBar.h"
#include "platform/kit/ui/TabBarController.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/TabBarItem.h"
#include "platform/kit/ui/TableView.h"
#include "app/LoginViewController.h"
#include "monitor/MonitorIndexController.h"
#include "monitor/MonitoringLandscapeController.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationBar.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/Window.h"

namespace {

bool pump(const std::function<bool()>& pred, double seconds) { return kit::RunLoop::main().runUntil(pred, seconds); }

int firstOnlineCamera(const MonitorIndexController& monitor) {
    const auto& rows = monitor.nodesArray();
    for (size_t i = 0; i < rows.size(); ++i)
        if (MonitorIndexController::isPlayableCamera(*rows[i])) return static_cast<int>(i);
    return -1;
}

}  // namespace

ClientWalk::ClientWalk(std::shared_ptr<AppDelegate> app, Options options)
    : app_(std::move(app)), options_(std::move(options)), driver_(app_->window()) {}

int ClientWalk::fail(const std::string& why) {
    error_ = why;
    return 1;
}

void ClientWalk::step(const std::string& text) const { std::printf("  %s\n", text.c_str()); }

void ClientWalk::shot(const std::string& name, const std::string& what) {
    if (options_.shotsFolder.empty()) return;
    std::filesystem::create_directories(options_.shotsFolder);
    std::string path = options_.shotsFolder + "/" + name;
    if (driver_.screenshot(path, kit::Screen::main().scale()))
        std::printf("  screenshot of %s: %s\n", what.c_str(), path.c_str());
}

bool ClientWalk::watch(MonitoringLandscapeController& live) {
    size_t before = seen_.played.size();
    std::string previous = seen_.played.empty() ? std::string() : seen_.played.back();
    auto lastPicture = previous.empty() ? nullptr : live.monitorView->image();
    // A new camera, and a decoded picture of its own (not the named placeholder a stop leaves).
    bool shown = pump(
        [&] {
            auto image = live.monitorView->image();
            return live.hasVideoRect() && image && image != lastPicture && image->name().empty() && live.camera() &&
                   live.camera()->m_strCameraName != previous;
        },
        20);
    if (!shown) return false;
    if (onPlaying_) onPlaying_(live);
    pump([] { return false; }, options_.seconds);
    auto image = live.monitorView->image();
    std::string name = live.camera() ? live.camera()->m_strCameraName : live.placeString;
    seen_.played.push_back(name);
    seen_.pictureSizes.emplace_back(image->pixelWidth(), image->pixelHeight());
    seen_.sizeFigures.push_back(live.sizeButton->currentTitle());
    std::printf("  playing \"%s\": %dx%d pictures, %s\n", name.c_str(), image->pixelWidth(), image->pixelHeight(),
                seen_.sizeFigures.back().c_str());
    return seen_.played.size() > before;
}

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
    if (!pump([&] { return !monitor->presentedViewController() && !monitor->nodesArray().empty(); }, 40))
        return fail("the sign-in did not complete");
    pump([] { return false; }, 0.5);
    step("signed in; the device tree:");
    auto table = monitor->tableView();
    for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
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
    auto cell = std::dynamic_pointer_cast<MonitorListTableViewCell>(table->cellForRow({0, row}));
    if (!cell || !driver_.tap(*cell->startMonitoringBtn())) return fail("the live button cannot be tapped");
    step("opening \"" + cell->monitorNameLabel()->text() + "\"");
    auto nav = monitor->navigationController();
    auto live = std::dynamic_pointer_cast<MonitoringLandscapeController>(nav->topViewController());
    if (!live) return fail("the live view did not open");
    if (!watch(*live)) return fail("no picture arrived");
    shot("03-live.png", "the live view");

    // A swipe to the left plays the camera before this one in the node.
    step("swiping to the neighbour camera");
    if (!driver_.swipe(*live->topView, kit::SwipeDirection::Left)) return fail("the swipe did not land");
    if (!watch(*live)) return fail("no picture arrived after the swipe");
    shot("04-neighbour-camera.png", "the neighbour camera");

    step("going back");
    if (!driver_.tap(*live->backButton)) return fail("the back button cannot be tapped");
    if (!pump([&] { return nav->topViewController() == monitor; }, 15)) return fail("the live view did not close");
    pump([] { return false; }, 0.5);
    seen_.backAtTree = true;
    shot("05-back.png", "back at the device tree");
    // The live view hid the bar; leaving gives it back, with the tree's title and its "+".
    auto bar = nav->navigationBar();
    auto add = monitor->navigationItem().rightBarButtonItem();
    seen_.treeBarShown = driver_.isVisible(*bar) && bar->frame().height() > 0;
    seen_.treeTitleShown = bar->titleLabel() && driver_.isVisible(*bar->titleLabel()) &&
                           bar->titleLabel()->text() == monitor->title();
    seen_.addButtonShown = add && add->view() && driver_.isVisible(*add->view());
    if (!seen_.treeBarShown || !seen_.treeTitleShown || !seen_.addButtonShown)
        return fail("back at the tree, its navigation bar, title or \"+\" button is not shown");
    return chat();
}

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
    seen_.chatTabBadge = badge.value_or("");
    step("the tab's badge: " + (badge ? *badge : std::string("none")));
    shot("06-conversations.png", "the conversations tab");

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
        for (const auto& c : client->contacts())
            if (c.username == options_.chatWith && c.followState == im::Contact::kFollowBoth) return true;
        return false;
    };
    if (!isFriend()) {
        // Asked as the add-friend screen asks; the scripted friend accepts.
        step("asking \"" + options_.chatWith + "\" to be a friend");
        if (client->sendFriendRequest(options_.chatWith, "") || !pump(isFriend, 20))
            return fail("the friend request was not accepted");
    }
    auto friendRow = [&]() -> std::optional<kit::IndexPath> {
        const auto& sections = contacts->dataSource();
        for (size_t s = 0; s < sections.size(); ++s)
            for (size_t r = 0; r < sections[s].size(); ++r)
                if (sections[s][r].username == options_.chatWith) return kit::IndexPath{int(s) + 1, int(r)};
        return std::nullopt;
    };
    if (!friendRow()) contacts->reloadDataSource();
    if (!pump([&] { return friendRow().has_value(); }, 10)) return fail("the friend is not in the contact list");
    // The list's wait for the nick names covers it until they are in, as a person sees it.
    if (!pump([&] { return driver_.overlays().empty(); }, 20)) return fail("the contact list stays covered by its wait");
    pump([] { return false; }, 0.6);
    for (const auto& section : contacts->dataSource())
        for (const auto& c : section) seen_.contacts.push_back(c.username);
    shot("07-contacts.png", "the contact list");

    step("opening the chat with \"" + options_.chatWith + "\"");
    auto table = contacts->tableView();
    const auto row = *friendRow();
    if (!driver_.tapRow(*table, row)) return fail("the friend's row cannot be tapped");
    std::shared_ptr<ChatViewController> chat;
    if (!pump([&] {
            chat = std::dynamic_pointer_cast<ChatViewController>(driver_.topViewController());
            return chat && chat->isViewLoaded() && !chat->isBusy();
        }, 10))
        return fail("the chat did not open");
    if (int failed = talk(*chat)) return failed;
    shot("08-chat.png", "the chat");

    step("going back to the conversations");
    for (int i = 0; i < 2 && driver_.topViewController() != list; ++i) {
        // A screen's own left button stands where the back button would.
        auto top = driver_.topViewController();
        auto left = top ? top->navigationItem().leftBarButtonItem() : nullptr;
        if (!(left ? driver_.tapBarButton(*left) : driver_.tapBackButton())) return fail("the back button cannot be tapped");
        pump([] { return false; }, 0.6);
    }
    if (!pump([&] { return driver_.topViewController() == list; }, 10)) return fail("the conversation list is not back");
    list->refreshDataSource();
    pump([] { return false; }, 0.6);
    for (const auto& c : list->dataSource()) {
        if (c->chatter() != options_.chatWith) continue;
        seen_.conversationSummary = ChatListViewController::subTitleMessageByConversation(*c);
        step("its row: \"" + options_.chatWith + "\" " + seen_.conversationSummary);
    }
    shot("09-conversations-after.png", "the conversation list after the chat");
    (void)listNav;
    return elsewhere();
}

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
        for (size_t i = before; i < rows.size(); ++i)
            if (rows[i].model && !rows[i].model->isSender) return true;
        return false;
    };
    if (!pump(answered, 20)) return fail("no answer came in the chat");
    // The own message's delivered state and the answer's row are in place before the picture.
    pump([&] { return !chat.isBusy(); }, 5);
    driver_.window()->endEditing(true);
    chat.chatToolBar()->endEditing(true);
    pump([] { return false; }, 0.6);
    seen_.chatMessages.clear();
    for (const auto& r : chat.dataSource())
        if (r.model) {
            seen_.chatMessages.push_back(r.model->content);
            std::printf("    %s %s\n", r.model->isSender ? ">" : "<", r.model->content.c_str());
        }
    return 0;
}

int ClientWalk::elsewhere() {
    // Another phone of the same user: the messaging account the platform gave, signed in there.
    step("the same account signs in on another device");
    std::string user, password;
    if (SdkRegisterMessagingAccount(user, password) != 1) return fail("the platform gave no messaging account");
    auto shared = app_->messagingClient();
    im::Client::Options o = shared->options();
    o.home = std::filesystem::path(o.home).parent_path() / "other-device";
    auto other = im::Client::create(o);
    other->registerApp(shared->appKey(), shared->pushCertName());
    bool signedIn = false;
    other->signIn(user, password, [&](auto, im::OptError e) { signedIn = !e; });
    auto alertShown = [&] {
        auto alerts = driver_.alerts();
        return !alerts.empty() && alerts.back()->message() == "你的账号已在其他地方登录";
    };
    if (!pump([&] { return signedIn && alertShown(); }, 20)) return fail("no alert that the account is used elsewhere");
    pump([] { return false; }, 0.5);
    seen_.signedInElsewhereAlert = true;
    shot("10-signed-in-elsewhere.png", "the alert that the account is used elsewhere");
    auto alert = driver_.alerts().back();
    if (!driver_.tap(*alert, 0)) return fail("the alert's button cannot be tapped");
    auto monitor = app_->monitorController();
    if (!pump([&] { return std::dynamic_pointer_cast<LoginViewController>(monitor->presentedViewController()) != nullptr; }, 10))
        return fail("the log-in form did not come back");
    pump([] { return false; }, 0.6);
    seen_.loginFormBack = true;
    shot("11-login-again.png", "the log-in form again");
    bool out = false;
    other->signOut([&](auto, auto) { out = true; });
    pump([&] { return out; }, 5);
    return 0;
}
