/*
 * Holds the state of the single application object and passes the phone's events on to its
 * delegate, if one is set. The lifecycle calls change the state before telling the delegate, so a
 * delegate that asks for it sees the new one. Status bar setters store the value, ask the key
 * window for a new layout and record the animation flag. Notifications and URLs are kept in lists
 * first and then offered to the presenter or launcher that has been plugged in.
 */
#include "platform/kit/ui/Application.h"

#include "platform/kit/ui/Animation.h"
#include "platform/kit/ui/DesktopServices.h"
#include "platform/kit/ui/Window.h"

namespace kit {

Application& Application::shared() {
    // Lives for the whole process: screens reach it from destructors too.
    static std::shared_ptr<Application> app(new Application());
    return *app;
}

std::shared_ptr<Responder> Application::sharedResponder() { return shared_from_this(); }

bool Application::launch(const Dictionary& options) {
    state_ = ApplicationState::Inactive;
    // Without a delegate the launch counts as successful. The state stays Inactive until
    // becomeActive is called.
    const bool ok = delegate_ ? delegate_->didFinishLaunching(options) : true;
    return ok;
}

void Application::becomeActive() {
    state_ = ApplicationState::Active;
    if (delegate_) delegate_->didBecomeActive();
}

void Application::resignActive() {
    // Only an active application resigns, so a repeated call, or one from the background, does not
    // reach the delegate.
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->willResignActive();
}

void Application::enterBackground() {
    // An active application thus tells its delegate willResignActive, with the state Inactive,
    // before didEnterBackground, with the state Background.
    resignActive();
    state_ = ApplicationState::Background;
    if (delegate_) delegate_->didEnterBackground();
}

void Application::enterForeground() {
    // Coming to the foreground stops at Inactive; a separate becomeActive call completes the
    // return.
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->willEnterForeground();
}

void Application::terminate() {
    if (delegate_) delegate_->willTerminate();
}

void Application::deliverDeviceToken(const Data& token) {
    if (delegate_) delegate_->didRegisterForRemoteNotifications(token);
}

void Application::failRemoteRegistration(const std::string& error) {
    if (delegate_) delegate_->didFailToRegisterForRemoteNotifications(error);
}

void Application::receiveRemoteNotification(const Dictionary& userInfo) {
    if (delegate_) delegate_->didReceiveRemoteNotification(userInfo);
}

void Application::receiveLocalNotification(const LocalNotification& n) {
    if (delegate_) delegate_->didReceiveLocalNotification(n);
}

void Application::relayoutKeyWindow() {
    if (auto w = keyWindow()) w->setNeedsLayout();
}

void Application::setStatusBarStyle(StatusBarStyle s, bool animated) {
    statusBarStyle_ = s;
    relayoutKeyWindow();
    AnimationLog::record("Application.setStatusBarStyle", animated);
}

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation animation) {
    statusBarHidden_ = hidden;
    relayoutKeyWindow();
    AnimationLog::record("Application.setStatusBarHidden", animation != StatusBarAnimation::None);
}

void Application::setStatusBarOrientation(InterfaceOrientation o, bool animated) {
    orientation_ = o;
    relayoutKeyWindow();
    AnimationLog::record("Application.setStatusBarOrientation", animated);
}

void Application::scheduleLocalNotification(const LocalNotification& n) {
    scheduled_.push_back(n);
    // A notification due 5 seconds ago is presented at once, while one due in 60 seconds is only
    // stored; no timer is started here.
    if (presenter_ && n.fireDate.timeIntervalSinceNow() <= 0) presenter_(n);
}

void Application::presentLocalNotificationNow(const LocalNotification& n) {
    scheduled_.push_back(n);
    if (presenter_) presenter_(n);
}

void Application::setApplicationIconBadgeNumber(long n) {
    // Negative counts become 0, and the observer gets this adjusted number, even when it has not
    // changed.
    badge_ = n < 0 ? 0 : n;
    if (badgeObserver_) badgeObserver_(badge_);
}

bool Application::canOpenURL(const std::string& url) const {
    for (const char* scheme : {"http://", "https://", "tel:", "telprompt:", "itms-apps://", "itms://", "mailto:", "sms:"}) {
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        // Something must follow the scheme: "tel:" is refused, "tel:1" accepted. The match is
        // case-sensitive.
        if (url.rfind(scheme, 0) == 0 && url.size() > std::string(scheme).size()) return true;
    }
    return false;
}

bool Application::openURL(const std::string& url) {
    // Recorded before the check, so openedURLs also lists the URLs that were refused.
    opened_.push_back(url);
    if (!canOpenURL(url)) return false;
    // With no launcher set, an accepted URL still reports true; with one, its failure becomes the
    // result.
    if (launcher_ && !launcher_->launch(url)) return false;
    return true;
}

void Application::reset() {
    // The object lives as long as the process, so each field is put back by hand; a field added to
    // the class needs a line here as well. The delegate is dropped without being told.
    delegate_.reset();
    state_ = ApplicationState::Inactive;
    notificationTypes_ = 0;
    userSettingsRegistered_ = false;
    remoteRegistrations_ = 0;
    scheduled_.clear();
    presenter_ = nullptr;
    badgeObserver_ = nullptr;
    statusBarStyle_ = StatusBarStyle::Default;
    statusBarHidden_ = false;
    orientation_ = InterfaceOrientation::Portrait;
    badge_ = 0;
    opened_.clear();
    launcher_.reset();
    keyWindow_.reset();
}

}  // namespace kit
