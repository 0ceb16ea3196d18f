#pragma once
// The bar-code scanning service as the SDK's entry object hands it out.

class IBarCodeService {
public:
    virtual ~IBarCodeService() = default;
};
