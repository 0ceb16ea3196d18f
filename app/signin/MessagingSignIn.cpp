#include "app/signin/MessagingSignIn.h"

#include "VyrSDK/VyrSDK.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/core/Preference.h"
#include "platform/im/Error.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/runtime/WeakCallback.h"

std::shared_ptr<MessagingSignIn> MessagingSignIn::start(std::string nick, int& retriesLeft, Done done) {
    std::shared_ptr<MessagingSignIn> road(new MessagingSignIn(std::move(nick), retriesLeft, std::move(done)));
    road->begin();
    return road;
}

MessagingSignIn::MessagingSignIn(std::string nick, int& retriesLeft, Done done)
    : nick_(std::move(nick)), retriesLeft_(retriesLeft), done_(std::move(done)) {}

void MessagingSignIn::begin() {
    std::string user, pw;
    if (SdkRegisterMessagingAccount(user, pw) != 1) {
        finish(Failure::NoAccount);
        return;
    }
    outcome_.emUsername = user;
    outcome_.emPassword = pw;
    retriesLeft_ = kRetries;
    attempt();
}

void MessagingSignIn::attempt() {
    auto service = VyrSDK::sharedInstance()->messagingService();
    service->setNickName(nick_);
    auto answer = kit::weakCallback(*this, &MessagingSignIn::answered);
    service->loginWithUsername(
        outcome_.emUsername, outcome_.emPassword,
        [answer](const std::optional<kit::Dictionary>& info, unsigned long code) {
            // A success without its information counts as a failure.
            answer(info.has_value() || code != IMessagingService::kLoginSucceeded ? code : 0);
        },
        nullptr);
}

void MessagingSignIn::answered(unsigned long code) {
    if (code == static_cast<unsigned long>(im::kErrorFile)) {
        finish(Failure::Unavailable);
        return;
    }
    if (code == IMessagingService::kLoginSucceeded) {
        kit::NotificationCenter::defaultCenter().post("loginStateChange", kit::Value(true));
        Preference::defaultPreference()->setRecentOrCurrentUserForMessaging(outcome_.emUsername);
        finish(Failure::None);
        return;
    }
    if (retriesLeft_ < 1) {
        finish(Failure::SignIn);
        return;
    }
    --retriesLeft_;
    kit::RunLoop::main().after(kRetryDelay, kit::weakCallback(*this, &MessagingSignIn::attempt));
}

void MessagingSignIn::finish(Failure failure) {
    outcome_.failure = failure;
    // The owner may drop this road from its handler.
    auto self = shared_from_this();
    if (auto done = std::move(done_)) done(outcome_);
}
