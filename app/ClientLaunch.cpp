/*
 * Builds the client in one fixed sequence and takes it down again. launch registers the messaging
 * client, then makes the delegate in which the later steps store their objects: the client, the
 * event receiver, the window and the device-tree screen. shutdown reads these back from the
 * delegate, signs out and empties the window.
 */
#include "app/ClientLaunch.h"

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/BaseNavigationController.h"
#include "app/MessagingEvents.h"
#include "app/VersionCheck.h"
#include "monitor/MonitorIndexController.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/ManagedStore.h"
#include "platform/kit/ui/Screen.h"

std::shared_ptr<AppDelegate> ClientLaunch::launch() {
    kit::Screen::main().setProfile(kit::ScreenProfile::points320x568());
    kit::ManagedContext::setupDefaultStore("UIDemo");
    auto client = im::Client::shared();
    client->registerApp("vyr#client", "VyrPush_Production");

    auto app = std::make_shared<AppDelegate>();
    kit::Application::shared().setDelegate(app);
    app->setMessagingClient(client);
    auto events = MessagingEvents::create(*app);
    app->setMessagingEvents(events);
    // The removal comes first so that a registration made earlier, if there is one, does not stand
    // beside the one added next.
    client->removeDelegate(events.get());
    client->addDelegate(events);
    auto window = std::make_shared<kit::Window>(kit::Screen::main().bounds());
    window->setBackgroundColor(kit::Color::gray());
    app->setWindow(window);
    auto monitor = std::make_shared<MonitorIndexController>();
    app->setMonitorController(monitor);
    window->setRootViewController(std::make_shared<BaseNavigationController>(monitor));
    window->makeKeyAndVisible();
    AppDelegate::customizeAppearance();
    kit::Application::shared().launch();
    kit::Application::shared().becomeActive();
    VersionCheck::sharedInstance().checkAppVersionWithBundleIdentifier(kit::kBundleIdentifier, kit::kBundleShortVersion);
    return app;
}

void ClientLaunch::shutdown(AppDelegate& app) {
    SdkLoginOff();
    auto client = app.messagingClient();
    if (client && app.messagingEvents()) client->removeDelegate(app.messagingEvents().get());
    // Without a client, or with nobody signed in, the flag starts true and there is nothing to
    // wait for. Otherwise the sign-out callback sets it, and the wait gives up after 5 seconds.
    bool signedOut = !client || !client->isSignedIn();
    if (!signedOut) client->signOut([&](auto, auto) { signedOut = true; });
    kit::RunLoop::main().runUntil([&] { return signedOut; }, 5);
    if (auto window = app.window()) window->setRootViewController(nullptr);
    kit::RunLoop::main().runFor(0.2);
}
