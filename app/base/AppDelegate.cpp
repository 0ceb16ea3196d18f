/*
 * Passes the application's life-cycle and notification events on to the messaging client, and sets
 * the shared look of the bars and tabs. Each forwarding method tests the client first, because it
 * stays null until setMessagingClient() is called and events may come earlier. Two of the events,
 * entering the background and terminating, also save the cache index, with or without a client.
 * The appearance part is static and touches none of the delegate's fields; it only fills the
 * Appearance table, entry by entry.
 */
#include "app/base/AppDelegate.h"

#include "app/base/BaseNavigationController.h"
#include "app/core/MyCache.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/Appearance.h"

AppDelegate::AppDelegate() { UINavigationControllerAutorotate::install(); }

std::shared_ptr<AppDelegate> AppDelegate::current() {
    // A null delegate casts to null just as one of another type does, so callers have to test the
    // result.
    return std::dynamic_pointer_cast<AppDelegate>(kit::Application::shared().delegate());
}

void AppDelegate::didBecomeActive() {
    if (messagingClient_) messagingClient_->applicationDidBecomeActive();
}

void AppDelegate::willResignActive() {
    if (messagingClient_) messagingClient_->applicationWillResignActive();
}

void AppDelegate::didEnterBackground() {
    // Posted ahead of the client's call, so that observers are notified before the messaging
    // library is told of the background.
    kit::NotificationCenter::defaultCenter().post("applicationDidEnterBackground");
    if (messagingClient_) messagingClient_->applicationDidEnterBackground();
    // Outside the client test on purpose: the cache has pending work even when nobody has signed
    // in to messaging.
    MyCache::currentCache()->saveIfNeeded();
}

void AppDelegate::willEnterForeground() {
    if (messagingClient_) messagingClient_->applicationWillEnterForeground();
}

void AppDelegate::willTerminate() {
    if (messagingClient_) messagingClient_->applicationWillTerminate();
    // Repeated here because termination may come without a pass through the background;
    // saveIfNeeded() is asked again either way.
    MyCache::currentCache()->saveIfNeeded();
}

void AppDelegate::didRegisterForRemoteNotifications(const kit::Data& deviceToken) {
    if (messagingClient_) messagingClient_->registerDeviceToken(deviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(const std::string& error) {
    // The failure arrives as text only, so the error is built with code 0 and that text as its
    // description.
    if (messagingClient_) messagingClient_->deviceTokenRegistrationFailed(im::Error{0, error});
    // The empty weak pointer means no delegate: the alert only informs, and nothing here follows
    // from its button.
    auto alert = std::make_shared<kit::AlertView>("注册推送失败", error, std::weak_ptr<kit::AlertViewDelegate>(), "确定");
    alert->show();
}

void AppDelegate::didReceiveRemoteNotification(const kit::Dictionary& userInfo) {
    if (messagingClient_) messagingClient_->receivedRemoteNotification(userInfo);
}

void AppDelegate::didReceiveLocalNotification(const kit::LocalNotification& notification) {
    // Only the user info dictionary goes on; the rest of the notification stays here.
    if (messagingClient_) messagingClient_->receivedLocalNotification(notification.userInfo);
}

void AppDelegate::customizeAppearance() {
    using kit::Appearance;
    namespace key = kit::AppearanceKey;
    const auto rgb = [](int r, int g, int b) { return kit::Color::rgb255(r, g, b); };
    const auto back = kit::Image::named("ico_back");
    // Registers the stretched image without a container; the second entry uses the same image with
    // other insets, just for bars inside "ImagePickerController". If the image can't be loaded,
    // neither entry is made.
    if (back) Appearance::set("BarButtonItem", key::BackButtonBackgroundImage, back->resizable({0, 13, 0, 6}));
    if (back)
        Appearance::set("BarButtonItem", key::BackButtonBackgroundImage, back->resizable({0, 20, 0, 0}),
                        "ImagePickerController");
    // The back buttons show their image only: the title goes out of sight.
    Appearance::set("BarButtonItem", key::BackButtonTitlePositionAdjustment, kit::Point{-100, -100});
    // The tint names no container, unlike the background image below, which is limited to
    // "BaseNavigationController".
    Appearance::set("NavigationBar", key::TintColor, rgb(253, 150, 61));
    if (auto bar = kit::Image::named("nav_bar_128"))
        Appearance::set("NavigationBar", key::BackgroundImage, bar, "BaseNavigationController");
    kit::TextAttributes title;
    title.font = kit::Font::system(18);
    title.color = rgb(91, 73, 60);
    title.shadowColor = kit::Color::lightGray();
    title.shadowOffset = {0, 0.1};
    Appearance::set("NavigationBar", key::TitleTextAttributes, title);
    Appearance::set("NavigationBar", key::TitleVerticalPositionAdjustment, 2.0);
    // A missing picture skips its entry instead of registering a null image; the same holds for
    // the tab background.
    if (auto indicator = kit::Image::named("tab_indicatorr"))
        Appearance::set("TabBar", key::SelectionIndicatorImage, indicator);
    if (auto tabs = kit::Image::named("tabbar_bg"))
        Appearance::set("TabBar", key::BackgroundImage, tabs->withRenderingMode(kit::ImageRenderingMode::AlwaysOriginal));
    Appearance::set("TabBar", key::SelectedImageTintColor, kit::Color::orange());
    // A 0 by 0 image stands in for the shadow, so there is nothing to draw along the bar's edge.
    Appearance::set("TabBar", key::ShadowImage, kit::Image::create(0, 0));
    Appearance::set("TabBar", key::TintColor, kit::Color::orange());
    kit::TextAttributes tab;
    tab.font = kit::Font::system(10);
    tab.color = kit::Color::white();
    tab.shadowColor = kit::Color::lightGray();
    tab.shadowOffset = {0, 0.1};
    Appearance::set("TabBarItem", key::TitleTextAttributes, tab);
    // Reuses the attributes set up above and changes the colour alone, so selected titles keep the
    // size 10 font and the shadow. A change to those must be made before the first of the two
    // calls to reach both states.
    tab.color = rgb(0, 74, 7);
    Appearance::set("TabBarItem", key::SelectedTitleTextAttributes, tab);
}
