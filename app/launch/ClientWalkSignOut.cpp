// The walk's end: the same account signs in on another device; the alert that
// says so, and the log-in form again.
#include <filesystem>

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/launch/ClientWalk.h"
#include "app/launch/ClientWalkSteps.h"
#include "app/signin/LoginViewController.h"
#include "monitor/screens/MonitorIndexController.h"
#include "platform/im/Client.h"
#include "platform/kit/ui/AlertView.h"

using walksteps::until;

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
    // The alert is where it goes as soon as it shows.
    auto alertShown = [&] {
        auto alerts = driver_.alerts();
        return !alerts.empty() && alerts.back()->message() == "你的账号已在其他地方登录";
    };
    if (!until([&] { return signedIn && alertShown(); }, 60)) return fail("no alert that the account is used elsewhere");
    seen_.signedInElsewhereAlert = true;
    shot("39-signed-in-elsewhere.png", "the alert that the account is used elsewhere");
    auto alert = driver_.alerts().back();
    if (!driver_.tap(*alert, 0)) return fail("the alert's button cannot be tapped");
    auto monitor = app_->monitorController();
    if (!until([&] {
            auto form = std::dynamic_pointer_cast<LoginViewController>(monitor->presentedViewController());
            return form && form->isVisible();
        }))
        return fail("the log-in form did not come back");
    seen_.loginFormBack = true;
    shot("40-login-again.png", "the log-in form again");
    bool out = false;
    other->signOut([&](auto, auto) { out = true; });
    until([&] { return out; });
    return 0;
}
