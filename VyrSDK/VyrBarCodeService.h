#pragma once
// The process-wide bar-code scanning service. Nothing asks the SDK's entry
// object for it yet; it exists so that the entry object can hand it out.

#include <memory>

#include "VyrSDK/IBarCodeService.h"

class VyrBarCodeService : public IBarCodeService {
public:
    static std::shared_ptr<VyrBarCodeService> sharedInstance();
};
