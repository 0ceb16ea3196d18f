#pragma once
// A camera screen that reads bar codes and QR codes, in the shape of ZBar's
// reader view controller: the camera's picture fills the view, ZBar scans
// every picture (kit::CameraScanner), and the reader's delegate gets the codes
// of each picture in which it found some, on the main thread. ZBar's own
// controls (a toolbar with a cancel button, and an info button) sit in a
// container of their own over the picture.
//
// The camera runs while the reader is on screen. Configure the scanner
// (`scanner()`) before it first appears. With no camera the reader says so
// and shows no picture; a camera that fails while running is reported as a
// failure to read without retry.
//
// The delegate is held weakly.

#include <memory>
#include <vector>

#include "platform/kit/media/SymbolScanner.h"
#include "platform/kit/ui/ViewController.h"

namespace kit {

class Button;
class CameraScanner;
class ImageView;
class Label;
class Toolbar;
class ZBarReaderViewController;

// What the result callback gets: the codes of one picture.
struct ZBarReaderInfo {
    std::vector<ScannedSymbol> results;
};

class ZBarReaderDelegate {
public:
    virtual ~ZBarReaderDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ZBarReaderViewController& /*reader*/,
                                                                    const ZBarReaderInfo& /*info*/) {}
    virtual void readerControllerDidFailToRead(ZBarReaderViewController& /*reader*/, bool /*retry*/) {}
    virtual void imagePickerControllerDidCancel(ZBarReaderViewController& /*reader*/) {}
};

class ZBarReaderViewController : public ViewController {
public:
    static constexpr const char* kNoCamera = "没有可用的摄像头";

    ZBarReaderViewController();
    ~ZBarReaderViewController() override;

    std::weak_ptr<ZBarReaderDelegate> readerDelegate() const { return delegate_; }
    void setReaderDelegate(std::weak_ptr<ZBarReaderDelegate> delegate) { delegate_ = std::move(delegate); }
    bool tracksSymbols() const { return tracksSymbols_; }
    void setTracksSymbols(bool on) { tracksSymbols_ = on; }
    bool showsZBarControls() const { return showsControls_; }
    void setShowsZBarControls(bool shows);
    unsigned supportedOrientationsMask() const { return orientations_; }
    void setSupportedOrientationsMask(unsigned mask) { orientations_ = mask; }
    unsigned supportedInterfaceOrientations() const override { return orientations_; }

    SymbolScanner& scanner();
    bool hasCamera() const { return camera_ != nullptr; }
    bool isCameraRunning() const;
    std::shared_ptr<ImageView> preview() const { return preview_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void found(const std::vector<ScannedSymbol>& symbols);
    void cameraFailed();
    void cancel();

    std::weak_ptr<ZBarReaderDelegate> delegate_;
    bool tracksSymbols_ = true;
    bool showsControls_ = true;
    unsigned orientations_;
    std::unique_ptr<CameraScanner> camera_;
    SymbolScanner noCameraScanner_;  // configured all the same, used by nothing
    std::shared_ptr<ImageView> preview_;
    std::shared_ptr<View> controls_;
};

}  // namespace kit
