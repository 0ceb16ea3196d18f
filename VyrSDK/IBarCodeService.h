#pragma once
// The bar-code scanning service as the SDK's entry object hands it out, and
// what it tells its caller. Every delegate method is optional (an empty
// default); each is sent asynchronously on the delegate queue the caller chose.

#include <memory>
#include <optional>
#include <string>

namespace kit {
class DispatchQueue;
class Image;
}  // namespace kit

class IBarCodeServiceDelegate {
public:
    virtual ~IBarCodeServiceDelegate() = default;
    virtual void barCodeServiceWillBegin() {}
    virtual void barCodeServiceDidFinishScanQRCodeWithResult(const std::string& /*text*/) {}
    virtual void barCodeServiceWillRetryAfterFailToScanQRCode() {}
    virtual void barCodeServiceWillCancel() {}
};

class IBarCodeService {
public:
    virtual ~IBarCodeService() = default;

    // The delegate is held weakly; a missing queue means the main queue.
    virtual void setDelegate(std::weak_ptr<IBarCodeServiceDelegate> delegate,
                             std::shared_ptr<kit::DispatchQueue> delegateQueue) = 0;
    virtual void startScanningQRImage() = 0;

    // Unset (nothing, or no image) means the default at the moment of use.
    virtual const std::optional<std::string>& title() const = 0;
    virtual void setTitle(std::optional<std::string> title) = 0;
    virtual std::shared_ptr<kit::Image> scanAreaImg() const = 0;
    virtual void setScanAreaImg(std::shared_ptr<kit::Image> image) = 0;
    virtual std::shared_ptr<kit::Image> scanBarImg() const = 0;
    virtual void setScanBarImg(std::shared_ptr<kit::Image> image) = 0;
    virtual std::shared_ptr<kit::Image> backButtonImg() const = 0;
    virtual void setBackButtonImg(std::shared_ptr<kit::Image> image) = 0;
    virtual const std::optional<std::string>& descriptionText() const = 0;
    virtual void setDescriptionText(std::optional<std::string> text) = 0;
};
