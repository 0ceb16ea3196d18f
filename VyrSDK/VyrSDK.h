#pragma once
// The SDK's entry object: hands out the messaging session service and the
// bar-code scanning service. Stateless; one per process.

#include <memory>

#include "VyrSDK/IBarCodeService.h"
#include "VyrSDK/MessagingService/IMessagingService.h"

class VyrSDK {
public:
    static std::shared_ptr<VyrSDK> sharedInstance();
    std::shared_ptr<IMessagingService> messagingService() const;
    std::shared_ptr<IBarCodeService> barcodeService() const;
};
