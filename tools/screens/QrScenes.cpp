// The QR-code scanning screen, which the device-adding screens open: on the
// test camera (a QR code standing still in front of a striped background, read
// by ZBar) and on a machine without a camera.
#include <stdlib.h>

#include <optional>
#include <string>

#include "monitor/QRCodeViewController.h"
#include "platform/kit/ui/ImageView.h"
#include "tools/screens/Scenes.h"

namespace {

// VYR_CAMERA for the length of a scene, then as it was.
class CameraChoice {
public:
    explicit CameraChoice(const std::string& value) {
        if (const char* old = getenv("VYR_CAMERA")) old_ = old;
        setenv("VYR_CAMERA", value.c_str(), 1);
    }
    ~CameraChoice() {
        if (old_) setenv("VYR_CAMERA", old_->c_str(), 1);
        else unsetenv("VYR_CAMERA");
    }

private:
    std::optional<std::string> old_;
};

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
}

const bool registered = screens::registerSceneFamily(
    {60,
     {{"qr-scan", "QR-code scanning", "The camera's picture (here the test camera: a QR code in front of stripes) behind the darkened screen, the 230 x 230 frame with its scan line sweeping down, and the hint under it; ZBar has read the code.", false},
      {"qr-scan-no-camera", "QR-code scanning, no camera", "The same screen on a machine without a camera: the frame says there is none, the line sweeps all the same.", false}},
     run});

}  // namespace
