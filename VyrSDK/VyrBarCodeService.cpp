/*
 * Runs a barcode scan on a ZBar reader screen pushed onto the delegate's navigation stack, with a
 * shaded overlay and a moving bar drawn over the camera view. A scan begins in
 * startScanningQRImage and ends with a result, a cancel or a final read failure; each end clears
 * active_, which also stops the bar. Delegate calls are queued asynchronously on the chosen queue,
 * while the screen is popped directly. The delegate must therefore be set before a scan starts,
 * and must be a view controller inside a navigation controller for the reader to appear.
 */
#include "VyrSDK/VyrBarCodeService.h"

#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/text/Encoding.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/Toolbar.h"

std::shared_ptr<VyrBarCodeService> VyrBarCodeService::sharedInstance() {
    static kit::OnceFlag once;
    static std::shared_ptr<VyrBarCodeService> instance;
    kit::callOnce(once, [] { instance = std::make_shared<VyrBarCodeService>(); });
    return instance;
}

// The queue may be null; queue() then falls back to the main queue.
void VyrBarCodeService::setDelegate(std::weak_ptr<IBarCodeServiceDelegate> delegate,
                                    std::shared_ptr<kit::DispatchQueue> delegateQueue) {
    delegate_ = std::move(delegate);
    delegateQueue_ = std::move(delegateQueue);
}

kit::DispatchQueue& VyrBarCodeService::queue() {
    // The main queue is not owned here, so the shared_ptr gets a deleter that does nothing.
    if (!delegateQueue_) delegateQueue_ = std::shared_ptr<kit::DispatchQueue>(&kit::mainQueue(), [](kit::DispatchQueue*) {});
    return *delegateQueue_;
}

// Returns before the delegate is called. The weak pointer is copied into the block, so a later
// setDelegate does not redirect a call already queued, and a delegate that dies in the meantime is
// skipped.
void VyrBarCodeService::notify(void (IBarCodeServiceDelegate::*method)()) {
    queue().async([weak = delegate_, method] {
        if (auto d = weak.lock()) ((*d).*method)();
    });
}

void VyrBarCodeService::popDelegateScreen() {
    // The delegate interface is not itself a screen, so this casts across to the view controller
    // the same object may also be. If it is not one, nothing is popped.
    auto screen = std::dynamic_pointer_cast<kit::ViewController>(delegate_.lock());
    if (!screen) return;
    if (auto nav = screen->navigationController()) nav->popViewController(true);
}

void VyrBarCodeService::startScanningQRImage() {
    auto reader = std::make_shared<kit::ZBarReaderViewController>();
    reader_ = reader;
    reader->setTitle(title_.value_or(kDefaultTitle));

    auto backView = std::make_shared<kit::View>(kit::Rect(0, 0, 30, 30));
    auto back = std::make_shared<kit::Button>(kit::Rect(0, 0, 30, 30));
    back->setImage(backButtonImg_ ? backButtonImg_ : kit::Image::named(kDefaultBackButton), kit::ControlState::Normal);
    back->setAccessibilityLabel("back");
    back->addTarget(kit::weakCallback(*this, [](VyrBarCodeService& self, kit::Control&) { self.goBack(); }),
                    kit::ControlEvent::TouchUpInside);
    backView->addSubview(back);
    reader->navigationItem().setLeftBarButtonItem(std::make_shared<kit::BarButtonItem>(backView));

    reader->setTracksSymbols(true);
    reader->setReaderDelegate(weak_from_this());
    reader->setShowsZBarControls(false);
    reader->setSupportedOrientationsMask(kit::InterfaceOrientationMask::Portrait);

    // Set before the overlay is laid out, because the bar's animation stops at once when this is
    // false.
    active_ = true;
    reader->scanner().setEnabled(kit::Symbology::Interleaved2of5, false);

    // The overlay is laid out once the reader has the frame the navigation
    // stack gives it (under the bar), so the scan area is in the middle of
    // what the user sees.
    auto delegate = delegate_.lock();
    if (delegate) {
        notify(&IBarCodeServiceDelegate::barCodeServiceWillBegin);
        if (auto screen = std::dynamic_pointer_cast<kit::ViewController>(delegate))
            if (auto nav = screen->navigationController()) nav->pushViewController(reader, true);
    }
    layoutOverlay(*reader);
}

void VyrBarCodeService::layoutOverlay(kit::ZBarReaderViewController& reader) {
    auto root = reader.view();
    // ZBar's controls go: their buttons removed, their toolbars hidden and removed.
    for (const auto& child : std::vector(root->subviews())) {
        // Walks copies of the child lists, since removing a view changes its parent's list during
        // the loop. Only views two levels below the root are looked at.
        for (const auto& grandchild : std::vector(child->subviews())) {
            if (dynamic_cast<kit::Button*>(grandchild.get())) {
                grandchild->removeFromSuperview();
            } else if (dynamic_cast<kit::Toolbar*>(grandchild.get())) {
                grandchild->setHidden(true);
                grandchild->removeFromSuperview();
            }
        }
    }

    const kit::Rect b = root->bounds();
    const double w = b.size.width, h = b.size.height;
    const double cx = b.midX(), cy = b.midY();
    const double top = cy - kAreaSide / 2;
    // Four strips, above, below, left and right, leave a square hole in the middle. For a 320 by
    // 460 root and a side of 200, top is 130: the upper and lower strips are 130 high, and the
    // side strips are 60 wide, starting at x 0 and 260. They do not overlap, which would make
    // darker bands at half alpha.
    const kit::Rect shades[] = {
        {0, 0, w, top},
        {0, top + kAreaSide, w, h - top - kAreaSide},
        {0, top, cx - kAreaSide / 2, kAreaSide},
        {cx + kAreaSide / 2, top, cx - kAreaSide / 2, kAreaSide},
    };
    for (const auto& r : shades) {
        auto shade = std::make_shared<kit::View>(r);
        shade->setBackgroundColor(kit::Color::black());
        shade->setAlpha(0.5);
        root->addSubview(shade);
    }

    if (!scanAreaImgView_) scanAreaImgView_ = std::make_shared<kit::ImageView>(kit::Rect(cx - kAreaSide / 2, top, kAreaSide, kAreaSide));
    scanAreaImgView_->setImage(scanAreaImg_ ? scanAreaImg_ : kit::Image::named(kDefaultScanArea));
    // Added after the shades so that it lies above them; the bar follows and lies above both.
    root->addSubview(scanAreaImgView_);

    if (!scanBarImgView_) scanBarImgView_ = std::make_shared<kit::ImageView>();
    scanBarImgView_->setImage(scanBarImg_ ? scanBarImg_ : kit::Image::named(kDefaultScanBar));
    scanBarImgView_->setBackgroundColor(kit::Color::clear());
    root->addSubview(scanBarImgView_);

    // The text is placed from the scan area's actual frame, 13 points below its lower edge and
    // equally wide.
    const kit::Rect area = scanAreaImgView_->frame();
    auto text = std::make_shared<kit::Label>(
        kit::Rect(area.origin.x, area.origin.y + area.size.height + 13, area.size.width, 20));
    text->setBackgroundColor(kit::Color::clear());
    text->setTextColor(kit::Color::white());
    text->setFont(kit::Font::system(12));
    text->setTextAlignment(kit::TextAlignment::Center);
    text->setText(descriptionText_.value_or(kDefaultDescription));
    root->addSubview(text);

    kit::RunLoop::main().after(kPauseSeconds, kit::weakCallback(*this, &VyrBarCodeService::animateScanBar));
}

// Makes one sweep and then schedules itself again after a pause, so the loop runs until active_ is
// false when a round begins. A sweep already under way is not cut short.
void VyrBarCodeService::animateScanBar() {
    if (!active_ || !scanAreaImgView_ || !scanBarImgView_) return;
    const kit::Rect area = scanAreaImgView_->frame();
    auto bar = scanBarImgView_;
    // The bar's middle starts on the area's upper edge and ends on its lower one. With the area at
    // y 130, a side of 200 and a bar 10 high, it moves from y 125 to 325.
    bar->setFrame(kit::Rect(area.origin.x, area.origin.y - kBarHeight / 2, kAreaSide, kBarHeight));
    kit::View::animate(
        kSweepSeconds, 0, kit::AnimationCurve::Linear,
        [bar, area] {
            bar->setFrame(kit::Rect(area.origin.x, area.origin.y + area.size.height - kBarHeight / 2, kAreaSide, kBarHeight));
        },
        kit::weakCallback(*this, [](VyrBarCodeService& self, bool) {
            // The finished flag is ignored, so an interrupted sweep is followed by another round
            // as well.
            kit::RunLoop::main().after(kPauseSeconds, kit::weakCallback(self, &VyrBarCodeService::animateScanBar));
        }));
}

// Picks the highest quality, the first one on a tie: of 10, 30, 30 it returns the second. Gives
// null for an empty list. The pointer refers into `results` and must not outlive it.
const kit::ScannedSymbol* VyrBarCodeService::bestSymbol(const std::vector<kit::ScannedSymbol>& results) {
    const kit::ScannedSymbol* best = nullptr;
    for (const auto& s : results)
        if (!best || s.quality > best->quality) best = &s;
    return best;
}

std::string VyrBarCodeService::resultText(const std::string& decoded) {
    // Shift-JIS bytes read as UTF-8: undoes a reader that took UTF-8 for
    // Shift-JIS. Anything that does not come out as UTF-8 keeps the text as read.
    auto sjis = kit::utf8ToShiftJis(decoded);
    // "ああ" is E3 81 82 E3 81 82 in UTF-8 and reads as "縺ゅ≠" in Shift-JIS; converting back restores
    // those six bytes, which are valid UTF-8. Plain letters and digits have the same bytes in both
    // and come through unchanged.
    if (sjis && kit::isValidUtf8(*sjis)) return *sjis;
    return decoded;
}

void VyrBarCodeService::imagePickerControllerDidFinishPickingMediaWithInfo(kit::ZBarReaderViewController&,
                                                                           const kit::ZBarReaderInfo& info) {
    // The reader may report more pictures before the pop takes it away.
    if (!active_) return;
    const kit::ScannedSymbol* symbol = bestSymbol(info.results);
    // A picture without a symbol leaves the scan active, so the next one gets its chance.
    if (!symbol) return;
    const std::string text = resultText(symbol->data);
    if (delegate_.lock()) {
        // The text is captured by value because the block runs later, when the reader's info may
        // be gone.
        queue().async([weak = delegate_, text] {
            if (auto d = weak.lock()) d->barCodeServiceDidFinishScanQRCodeWithResult(text);
        });
        popDelegateScreen();
    }
    // Makes later pictures return at the top of this method and ends the bar's loop, with or
    // without a delegate.
    active_ = false;
}

// When the reader will not retry, the failure counts as a cancel: the delegate hears of a cancel
// and the screen is popped. Otherwise the scan goes on and the delegate is only told.
void VyrBarCodeService::readerControllerDidFailToRead(kit::ZBarReaderViewController&, bool retry) {
    if (!retry) {
        goBack();
        return;
    }
    if (delegate_.lock()) notify(&IBarCodeServiceDelegate::barCodeServiceWillRetryAfterFailToScanQRCode);
}

void VyrBarCodeService::imagePickerControllerDidCancel(kit::ZBarReaderViewController&) { goBack(); }

// Shared by the back button, the reader's own cancel and a final failure. The flag is cleared
// before the delegate check, so the scan ends even when nobody is left to tell.
void VyrBarCodeService::goBack() {
    active_ = false;
    if (!delegate_.lock()) return;
    notify(&IBarCodeServiceDelegate::barCodeServiceWillCancel);
    popDelegateScreen();
}
