// The QR-code scanning screen, which the device-adding screens open: on the
// test camera (a QR code standing still in front of a striped background, read
// by ZBar) and on a machine without a camera.
#include <stdlib.h>

#include <optional>
#include <string>

#include "VyrSDK/VyrBarCodeService.h"
#include "app/base/BaseViewController.h"
#include "monitor/scan/QRCodeViewController.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TestDriver.h"
#include "tools/screens/Scenes.h"

namespace qr_scenes {

using screens::CameraChoice;

// A screen that asks the SDK's scanning service for a scan (no screen of the
// client does yet) and keeps what it hears.
class ScanCaller : public BaseViewController, public IBarCodeServiceDelegate {
public:
    void barCodeServiceWillCancel() override { cancelled = true; }
    bool cancelled = false;
};

void barCodeReader(screens::SceneContext& c) {
    // A test camera with no code in sight: a code would be read, reported and
    // the reader gone before the picture is taken.
    CameraChoice camera("still:");
    auto caller = std::make_shared<ScanCaller>();
    caller->setTitle("扫描");
    c.push(caller);
    auto service = VyrBarCodeService::sharedInstance();
    service->setDelegate(caller, nullptr);
    service->startScanningQRImage();
    auto reader = service->reader();
    c.settle(1.0);  // pushed, and the bar on its way down
    c.need(reader && reader->isCameraRunning(), "the code reader's camera does not run");
    c.need(c.pump([&] { return reader->preview()->image() != nullptr; }, 30), "the code reader shows no picture");
    c.shot("barcode-scan");
    // The service's back button takes the reader away.
    auto back = reader->navigationItem().leftBarButtonItem()->customView()->subviews().at(0);
    c.need(c.driver().tap(*back), "cannot tap the reader's back button");
    c.settle(1.0);
    c.need(caller->cancelled, "the scanning service did not report the cancel");
    service->setDelegate({}, nullptr);
    c.back();
}

void run(screens::SceneContext& c) {
    {
        CameraChoice camera("still:VYR-CAM-20261213");
        auto qr = std::make_shared<QRCodeViewController>();
        c.push(qr);
        c.need(qr->hasCamera(), "the QR screen found no camera");
        c.need(c.pump([&] { return qr->scannedCount() > 0 && qr->preview() && qr->preview()->image(); }, 30),
               "the QR screen read no code from the test camera");
        c.need(qr->lastScannedText() == "VYR-CAM-20261213", "the QR screen read " + qr->lastScannedText());
        c.settle(1.6);  // the scan line part of the way down
        c.shot("qr-scan");
        c.back();
    }
    {
        CameraChoice camera("none");
        auto qr = std::make_shared<QRCodeViewController>();
        c.push(qr);
        c.settle(1.0);
        c.shot("qr-scan-no-camera");
        c.back();
    }
    barCodeReader(c);
}

const bool registered = screens::registerSceneFamily(
    {60,
     {{"qr-scan", "QR-code scanning", "The camera's picture (here the test camera: a QR code in front of stripes) behind the darkened screen, the 230 x 230 frame with its scan line sweeping down, and the hint under it; ZBar has read the code.", false},
      {"qr-scan-no-camera", "QR-code scanning, no camera", "The same screen on a machine without a camera: the frame says there is none, the line sweeps all the same.", false},
      {"barcode-scan", "Bar-code scanning service", "The SDK's scanning service asked for a scan: its code reader over the test camera, the 200 x 200 area in the middle with its bar sweeping down, the description under it and the service's back button (the test camera shows no code here, or the service would have read it and gone back).", false}},
     run});

}  // namespace qr_scenes
