#include "VyrSDK/VyrBarCodeService.h"

#include "platform/kit/runtime/DispatchQueue.h"

std::shared_ptr<VyrBarCodeService> VyrBarCodeService::sharedInstance() {
    static kit::OnceFlag once;
    static std::shared_ptr<VyrBarCodeService> instance;
    kit::callOnce(once, [] { instance = std::make_shared<VyrBarCodeService>(); });
    return instance;
}
