/*
 * Shows the live camera picture and hands the codes found in it to a weakly held delegate. The
 * constructor takes the default camera, loadView builds the views and connects the camera's three
 * handlers, and appearing or disappearing starts or stops the camera. Pictures then go to the
 * preview, while symbols, failures and the cancel button reach the delegate through found,
 * cameraFailed and cancel. camera_ stays null when no device opened, so code that uses it tests it
 * first.
 */
#include "platform/kit/scan/ZBarReaderViewController.h"

#include "platform/kit/graphics/Image.h"
#include "platform/kit/media/CameraDevice.h"
#include "platform/kit/media/CameraScanner.h"
#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/Toolbar.h"

namespace kit {

ZBarReaderViewController::ZBarReaderViewController() : orientations_(InterfaceOrientationMask::AllButUpsideDown) {
    std::string error;
    if (auto device = CameraDevice::defaultDevice(&error)) {
        camera_ = std::make_unique<CameraScanner>(std::move(device));
    } else {
        log("code reader without a camera: %s", error.c_str());
    }
}

// Defaulted here and not in the header, where CameraScanner is only forward-declared and
// unique_ptr could not delete it.
ZBarReaderViewController::~ZBarReaderViewController() = default;

// Without a camera the caller still gets a real scanner to configure, so it needs no null check.
SymbolScanner& ZBarReaderViewController::scanner() { return camera_ ? camera_->scanner() : noCameraScanner_; }

bool ZBarReaderViewController::isCameraRunning() const { return camera_ && camera_->isRunning(); }

void ZBarReaderViewController::setShowsZBarControls(bool shows) {
    showsControls_ = shows;
    // Before loadView has run there is no container; the stored flag is applied when it is built.
    if (controls_) controls_->setHidden(!shows);
}

void ZBarReaderViewController::loadView() {
    const Rect bounds = Screen::main().bounds();
    auto root = std::make_shared<View>(bounds);
    root->setBackgroundColor(Color::black());
    root->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);

    preview_ = std::make_shared<ImageView>(bounds);
    preview_->setContentMode(ContentMode::ScaleAspectFill);
    preview_->setClipsToBounds(true);
    preview_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    root->addSubview(preview_);
    if (!camera_) {
        auto none = std::make_shared<Label>(Rect(0, bounds.size.height / 2 - 60, bounds.size.width, 20));
        none->setText(kNoCamera);
        none->setTextColor(Color::white());
        none->setFont(Font::system(15));
        none->setTextAlignment(TextAlignment::Center);
        root->addSubview(none);
    }

    // ZBar's controls: a toolbar with a cancel button and an info button.
    controls_ = std::make_shared<View>(Rect(0, bounds.size.height - Toolbar::kHeight, bounds.size.width, Toolbar::kHeight));
    controls_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 0, bounds.size.width, Toolbar::kHeight));
    // The button sits in this controller's own view tree, so a strong capture would form a cycle
    // and keep both alive.
    toolbar->setItems({std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, weakCallback(*this, [](ZBarReaderViewController& self, BarButtonItem&) { self.cancel(); }))});
    controls_->addSubview(toolbar);
    auto info = std::make_shared<Button>(Rect(bounds.size.width - 40, 8, 28, 28));
    info->setTitle("i", ControlState::Normal);
    controls_->addSubview(info);
    controls_->setHidden(!showsControls_);
    root->addSubview(controls_);
    setView(root);

    // Connected here and not in the constructor, because weakCallback needs the object already
    // held by a shared pointer. preview_ is set by now, so the picture handler can use it
    // unchecked.
    if (camera_) {
        camera_->setPictureHandler(weakCallback(*this, [](ZBarReaderViewController& self, const CameraFrame& f) {
            self.preview_->setImage(Image::fromPixels(f.rgba, f.width, f.height));
        }));
        camera_->setSymbolsHandler(weakCallback(*this, &ZBarReaderViewController::found));
        camera_->setFailureHandler(weakCallback(*this, &ZBarReaderViewController::cameraFailed));
    }
}

void ZBarReaderViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (camera_) camera_->startRunning();
}

void ZBarReaderViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (camera_) camera_->stopRunning();
}

void ZBarReaderViewController::found(const std::vector<ScannedSymbol>& symbols) {
    auto delegate = delegate_.lock();
    // Results that come while the reader is not visible are dropped, as are empty ones. The locked
    // pointer keeps the delegate alive through the call.
    if (!delegate || symbols.empty() || !isVisible()) return;
    delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, ZBarReaderInfo{symbols});
}

void ZBarReaderViewController::cameraFailed() {
    if (auto delegate = delegate_.lock()) delegate->readerControllerDidFailToRead(*this, false);
}

// Only tells the delegate; closing the screen is left to it, and without a delegate nothing
// happens.
void ZBarReaderViewController::cancel() {
    if (auto delegate = delegate_.lock()) delegate->imagePickerControllerDidCancel(*this);
}

}  // namespace kit
