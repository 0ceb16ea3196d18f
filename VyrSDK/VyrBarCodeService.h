#pragma once
// The process-wide bar-code scanning service. A caller (a view controller in a
// navigation controller) sets itself as delegate and asks for a scan; the
// service pushes a code reader (kit::ZBarReaderViewController) onto the
// caller's navigation stack with its own overlay: a darkened frame around a
// 200 x 200 scan area in the middle, a bar sweeping the area, a description
// and a back button. Every kind of code is read except interleaved 2 of 5.
//
// The result is the text of the best code of a picture (highest quality, the
// first on ties) and is always reported: the old Shift-JIS re-read (for
// readers that took UTF-8 bytes for Shift-JIS) is kept only where it gives
// valid UTF-8, otherwise the text goes out as read. After a result, the back
// button or a failure without retry the reader is popped and the bar stops
// after its sweep in progress.
//
// Threads: everything runs on the main thread; delegate callbacks are queued
// on the delegate queue (the main queue when none was given) and read the
// weakly held delegate again when they run.

#include <memory>
#include <optional>
#include <string>

#include "VyrSDK/IBarCodeService.h"
#include "platform/kit/scan/ZBarReaderViewController.h"

namespace kit {
class ImageView;
class Label;
}  // namespace kit

class VyrBarCodeService : public IBarCodeService,
                          public kit::ZBarReaderDelegate,
                          public std::enable_shared_from_this<VyrBarCodeService> {
public:
    static constexpr const char* kDefaultTitle = "二维码扫描";
    static constexpr const char* kDefaultScanArea = "Resource.bundle/images/BarCode/zbar_scan_area@2x.png";
    static constexpr const char* kDefaultScanBar = "Resource.bundle/images/BarCode/zbar_scan_bar@2x.png";
    static constexpr const char* kDefaultBackButton = "Resource.bundle/images/Common/back@2x.png";
    static constexpr const char* kDefaultDescription = "将二维码放入框内，即可自动扫描";
    static constexpr double kAreaSide = 200, kBarHeight = 8, kSweepSeconds = 2.0, kPauseSeconds = 0.5;

    static std::shared_ptr<VyrBarCodeService> sharedInstance();

    void setDelegate(std::weak_ptr<IBarCodeServiceDelegate> delegate,
                     std::shared_ptr<kit::DispatchQueue> delegateQueue) override;
    std::weak_ptr<IBarCodeServiceDelegate> delegate() const { return delegate_; }
    std::shared_ptr<kit::DispatchQueue> delegateQueue() const { return delegateQueue_; }
    void startScanningQRImage() override;
    void goBack();

    const std::optional<std::string>& title() const override { return title_; }
    void setTitle(std::optional<std::string> title) override { title_ = std::move(title); }
    std::shared_ptr<kit::Image> scanAreaImg() const override { return scanAreaImg_; }
    void setScanAreaImg(std::shared_ptr<kit::Image> image) override { scanAreaImg_ = std::move(image); }
    std::shared_ptr<kit::Image> scanBarImg() const override { return scanBarImg_; }
    void setScanBarImg(std::shared_ptr<kit::Image> image) override { scanBarImg_ = std::move(image); }
    std::shared_ptr<kit::Image> backButtonImg() const override { return backButtonImg_; }
    void setBackButtonImg(std::shared_ptr<kit::Image> image) override { backButtonImg_ = std::move(image); }
    const std::optional<std::string>& descriptionText() const override { return descriptionText_; }
    void setDescriptionText(std::optional<std::string> text) override { descriptionText_ = std::move(text); }

    // The code reader's callbacks.
    void imagePickerControllerDidFinishPickingMediaWithInfo(kit::ZBarReaderViewController& reader,
                                                            const kit::ZBarReaderInfo& info) override;
    void readerControllerDidFailToRead(kit::ZBarReaderViewController& reader, bool retry) override;
    void imagePickerControllerDidCancel(kit::ZBarReaderViewController& reader) override;

    bool isActive() const { return active_; }
    // The reader of the scan in progress (or the last one).
    std::shared_ptr<kit::ZBarReaderViewController> reader() const { return reader_.lock(); }
    std::shared_ptr<kit::ImageView> scanAreaImgView() const { return scanAreaImgView_; }
    std::shared_ptr<kit::ImageView> scanBarImgView() const { return scanBarImgView_; }

    // The text a result reports (see above).
    static std::string resultText(const std::string& decoded);
    // The result among a picture's codes: highest quality, the first on ties.
    static const kit::ScannedSymbol* bestSymbol(const std::vector<kit::ScannedSymbol>& results);

private:
    void layoutOverlay(kit::ZBarReaderViewController& reader);
    void animateScanBar();
    // Queues fn(delegate) on the delegate queue, reading the delegate when it runs.
    void notify(void (IBarCodeServiceDelegate::*method)());
    void popDelegateScreen();
    kit::DispatchQueue& queue();

    std::weak_ptr<IBarCodeServiceDelegate> delegate_;
    std::shared_ptr<kit::DispatchQueue> delegateQueue_;
    bool active_ = false;
    std::optional<std::string> title_;
    std::shared_ptr<kit::Image> scanAreaImg_, scanBarImg_, backButtonImg_;
    std::optional<std::string> descriptionText_;
    std::shared_ptr<kit::ImageView> scanAreaImgView_, scanBarImgView_;
    std::weak_ptr<kit::ZBarReaderViewController> reader_;
};
