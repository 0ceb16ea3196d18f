#pragma once
// The messaging session service: signs in to the messaging service with the
// account the platform issued, sums unread messages, hands out the library's
// main object and passes request-list operations to the shared request list.
// Every operation is optional; the defaults do nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/im/Client.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/Value.h"

namespace kit {
class ViewController;
}

class IMessagingService {
public:
    // (sign-in information or none, code): 404 for success, else the library's
    // error code (0 when it reported neither information nor an error).
    using LoginCompletion = std::function<void(const std::optional<kit::Dictionary>& info, unsigned long code)>;
    static constexpr unsigned long kLoginSucceeded = 404;

    virtual ~IMessagingService() = default;
    virtual std::shared_ptr<kit::ViewController> chatController() { return nullptr; }
    virtual void setNickName(const std::string& /*nick*/) {}
    virtual void loginWithUsername(const std::string& /*username*/, const std::string& /*password*/,
                                   LoginCompletion /*completion*/, kit::DispatchQueue* /*queue*/) {}
    virtual std::shared_ptr<im::Client> messagingClient() { return nullptr; }
    virtual int32_t fetchUnreadMessageCount() { return 0; }
    virtual void addNewApply(const kit::Dictionary& /*apply*/) {}
    virtual void clearApply() {}
    virtual int32_t fetchUntreatedApplyCount() { return 0; }
    virtual void loadDataSourceFromLocalDB() {}
};
