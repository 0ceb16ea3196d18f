#pragma once
// The one application: its delegate, its state and the phone's events, the
// status bar, the icon badge, notifications registration and URLs opened.
//
// The phone's events arrive through plain calls (launch, becomeActive, ...)
// that the program's main and the tests make on the main thread; each is
// passed to the delegate. Everything the
// application is asked to do (open a URL, schedule a local notification,
// register for pushes) is recorded so tests can read it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/runtime/Date.h"
#include "platform/kit/runtime/Value.h"
#include "platform/kit/ui/Responder.h"

namespace kit {

class UrlLauncher;
class Window;

enum class ApplicationState { Active, Inactive, Background };
enum class StatusBarStyle { Default = 0, LightContent = 1 };
enum class StatusBarAnimation { None, Fade, Slide };
// Interface orientations as the phone numbers them.
enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

struct LocalNotification {
    Date fireDate;
    std::string alertBody;
    std::string alertAction;
    std::string soundName;
    std::string timeZone;  // empty: floating
    Dictionary userInfo;
};

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(const Dictionary& /*options*/) { return true; }
    virtual void didBecomeActive() {}
    virtual void willResignActive() {}
    virtual void didEnterBackground() {}
    virtual void willEnterForeground() {}
    virtual void willTerminate() {}
    virtual void didRegisterForRemoteNotifications(const Data& /*deviceToken*/) {}
    virtual void didFailToRegisterForRemoteNotifications(const std::string& /*error*/) {}
    virtual void didReceiveRemoteNotification(const Dictionary& /*userInfo*/) {}
    virtual void didReceiveLocalNotification(const LocalNotification& /*notification*/) {}
};

class Application : public Responder {
public:
    static Application& shared();
    std::shared_ptr<Responder> sharedResponder();

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }

    // ---- the phone's events
    bool launch(const Dictionary& options = {});
    void becomeActive();
    void resignActive();
    void enterBackground();  // resigns first when active
    void enterForeground();
    void terminate();
    void deliverDeviceToken(const Data& token);
    void failRemoteRegistration(const std::string& error);
    void receiveRemoteNotification(const Dictionary& userInfo);
    void receiveLocalNotification(const LocalNotification& n);
    ApplicationState applicationState() const { return state_; }

    // ---- notifications registration (recorded)
    void registerUserNotificationSettings(unsigned types) { notificationTypes_ = types; userSettingsRegistered_ = true; }
    void registerForRemoteNotifications() { remoteRegistrations_++; }
    void registerForRemoteNotificationTypes(unsigned types) { notificationTypes_ = types; remoteRegistrations_++; }
    unsigned registeredNotificationTypes() const { return notificationTypes_; }
    bool userNotificationSettingsRegistered() const { return userSettingsRegistered_; }
    int remoteRegistrationCount() const { return remoteRegistrations_; }
    // Recorded; one due now (not in the future) also goes to the presenter, when set.
    void scheduleLocalNotification(const LocalNotification& n);
    void presentLocalNotificationNow(const LocalNotification& n);
    const std::vector<LocalNotification>& scheduledLocalNotifications() const { return scheduled_; }
    // The desktop's way of showing notices and the icon's badge (the window's front end sets them).
    void setNotificationPresenter(std::function<void(const LocalNotification&)> p) { presenter_ = std::move(p); }
    void setBadgeObserver(std::function<void(long)> f) { badgeObserver_ = std::move(f); }

    // ---- status bar, badge, URLs
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle s, bool animated = false);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
    InterfaceOrientation statusBarOrientation() const { return orientation_; }
    void setStatusBarOrientation(InterfaceOrientation o, bool animated = false);
    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long n);
    // Records the URL; true for the schemes the phone opens (web, telephone, store).
    // An accepted URL also goes to the launcher, when one is set (the desktop window
    // sets one; headless the URL is only recorded).
    bool openURL(const std::string& url);
    void setUrlLauncher(std::shared_ptr<UrlLauncher> launcher) { launcher_ = std::move(launcher); }
    const std::shared_ptr<UrlLauncher>& urlLauncher() const { return launcher_; }
    bool canOpenURL(const std::string& url) const;
    const std::vector<std::string>& openedURLs() const { return opened_; }

    // ---- windows
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    void setKeyWindow(const std::shared_ptr<Window>& w) { keyWindow_ = w; }

    // Tests: back to a freshly started application (delegate, records and state dropped).
    void reset();

private:
    // The key window shows the status bar's state on its next layout.
    void relayoutKeyWindow();
    Application() = default;
    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    unsigned notificationTypes_ = 0;
    bool userSettingsRegistered_ = false;
    int remoteRegistrations_ = 0;
    std::vector<LocalNotification> scheduled_;
    std::function<void(const LocalNotification&)> presenter_;
    std::function<void(long)> badgeObserver_;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
    long badge_ = 0;
    std::vector<std::string> opened_;
    std::shared_ptr<UrlLauncher> launcher_;
    std::weak_ptr<Window> keyWindow_;
};

}  // namespace kit
