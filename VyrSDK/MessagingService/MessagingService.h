#pragma once
// The messaging session service. No state of its own: the session lives in
// the messaging library, the requests in the shared request list.

#include <memory>

#include "VyrSDK/MessagingService/IMessagingService.h"

class MessagingService : public IMessagingService {
public:
    static std::shared_ptr<MessagingService> sharedInstance();

    void setNickName(const std::string& nick) override;
    // One asynchronous attempt; the completion runs once, on the main queue
    // (the queue given is not used).
    void loginWithUsername(const std::string& username, const std::string& password, LoginCompletion completion,
                           kit::DispatchQueue* queue) override;
    std::shared_ptr<im::Client> messagingClient() override;
    int32_t fetchUnreadMessageCount() override;
    void addNewApply(const kit::Dictionary& apply) override;
    void clearApply() override;
    int32_t fetchUntreatedApplyCount() override;
    void loadDataSourceFromLocalDB() override;
};
