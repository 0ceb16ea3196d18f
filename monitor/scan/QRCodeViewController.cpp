/*
 * Runs the camera and the sweeping line in step with the screen's appearances. viewDidLoad only
 * schedules makeSubView, which creates the camera session, the timer and the overlay; until then
 * session_, timer_, line_ and preview_ are null, which is why the other methods test them.
 * Pictures go to showPicture and decoded symbols to captureOutput, while each timer tick calls
 * animation1. Whichever comes later, makeSubView or viewDidAppear, sets the line moving.
 */
#include "monitor/scan/QRCodeViewController.h"

#include <algorithm>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/media/CameraDevice.h"
#include "platform/kit/media/CameraScanner.h"
#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationController.h"

QRCodeViewController::QRCodeViewController() = default;

// The run loop may still have the delayed call or the timer, so both are ended here rather than
// left to tick for a screen that is gone.
QRCodeViewController::~QRCodeViewController() {
    makeSubViewCall_.cancel();
    if (timer_) timer_->invalidate();
    // session_ stops its capture thread as it goes.
}

void QRCodeViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(kTitle);
    upOrdown_ = false;
    num_ = 0;
    makeSubViewCall_ = kit::RunLoop::main().after(0.1, kit::weakCallback(*this, &QRCodeViewController::makeSubView));
}

void QRCodeViewController::makeSubView() {
    // Goes first: the preview has to lie beneath the views added below, and the test for a missing
    // camera at the end needs session_ settled.
    setupCamera();
    auto& root = *view();

    // The square covers x 45 to 275 and y 50 to 280.
    auto area = std::make_shared<kit::ImageView>(kit::Rect(kAreaX, kAreaY, kAreaSide, kAreaSide));
    area->setImage(kit::Image::named("image_area"));
    root.addSubview(area);

    line_ = std::make_shared<kit::ImageView>(kit::Rect(kAreaX, kAreaY, kAreaSide, kLineHeight));
    line_->setImage(kit::Image::named("image_scanning"));
    root.addSubview(line_);

    timer_ = kit::RunLoop::main().scheduleTimer(kTick, kit::weakCallback(*this, &QRCodeViewController::animation1));
    // Starts paused, so the line does not move before the screen is visible; setting a fire date
    // sets it going.
    timer_->pause();

    const kit::Rect f = root.frame();
    const double w = f.size.width, h = f.size.height;
    // The strips meet without overlapping, since two layers at 0.6 would show a darker patch. On a
    // view 320 wide the bottom strip starts at y 280 and is 320 - 90 = 230 wide, just the width of
    // the square.
    const kit::Rect shades[] = {
        {0, 0, kAreaX, h},                                          // left
        {kAreaX, 0, w, kAreaY},                                     // top
        {kAreaX + kAreaSide, kAreaY, 44, h},                        // right
        {kAreaX, kAreaY + kAreaSide, w - 2 * kAreaX, h - (kAreaY + kAreaSide)},  // bottom
    };
    for (const auto& r : shades) {
        auto shade = std::make_shared<kit::View>(r);
        shade->setBackgroundColor(kit::Color::black());
        shade->setAlpha(0.6);
        root.addSubview(shade);
    }

    // Sits 14 points under the square's lower edge at 280, and is added after the shades so that
    // they do not dim it.
    auto hint = std::make_shared<kit::Label>(kit::Rect(0, 294, 320, 15));
    hint->setText(kHint);
    hint->setTextColor(kit::Color::white());
    hint->setFont(kit::Font::system(13));
    hint->setTextAlignment(kit::TextAlignment::Center);
    root.addSubview(hint);

    if (!session_) {
        // No camera: say so inside the square rather than show a black hole.
        auto none = std::make_shared<kit::Label>(kit::Rect(kAreaX, kAreaY + kAreaSide / 2 - 10, kAreaSide, 20));
        none->setText(kNoCamera);
        none->setTextColor(kit::Color::white());
        none->setFont(kit::Font::system(15));
        none->setTextAlignment(kit::TextAlignment::Center);
        root.addSubview(none);
    }
    // The screen may already be showing when the subviews arrive.
    if (isVisible()) timer_->setFireDateFromNow(0);
}

// Leaves session_ null when no device opens, and the other methods take that as having no camera.
// The preview is made either way.
void QRCodeViewController::setupCamera() {
    // The picture fills the screen below the square, the line and the shades;
    // black until the first picture, and without a camera.
    preview_ = std::make_shared<kit::ImageView>(view()->bounds());
    preview_->setContentMode(kit::ContentMode::ScaleAspectFill);
    preview_->setClipsToBounds(true);
    preview_->setBackgroundColor(kit::Color::black());
    // Index 1 keeps the view's first subview, if there is one, behind the picture; with no
    // subviews the index falls back to 0.
    view()->insertSubview(preview_, std::min<size_t>(1, view()->subviews().size()));

    std::string error;
    auto device = kit::CameraDevice::defaultDevice(&error);
    if (!device) {
        kit::log("QR scanning without a camera: %s", error.c_str());
        return;
    }
    session_ = std::make_unique<kit::CameraScanner>(std::move(device));
    session_->scanner().enableOnly(kit::Symbology::QRCode);
    // Both handlers are set before startRunning, so the first pictures already have somewhere to
    // go.
    session_->setPictureHandler(kit::weakCallback(*this, [](QRCodeViewController& self, const kit::CameraFrame& f) {
        self.showPicture(f.width, f.height, f.rgba);
    }));
    session_->setSymbolsHandler(kit::weakCallback(*this, &QRCodeViewController::captureOutput));
    // Gone from sight within the 0.1 s: the next appearance starts it.
    if (isVisible() || isAppearing()) session_->startRunning();
}

void QRCodeViewController::showPicture(int width, int height, const std::vector<uint8_t>& rgba) {
    if (preview_) preview_->setImage(kit::Image::fromPixels(rgba, width, height));
}

void QRCodeViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    // setupCamera may have started the session while the screen was still appearing, so it is not
    // started twice.
    if (session_ && !session_->isRunning()) session_->startRunning();
    // Pushed again after it left the stack: its line needs a timer again.
    if (timer_ && !timer_->isValid())
        timer_ = kit::RunLoop::main().scheduleTimer(kTick, kit::weakCallback(*this, &QRCodeViewController::animation1));
    // Resumes the paused timer at once. On a first appearance within 0.1 s of loading there is no
    // timer yet, and makeSubView does this instead.
    if (timer_) timer_->setFireDateFromNow(0);
}

// Pausing keeps num_ and upOrdown_, so the line goes on from where it stopped when the screen
// returns.
void QRCodeViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    if (session_) session_->stopRunning();
    if (timer_) timer_->pause();
}

void QRCodeViewController::willMoveToParentViewController(kit::ViewController* parent) {
    BaseViewController::willMoveToParentViewController(parent);
    // Off the navigation stack: the line will not run again.
    if (!parent && timer_) timer_->invalidate();
}

// Moves the line one point per tick and turns it at both ends: 220 ticks of 0.02 s take its top
// from y 50 to 270 in 4.4 s, and as many bring it back. upOrdown_ is false on the way down and
// true on the way up.
void QRCodeViewController::animation1() {
    if (!line_) return;
    if (!upOrdown_) {
        ++num_;
        if (num_ >= kSweep) upOrdown_ = true;
    } else {
        --num_;
        if (num_ <= 0) upOrdown_ = false;
    }
    line_->setFrame(kit::Rect(kAreaX, kAreaY + num_, kAreaSide, kLineHeight));
}

// Keeps only the first symbol of a picture, and the count rises by one however many symbols there
// were. Reading the same code again counts again.
void QRCodeViewController::captureOutput(const std::vector<kit::ScannedSymbol>& symbols) {
    if (symbols.empty()) return;
    lastScannedText_ = symbols.front().data;
    ++scannedCount_;
}

bool QRCodeViewController::isSessionRunning() const { return session_ && session_->isRunning(); }
