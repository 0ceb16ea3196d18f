#pragma once
// The QR-code scanning screen: the camera's picture full screen, everything
// but a 230 x 230 square darkened, a scan line sweeping the square, and ZBar
// looking for QR codes in every picture (kit::CameraScanner, on its capture
// thread). A decoded text is read on the main thread and kept; the camera
// goes on running.
//
// The camera runs while the screen is visible: it starts when the subviews
// are made (0.1 s after load) and at each appearance, and stops at each
// disappearance. With no camera (none present, or it cannot be opened) the
// screen says so in the square and runs no capture. The scan line's timer is
// paused while the screen is away and ended when it leaves the navigation
// stack; the timer and the camera reach the screen only while it lives.

#include <memory>
#include <string>
#include <vector>

#include "app/base/BaseViewController.h"
#include "platform/kit/media/SymbolScanner.h"
#include "platform/kit/runtime/RunLoop.h"

namespace kit {
class CameraScanner;
class ImageView;
class Label;
}  // namespace kit

class QRCodeViewController : public BaseViewController {
public:
    static constexpr const char* kTitle = "二维码扫描";
    static constexpr const char* kHint = "将二维码/条形码放入框内,即可自动扫描";
    static constexpr const char* kNoCamera = "没有可用的摄像头";
    static constexpr double kAreaX = 45, kAreaY = 50, kAreaSide = 230, kLineHeight = 12;
    static constexpr int kSweep = 220;
    static constexpr double kTick = 0.02;

    QRCodeViewController();
    ~QRCodeViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void willMoveToParentViewController(kit::ViewController* parent) override;

    void makeSubView();
    void setupCamera();
    void animation1();
    // The camera's codes, on the main thread.
    void captureOutput(const std::vector<kit::ScannedSymbol>& symbols);

    int num() const { return num_; }
    bool upOrdown() const { return upOrdown_; }
    const std::shared_ptr<kit::Timer>& timer() const { return timer_; }
    std::shared_ptr<kit::ImageView> line() const { return line_; }
    // The camera's picture (black, without a camera).
    std::shared_ptr<kit::ImageView> preview() const { return preview_; }
    bool isSessionRunning() const;
    bool hasCamera() const { return session_ != nullptr; }
    // The text of the last code read, and how many pictures gave one.
    const std::string& lastScannedText() const { return lastScannedText_; }
    int scannedCount() const { return scannedCount_; }

private:
    void showPicture(int width, int height, const std::vector<uint8_t>& rgba);

    int num_ = 0;
    bool upOrdown_ = false;
    std::shared_ptr<kit::Timer> timer_;
    std::unique_ptr<kit::CameraScanner> session_;
    std::shared_ptr<kit::ImageView> line_;
    std::shared_ptr<kit::ImageView> preview_;
    kit::CancelToken makeSubViewCall_;
    std::string lastScannedText_;
    int scannedCount_ = 0;
};
