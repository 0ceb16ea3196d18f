/*
 * Passes each operation on to one of two shared objects: sign-in, nick name and unread sums go to
 * the messaging library's client, friend requests to the request list of ApplyViewController.
 * Nothing is cached here, so both counts are worked out afresh on every call.
 */
#include "VyrSDK/MessagingService/MessagingService.h"

#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"

std::shared_ptr<MessagingService> MessagingService::sharedInstance() {
    static kit::OnceFlag once;
    static std::shared_ptr<MessagingService> instance;
    kit::callOnce(once, [] { instance = std::make_shared<MessagingService>(); });
    return instance;
}

void MessagingService::setNickName(const std::string& nick) { im::Client::shared()->setNickName(nick); }

void MessagingService::loginWithUsername(const std::string& username, const std::string& password,
                                         LoginCompletion completion, kit::DispatchQueue*) {
    // The callback captures the completion alone, so a sign-in under way does not need this object
    // to stay alive.
    im::Client::shared()->signIn(username, password,
                                 [completion](std::optional<kit::Dictionary> info, im::OptError error) {
                                     if (!completion) return;
                                     // Success takes information and no error; information that
                                     // comes with an error is dropped. An error with code 202
                                     // gives (none, 202), and neither of the two gives (none, 0).
                                     if (info && !error)
                                         completion(info, kLoginSucceeded);
                                     else
                                         completion(std::nullopt, error ? static_cast<unsigned long>(error->code) : 0);
                                 });
}

std::shared_ptr<im::Client> MessagingService::messagingClient() { return im::Client::shared(); }

int32_t MessagingService::fetchUnreadMessageCount() {
    int32_t total = 0;
    // Empty entries are skipped: counts of 3, none and 2 sum to 5, and no conversations give 0.
    for (const auto& conversation : im::Client::shared()->conversations())
        if (conversation) total += conversation->unreadMessagesCount();
    return total;
}

void MessagingService::addNewApply(const kit::Dictionary& apply) { ApplyViewController::shareController()->addNewApply(apply); }

void MessagingService::clearApply() { ApplyViewController::shareController()->clear(); }

int32_t MessagingService::fetchUntreatedApplyCount() {
    return static_cast<int32_t>(ApplyViewController::shareController()->dataSource().size());
}

void MessagingService::loadDataSourceFromLocalDB() { ApplyViewController::shareController()->loadDataSourceFromLocalDB(); }
