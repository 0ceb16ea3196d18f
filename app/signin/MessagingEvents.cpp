#include "app/signin/MessagingEvents.h"

#include "VyrSDK/MessagingService/MessagingService.h"
#include "app/base/AppDelegate.h"
#include "app/signin/LoginViewController.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/im/Group.h"
#include "platform/im/Message.h"
#include "platform/im/MessageBody.h"
#include "platform/kit/runtime/Date.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/text/Calendar.h"
#include "platform/kit/text/Format.h"
#include "platform/kit/ui/ActionSheet.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/TabBarItem.h"

namespace {

constexpr const char* kOk = "确定";

kit::LocalNotification notificationNow(std::string body) {
    kit::LocalNotification n;
    n.fireDate = kit::Date::now();
    n.alertBody = std::move(body);
    n.alertAction = "打开";
    n.timeZone = "default";
    return n;
}

bool isActive() { return kit::Application::shared().applicationState() == kit::ApplicationState::Active; }

std::shared_ptr<MessagingService> session() { return MessagingService::sharedInstance(); }

}  // namespace

std::shared_ptr<MessagingEvents> MessagingEvents::create(AppDelegate& app) {
    std::shared_ptr<MessagingEvents> events(new MessagingEvents(app));
    events->observe();
    return events;
}

MessagingEvents::~MessagingEvents() {
    auto& center = kit::NotificationCenter::defaultCenter();
    center.removeObserver(loginObserver_);
    center.removeObserver(applyObserver_);
}

void MessagingEvents::observe() {
    auto& center = kit::NotificationCenter::defaultCenter();
    loginObserver_ = center.addObserver("loginStateChange", kit::weakCallback(*this, &MessagingEvents::loginStateChange));
    applyObserver_ = center.addObserver(
        "setupUntreatedApplyCount",
        kit::weakCallback(*this, [](MessagingEvents& self, const kit::Notification&) { self.setupUntreatedApplyCount(); }));
}

// ---- badges, sound, notices

void MessagingEvents::setChatBadge(int count) {
    auto chat = app_.chatController();
    if (!chat) return;
    chat->tabBarItem()->setBadgeValue(count < 1 ? std::nullopt : std::optional<std::string>(std::to_string(count)));
}

void MessagingEvents::setupUnreadMessageCount() {
    const int count = session()->fetchUnreadMessageCount();
    setChatBadge(count);
    kit::Application::shared().setApplicationIconBadgeNumber(count);
}

void MessagingEvents::setupUntreatedApplyCount() {
    if (!app_.chatController()) return;
    setChatBadge(session()->fetchUntreatedApplyCount());
}

void MessagingEvents::playSoundAndVibration() {
    const kit::Date now = kit::Date::now();
    const auto& last = app_.lastPlaySoundDate();
    if (last && now.timeIntervalSince(*last) < kSoundInterval) return;
    app_.setLastPlaySoundDate(now);
    if (auto client = app_.messagingClient()) {
        client->playNewMessageSound();
        client->playVibration();
    }
}

bool MessagingEvents::needShowNotification(const std::string& groupId) const {
    auto client = app_.messagingClient();
    if (!client) return true;
    for (const auto& ignored : client->ignoredGroupIds())
        if (ignored == groupId) return false;
    const im::PushOptions options = client->pushOptions();
    if (!options.noDisturbing) return true;
    // Compared unsigned, so an unset hour (-1) lies above every hour.
    const unsigned hour = unsigned(kit::Calendar::hourOfDay(kit::Date::now()));
    const unsigned start = unsigned(options.noDisturbingStartH), end = unsigned(options.noDisturbingEndH);
    const bool quiet = end < start ? (hour >= start || hour <= end) : (start <= hour && hour <= end);
    return !quiet;
}

void MessagingEvents::showNotificationWithMessage(const im::MessagePtr& message) {
    std::string body = "您有一条新消息";
    auto client = app_.messagingClient();
    if (client && client->pushOptions().displayStyle == 1) {
        std::string summary;
        if (auto first = message->firstBody()) {
            switch (first->type()) {
                case im::BodyType::Text:
                    if (auto text = std::dynamic_pointer_cast<im::TextBody>(first)) summary = text->text();
                    break;
                case im::BodyType::Image: summary = "[图片]"; break;
                case im::BodyType::Video: summary = "[视频]"; break;
                case im::BodyType::Location: summary = "[位置]"; break;
                case im::BodyType::Voice: summary = "[音频]"; break;
            }
        }
        std::string title = message->from();
        if (message->isGroup()) {
            for (const auto& group : client->groups())
                if (group && group->groupId() == message->conversationChatter()) {
                    title = kit::format("%@(%@)", message->groupSenderName(), group->subject());
                    break;
                }
        }
        body = kit::format("%@:%@", title, summary);
    }
    kit::Application::shared().scheduleLocalNotification(notificationNow(body));
}

// ---- requests

void MessagingEvents::addApply(kit::Dictionary apply) {
    session()->addNewApply(apply);
    setupUntreatedApplyCount();
    playSoundAndVibration();
}

void MessagingEvents::friendRequestReceived(const std::string& user, const std::optional<std::string>& message) {
    if (user.empty()) return;
    addApply({{"title", kit::Value(user)},
              {"username", kit::Value(user)},
              {"applyMessage", kit::Value(message ? *message : kit::format("%@ 添加你为好友", user))},
              {"applyStyle", kit::Value(0)}});
    if (!isActive())
        kit::Application::shared().scheduleLocalNotification(notificationNow(kit::format("%@ %@", user, "添加你为好友")));
}

void MessagingEvents::groupInvitationReceived(const std::string& groupId, const std::string& inviter,
                                              const std::optional<std::string>& message) {
    if (groupId.empty() || inviter.empty()) return;
    const std::string text =
        message && !message->empty() ? *message : kit::format("%@ 邀请你加入群组'%@'", inviter, groupId);
    addApply({{"title", kit::Value(groupId)},
              {"username", kit::Value(inviter)},
              {"groupId", kit::Value(groupId)},
              {"applyMessage", kit::Value(text)},
              {"applyStyle", kit::Value(1)}});
}

void MessagingEvents::joinApplicationReceived(const std::string& groupId, const std::string& groupName,
                                              const std::string& applicant, const std::string& reason,
                                              const im::OptError& error) {
    if (groupId.empty() || applicant.empty()) return;
    const std::string text = reason.empty()
                                 ? kit::format("%@ 申请加入群组'%@'", applicant, groupName)
                                 : kit::format("%@ 申请加入群组'%@'：%@", applicant, groupName, reason);
    if (error) {
        showPlainAlert("错误", kit::format("发送申请失败:%@\n原因：%@", text, error->description));
        return;
    }
    addApply({{"title", kit::Value(groupName)},
              {"username", kit::Value(applicant)},
              {"groupId", kit::Value(groupId)},
              {"groupname", kit::Value(groupName)},
              {"applyMessage", kit::Value(text)},
              {"applyStyle", kit::Value(2)}});
}

// ---- contacts and groups

void MessagingEvents::contactRemovedYou(const std::string& user) {
    if (auto client = app_.messagingClient()) client->removeConversation(user, false, true);
    app_.refreshConversationList();
}

void MessagingEvents::friendRequestRejected(const std::string& user) {
    showPlainAlert("", kit::format("你被'%@'无耻的拒绝了", user));
}

void MessagingEvents::joinApplicationRejected(const std::string&, const std::string& groupName,
                                              const std::string& reason) {
    showPlainAlert("申请提示", reason.empty() ? kit::format("被拒绝加入群组'%@'", groupName) : reason);
}

void MessagingEvents::leftGroup(const im::GroupPtr& group, im::GroupLeaveReason reason, const im::OptError&) {
    if (reason != im::GroupLeaveReason::Removed) return;
    std::string name = group ? group->subject() : std::string();
    if (name.empty() && group) {
        if (auto client = app_.messagingClient())
            for (const auto& g : client->groups())
                if (g && g->groupId() == group->groupId()) {
                    name = g->subject();
                    break;
                }
    }
    // Neither the event nor the list has a name: the group's id says which one it was.
    if (name.empty() && group) name = group->groupId();
    showPlainAlert("", kit::format("你被从群组'%@'中踢出", name));
}

void MessagingEvents::groupInvitationRejected(const std::string&, const std::string& invitee, const std::string&) {
    showPlainAlert("", kit::format("你被'%@'无耻的拒绝了", invitee));
}

void MessagingEvents::joinApplicationAccepted(const std::string&, const std::string& groupName) {
    showPlainAlert("", kit::format("同意加入群组'%@'", groupName));
}

void MessagingEvents::conversationListChanged(const std::vector<im::ConversationPtr>&) {
    app_.refreshConversationList();
}

// ---- messages

void MessagingEvents::messageReceived(const im::MessagePtr& message) {
    if (!message) return;
    if (message->isGroup() && !needShowNotification(message->conversationChatter())) return;
    playSoundAndVibration();
    if (!isActive()) showNotificationWithMessage(message);
}

// ---- the session

void MessagingEvents::showPlainAlert(const std::string& title, const std::string& message) {
    auto alert = std::make_shared<kit::AlertView>(title, message, std::weak_ptr<kit::AlertViewDelegate>(), kOk);
    alert->show();
}

void MessagingEvents::showTaggedAlert(int tag, const std::string& message, const std::string& cancel,
                                      std::vector<std::string> others) {
    auto alert = std::make_shared<kit::AlertView>("提示", message, weak_from_this(), cancel, std::move(others));
    alert->setTag(tag);
    alert->show();
}

void MessagingEvents::signInResult(const std::optional<kit::Dictionary>&, const im::OptError& error) {
    if (!error) return;
    showTaggedAlert(kTagSignInFailed,
                    "你的账号登录失败，正在重试中... \n点击 '登出' 按钮跳转到登录页面 \n点击 '继续等待' 按钮等待重连成功",
                    "继续等待", {"登出"});
}

void MessagingEvents::signOutThenAlert(int tag, const std::string& message) {
    auto client = app_.messagingClient();
    auto show = kit::weakCallback(*this, [tag, message](MessagingEvents& self) { self.showTaggedAlert(tag, message, kOk); });
    if (!client) return show();
    client->signOut([show](std::optional<kit::Dictionary>, im::OptError) { show(); });
}

void MessagingEvents::signedInOnAnotherDevice() { signOutThenAlert(kTagOtherDevice, "你的账号已在其他地方登录"); }

void MessagingEvents::removedFromServer() { signOutThenAlert(kTagRemoved, "你的账号已被从服务器端移除"); }

void MessagingEvents::deviceBound(const im::OptError& error) {
    if (error) showPlainAlert("", "消息推送与设备绑定失败");
}

void MessagingEvents::willReconnect() {
    auto tabs = app_.tabBarController();
    auto chat = app_.chatController();
    if (!tabs || !chat) return;
    // Over the chat's tab alone: the device tree does not need the messaging link.
    auto nav = chat->navigationController();
    auto host = nav ? nav->view() : chat->view();
    if (!host) return;
    UIViewControllerHUD::hideHud(*tabs);
    UIViewControllerHUD::showHudInView(*tabs, *host, "正在重连中...");
}

void MessagingEvents::reconnected(const im::OptError& error) {
    auto tabs = app_.tabBarController();
    if (!tabs) return;
    UIViewControllerHUD::hideHud(*tabs);
    UIViewControllerHUD::showHint(*tabs, error ? "重连失败，稍候将继续重连" : "重连成功！");
}

void MessagingEvents::sessionEnded() {
    if (auto tabs = app_.tabBarController()) UIViewControllerHUD::hideHud(*tabs);
}

void MessagingEvents::alertViewClickedButtonAtIndex(kit::AlertView& alert, int index) {
    auto signedOut = [] { kit::NotificationCenter::defaultCenter().post("loginStateChange", kit::Value(false)); };
    switch (alert.tag()) {
        case kTagSignInFailed: {
            if (index == alert.cancelButtonIndex()) return;
            auto done = [signedOut](std::optional<kit::Dictionary>, im::OptError) {
                session()->clearApply();
                signedOut();
            };
            if (auto client = app_.messagingClient()) client->signOut(done);
            else done(std::nullopt, std::nullopt);
            return;
        }
        case kTagOtherDevice:
        case kTagRemoved: signedOut(); return;
        default: return;
    }
}

void MessagingEvents::loginStateChange(const kit::Notification& notification) {
    if (notification.object.asBool()) {
        auto login = app_.loginController();
        if (login && login->presentingViewController() && !login->isBeingDismissed()) login->dismissViewController(false);
        closeScreensOfAnotherAccount();
        return;
    }
    auto login = app_.loginController();
    // The form already on screen (or on its way) stays there, shown once.
    if (formPending_ || (login && login->presentingViewController() && !login->isBeingDismissed())) return;
    if (!login) {
        login = std::make_shared<LoginViewController>();
        login->setDelegate(app_.loginDelegate());
        app_.setLoginController(login);
    }
    presentLoginForm();
}

void MessagingEvents::closeScreensOfAnotherAccount() {
    const std::string user = im::Client::shared()->currentUsername();
    if (!chatTabUser_.empty() && user != chatTabUser_)
        if (auto chats = app_.chatController())
            if (auto nav = chats->navigationController()) nav->popToRootViewController(false);
    chatTabUser_ = user;
}

void MessagingEvents::presentLoginForm() {
    auto presenter = app_.loginPresenter();
    if (!presenter) return;
    // An alert or sheet left up would sit above the form, its buttons acting for the ended session:
    // each goes as if cancelled, its action not run.
    if (auto window = app_.window()) {
        for (auto& view : std::vector<std::shared_ptr<kit::View>>(window->alertLevel()->subviews())) {
            if (auto sheet = std::dynamic_pointer_cast<kit::ActionSheet>(view))
                sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
            else if (auto alert = std::dynamic_pointer_cast<kit::AlertView>(view))
                alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        }
    }
    auto present = kit::weakCallback(*this, [](MessagingEvents& self) {
        self.formPending_ = false;
        auto presenter = self.app_.loginPresenter();
        auto login = self.app_.loginController();
        if (presenter && login && !login->presentingViewController()) presenter->presentViewController(login, false);
    });
    // The kit presents over nothing else: what covers the tabs goes first.
    auto covering = presenter->presentedViewController();
    if (covering && covering != app_.loginController()) {
        formPending_ = true;
        if (presenter->dismissViewController(false, present)) return;
        formPending_ = false;
    }
    present();
}
