#include "app/profile/LogOut.h"

#include "app/base/AppDelegate.h"
#include "app/signin/LoginViewController.h"
#include "app/core/Preference.h"
#include "platform/im/Client.h"

void LogOut::showLoginForm() {
    auto app = AppDelegate::current();
    if (app) {
        if (!app->loginController()) {
            auto form = std::make_shared<LoginViewController>();
            form->setDelegate(app->loginDelegate());
            app->setLoginController(form);
        }
        auto form = app->loginController();
        auto presenter = app->loginPresenter();
        if (presenter && !form->presentingViewController()) {
            // Over whatever the device-tree screen already presents, so nothing is lost.
            while (auto above = presenter->presentedViewController()) presenter = above;
            std::weak_ptr<AppDelegate> weakApp = app;
            presenter->presentViewController(form, true, [weakApp] {
                auto a = weakApp.lock();
                if (a && a->tabBarController()) a->tabBarController()->setSelectedIndex(0);
            });
        }
    }
    Preference::defaultPreference()->setAutoLogin(false);
    // Whoever signed out hears no more messages, tones or notices; the next log-in signs in again.
    if (app) {
        if (auto client = app->messagingClient(); client && client->isSignedIn())
            client->signOut([](std::optional<kit::Dictionary>, im::OptError) {});
    }
}
