/*
 * Assembles the application and takes it down again. launch() stores each part it makes in the
 * AppDelegate: window, tab roots, tab bar, messaging events and messaging client. The events
 * object is built from that delegate and then attached to the client, and the window gets its root
 * only after this wiring is done. shutdown() reads the same delegate to detach the events, sign
 * out and drop the screens.
 */
#include "app/launch/ClientLaunch.h"

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/base/BaseNavigationController.h"
#include "app/signin/MessagingEvents.h"
#include "app/base/VersionCheck.h"
#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListViewController.h"
#include "VyrSDK/VyrSDK.h"
#include "app/profile/ProfileViewController.h"
#include "monitor/screens/MessageIndexController.h"
#include "monitor/screens/MonitorIndexController.h"
#include "platform/kit/media/CameraDevice.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/ManagedStore.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TabBarController.h"
#include "platform/kit/ui/TabBarItem.h"

namespace {

// A tab image drawn in its own colours, not tinted.
std::shared_ptr<kit::Image> withOwnColours(const std::shared_ptr<kit::Image>& image) {
    // A missing image passes through as null instead of being dereferenced.
    return image ? image->withRenderingMode(kit::ImageRenderingMode::AlwaysOriginal) : nullptr;
}

}  // namespace

// main() binds the main run loop and configures the shared messaging client before calling this,
// and runs the loop once afterwards for the work queued here.
std::shared_ptr<AppDelegate> ClientLaunch::launch() {
    // The profile is set before the window is made, because the window takes its frame from the
    // main screen's bounds.
    kit::Screen::main().setProfile(kit::ScreenProfile::points320x568());
    auto& application = kit::Application::shared();
    auto app = std::make_shared<AppDelegate>();
    application.setDelegate(app);

    // 1-2: the status bar and the window.
    application.setStatusBarStyle(kit::StatusBarStyle::LightContent);
    auto window = std::make_shared<kit::Window>(kit::Screen::main().bounds());
    window->setBackgroundColor(kit::Color::gray());
    app->setWindow(window);

    // 3-4: the tab roots; the conversation list is dressed here, the others dress themselves.
    auto monitor = std::make_shared<MonitorIndexController>();
    app->setMonitorController(monitor);
    auto chat = std::make_shared<ChatListViewController>();
    auto chatItem = std::make_shared<kit::TabBarItem>(
        "聊天", withOwnColours(kit::Image::named("tab_chat_normal")), withOwnColours(kit::Image::named("tab_chat_pressed")));
    // The opposite top and bottom insets move the image up by 6 points and leave its height
    // unchanged.
    chatItem->setImageInsets(kit::EdgeInsets{-6, 0, 6, 0});
    chat->setTabBarItem(chatItem);
    chat->setTitle("聊天");
    app->setChatController(chat);
    auto message = std::make_shared<MessageIndexController>();
    app->setMessageController(message);
    auto profile = std::make_shared<ProfileViewController>();
    app->setProfileController(profile);
    auto tabs = std::make_shared<kit::TabBarController>();
    // The order of this list is the order of the tabs. Each root gets its own navigation
    // controller, so pushing a screen in one tab leaves the others' stacks alone.
    tabs->setViewControllers({std::make_shared<BaseNavigationController>(monitor),
                              std::make_shared<BaseNavigationController>(chat),
                              std::make_shared<BaseNavigationController>(message),
                              std::make_shared<BaseNavigationController>(profile)});
    app->setTabBarController(tabs);

    // 5 and 13: the messaging events observe "loginStateChange" and "setupUntreatedApplyCount".
    auto events = MessagingEvents::create(*app);
    app->setMessagingEvents(events);
    // 6: badge, sound and alert.
    application.registerUserNotificationSettings(kRemoteNotificationTypes);
    application.registerForRemoteNotifications();
    // 7-10: the messaging library through the messaging session.
    auto client = VyrSDK::sharedInstance()->messagingService()->messagingClient();
    // Falls back to the shared client when the messaging service supplies none. Whichever is
    // chosen is stored in the delegate, so shutdown() signs out the same client that was
    // registered here.
    if (!client) client = im::Client::shared();
    app->setMessagingClient(client);
    client->registerApp(kAppKey, kPushCertificate);
    client->setAutoFetchContacts(true);
    kit::ManagedContext::setupDefaultStore("UIDemo");
    // The pickers offer the camera that VYR_CAMERA leaves them (a webcam, else the test camera).
    kit::ImagePickerController::setCameraAvailable(kit::CameraDevice::isOffered());
    // 11-12: the unread badge, then the events on the main queue.
    events->setupUnreadMessageCount();
    // Removing before adding keeps the events object from being attached twice if it was already a
    // delegate.
    client->removeDelegate(events.get());
    client->addDelegate(events);

    // 14-17: shown, dressed, the badge once more, the version check.
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    AppDelegate::customizeAppearance();
    events->setupUnreadMessageCount();
    application.launch();
    application.becomeActive();
    // Comes last, when the window is already visible and the application active, so the check is
    // no precondition for showing the first screen.
    VersionCheck::sharedInstance().checkAppVersionWithBundleIdentifier(kit::kBundleIdentifier, kit::kBundleShortVersion);
    return app;
}

void ClientLaunch::shutdown(AppDelegate& app) {
    SdkLoginOff();
    auto client = app.messagingClient();
    // Detached before the sign-out below, so the messaging events are not told of a sign-out that
    // belongs to closing down.
    if (client && app.messagingEvents()) client->removeDelegate(app.messagingEvents().get());
    // Having no client, or one that is not signed in, counts as already signed out, so the wait
    // below has its condition met from the start. Otherwise the callback sets the flag whatever
    // result it receives, and a failed sign-out ends the wait too.
    bool signedOut = !client || !client->isSignedIn();
    if (!signedOut) client->signOut([&](auto, auto) { signedOut = true; });
    kit::RunLoop::main().runUntil([&] { return signedOut; }, 5);
    // The delegate still holds the controllers; this only takes them out of the window.
    if (auto window = app.window()) window->setRootViewController(nullptr);
    // A last short run of the loop lets work queued by removing the screens finish before main()
    // shuts the loop down.
    kit::RunLoop::main().runFor(0.2);
}

std::shared_ptr<kit::Image> ClientLaunch::windowIcon() { return kit::Image::named("logo"); }
