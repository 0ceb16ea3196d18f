#pragma once
// The application delegate's record: the window, the tab bar controller, the
// roots of the four tabs, the log-in form kept for reuse, the messaging
// library's main object and when the new-message sound last played. Screens
// reach it through the application object's delegate (AppDelegate::current()).
// The launch sequence that fills it and its messaging-event handling build on
// this class.

#include <functional>
#include <memory>
#include <optional>

#include "platform/im/Client.h"
#include "platform/im/ClientDelegate.h"
#include "platform/kit/runtime/Date.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Responder.h"
#include "platform/kit/ui/TabBarController.h"
#include "platform/kit/ui/Window.h"

class LoginViewController;
class LoginViewControllerDelegate;
class MonitorIndexController;
class ChatListViewController;
class MessageIndexController;
class ProfileViewController;

class AppDelegate : public kit::Responder, public kit::ApplicationDelegate {
public:
    AppDelegate();

    // The application's delegate as an AppDelegate; nullptr when it is none.
    static std::shared_ptr<AppDelegate> current();

    // Application events go to the messaging library. Entering the background
    // first posts "applicationDidEnterBackground" (a chat screen stops its
    // recording on it); the disk cache's pending index save is written before
    // the application may be stopped.
    void didBecomeActive() override;
    void willResignActive() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
    void willTerminate() override;
    void didRegisterForRemoteNotifications(const kit::Data& deviceToken) override;
    // Handed over, then the alert "注册推送失败" with the error.
    void didFailToRegisterForRemoteNotifications(const std::string& error) override;
    void didReceiveRemoteNotification(const kit::Dictionary& userInfo) override;
    void didReceiveLocalNotification(const kit::LocalNotification& notification) override;

    // The class-wide look of the bars and tabs; the start-up applies it once
    // the window is shown.
    static void customizeAppearance();

    const std::shared_ptr<kit::Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<kit::Window> w) { window_ = std::move(w); }
    const std::shared_ptr<kit::TabBarController>& tabBarController() const { return tabBarController_; }
    void setTabBarController(std::shared_ptr<kit::TabBarController> t) { tabBarController_ = std::move(t); }
    const std::shared_ptr<LoginViewController>& loginController() const { return loginController_; }
    void setLoginController(std::shared_ptr<LoginViewController> c) { loginController_ = std::move(c); }
    const std::shared_ptr<MonitorIndexController>& monitorController() const { return monitorController_; }
    // The monitoring tab's root is also the screen that presents the log-in form and
    // the form's delegate. A template, so that the screens below the monitoring tab
    // reach both through this header without knowing the monitoring screen.
    template <class Monitor>
    void setMonitorController(std::shared_ptr<Monitor> c) {
        setLoginPresenter(c, c.get());
        monitorController_ = std::move(c);
    }
    // The screen that presents the log-in form, and the form's delegate.
    void setLoginPresenter(const std::shared_ptr<kit::ViewController>& presenter, LoginViewControllerDelegate* d) {
        loginDelegate_ = d;
        loginPresenter_ = presenter;
    }
    LoginViewControllerDelegate* loginDelegate() const { return loginDelegate_; }
    std::shared_ptr<kit::ViewController> loginPresenter() const { return loginPresenter_.lock(); }
    // The conversation tab's root (a ChatListViewController): its tab item carries the
    // badge, and messaging events refresh its list. A template for the same reason as
    // the monitoring tab's.
    const std::shared_ptr<kit::ViewController>& chatController() const { return chatController_; }
    template <class Chat>
    void setChatController(std::shared_ptr<Chat> c) {
        refreshConversations_ = [weak = std::weak_ptr<Chat>(c)] {
            if (auto chat = weak.lock()) chat->refreshDataSource();
        };
        chatController_ = std::move(c);
    }
    void refreshConversationList() const {
        if (chatController_ && refreshConversations_) refreshConversations_();
    }
    // The library's events as the application handles them (MessagingEvents).
    const std::shared_ptr<im::ChatDelegate>& messagingEvents() const { return messagingEvents_; }
    void setMessagingEvents(std::shared_ptr<im::ChatDelegate> e) { messagingEvents_ = std::move(e); }
    const std::shared_ptr<MessageIndexController>& messageController() const { return messageController_; }
    void setMessageController(std::shared_ptr<MessageIndexController> c) { messageController_ = std::move(c); }
    const std::shared_ptr<ProfileViewController>& profileController() const { return profileController_; }
    void setProfileController(std::shared_ptr<ProfileViewController> c) { profileController_ = std::move(c); }
    const std::shared_ptr<im::Client>& messagingClient() const { return messagingClient_; }
    void setMessagingClient(std::shared_ptr<im::Client> client) { messagingClient_ = std::move(client); }
    const std::optional<kit::Date>& lastPlaySoundDate() const { return lastPlaySoundDate_; }
    void setLastPlaySoundDate(std::optional<kit::Date> d) { lastPlaySoundDate_ = d; }

private:
    std::shared_ptr<kit::Window> window_;
    std::shared_ptr<kit::TabBarController> tabBarController_;
    std::shared_ptr<LoginViewController> loginController_;
    std::shared_ptr<MonitorIndexController> monitorController_;
    LoginViewControllerDelegate* loginDelegate_ = nullptr;  // the monitoring tab's root
    std::weak_ptr<kit::ViewController> loginPresenter_;
    std::shared_ptr<kit::ViewController> chatController_;
    std::function<void()> refreshConversations_;
    std::shared_ptr<im::ChatDelegate> messagingEvents_;
    std::shared_ptr<MessageIndexController> messageController_;
    std::shared_ptr<ProfileViewController> profileController_;
    std::shared_ptr<im::Client> messagingClient_;
    std::optional<kit::Date> lastPlaySoundDate_;
};
