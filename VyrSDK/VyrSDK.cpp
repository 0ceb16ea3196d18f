/*
 * Builds the one VyrSDK on first request, under a once flag, and forwards each service request to
 * that service's own singleton, keeping no reference to it here.
 */
#include "VyrSDK/VyrSDK.h"

#include "VyrSDK/MessagingService/MessagingService.h"
#include "VyrSDK/VyrBarCodeService.h"
#include "platform/kit/runtime/DispatchQueue.h"

std::shared_ptr<VyrSDK> VyrSDK::sharedInstance() {
    static kit::OnceFlag once;
    static std::shared_ptr<VyrSDK> instance;
    kit::callOnce(once, [] { instance = std::make_shared<VyrSDK>(); });
    return instance;
}

std::shared_ptr<IMessagingService> VyrSDK::messagingService() const { return MessagingService::sharedInstance(); }

std::shared_ptr<IBarCodeService> VyrSDK::barcodeService() const { return VyrBarCodeService::sharedInstance(); }
