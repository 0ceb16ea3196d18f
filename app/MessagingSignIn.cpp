/*
 * Signs in to the messaging service through one SDK session and reduces its reply to a yes or no,
 * with a separate countdown that the caller uses to schedule another try.
 */
#include "app/MessagingSignIn.h"

#include "VyrSDK/VyrSDK.h"
#include "platform/kit/runtime/RunLoop.h"

void MessagingSignIn::attempt(const std::string& nick, const std::string& emUsername, const std::string& emPassword,
                              std::function<void(bool success)> answered) {
    auto service = VyrSDK::sharedInstance()->messagingService();
    service->setNickName(nick);
    service->loginWithUsername(
        emUsername, emPassword,
        [answered](const std::optional<kit::Dictionary>& info, unsigned long code) {
            // Both parts must hold: information with another code, or the code without
            // information, counts as failure.
            answered(info.has_value() && code == IMessagingService::kLoginSucceeded);
        },
        nullptr);
}

bool MessagingSignIn::retryLater(int& retriesLeft, std::function<void()> again) {
    // With 1 left, this call schedules the last try and leaves 0; the next call returns false and
    // drops `again`.
    if (retriesLeft < 1) return false;
    --retriesLeft;
    kit::RunLoop::main().after(kRetryDelay, std::move(again));
    return true;
}
