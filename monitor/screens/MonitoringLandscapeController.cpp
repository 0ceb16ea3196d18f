#include "monitor/screens/MonitoringLandscapeController.h"

#include <numbers>

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/Screen.h"

namespace {
using kit::ControlState::Normal;
}  // namespace

// ---- building the view

void MonitoringLandscapeController::loadView() { setView(BuildMonitoringLandscapeInterface(*this)); }

void MonitoringLandscapeController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    kit::Application::shared().setStatusBarOrientation(kit::InterfaceOrientation::LandscapeRight);
    view()->setTransform(kit::AffineTransform::rotation(std::numbers::pi / 2));
    setUpPlayView(kit::Rect(269, 145, 30, 30));

    // Black around the picture, as a player letterboxes: the white titles and buttons read on
    // it (the light "bg" artwork is the device tree's).
    auto bg = std::make_shared<kit::ImageView>(view()->bounds());
    bg->setBackgroundColor(kit::Color::black());
    view()->insertSubview(bg, 0);

    menuToken_ = kit::RunLoop::main().after(0.1, kit::weakCallback(*this, &MonitoringLandscapeController::addBottomButton));
}

void MonitoringLandscapeController::addBottomButton() {
    const bool small = kit::Screen::main().bounds().height() == 480;
    addDefinitionMenu(small ? kit::Rect(400, 240, 45, 26) : kit::Rect(470, 270, 45, 26));
    downMenuButton->setHidden(true);
}

// ---- appearing and leaving

void MonitoringLandscapeController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    handedBack_ = false;
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
    kit::Application::shared().setStatusBarHidden(true, kit::StatusBarAnimation::Slide);
    if (resumeAfterStop()) {
        if (monitorView) monitorView->setImage(nullptr);
    } else if (isMonitoring) {
        // Back on screen during a play, or given one: take its pictures.
        if (monitorView) monitorView->setImage(nullptr);
        _bReSetVideoSize = false;
        changePlayCallBack();
    } else {
        scheduleStart();
    }
    // The bars show on every appearance (the portrait view opens this one again and again).
    if (!topLabel || topLabel->isHidden()) tapAction(nullptr);
}

void MonitoringLandscapeController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    kit::Application::shared().setStatusBarHidden(false, kit::StatusBarAnimation::Slide);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, true);
}

void MonitoringLandscapeController::goBack() {
    if (!handsBack_) {
        MonitoringPlayController::goBack();
        return;
    }
    cancelStart();
    if (stopping()) {
        // A swipe's restart under way: it is called off, its stop ends behind
        // the screen, and the portrait view starts afresh.
        _bReturn = true;
        _bPlayNextOrPrev = false;
    } else if (isMonitoring) {
        // Back to the portrait view with the play running, for it to adopt.
        isMonitoring = false;
        handedBack_ = true;
    }
    leave();
}

void MonitoringLandscapeController::backAciton(kit::Control&) { goBack(); }

void MonitoringLandscapeController::leave() {
    kit::Application::shared().setStatusBarOrientation(kit::InterfaceOrientation::Portrait);
    if (auto nav = navigationController()) nav->popViewController(true);
}

void MonitoringLandscapeController::leaveScreen() { leave(); }

// ---- pictures

MonitoringRect MonitoringLandscapeController::videoRect(int w, int h, int H, int W) {
    if (w != 0 && h != 0) {
        const int g = W * w / h;
        if (g <= H + 1) return {double((H - g) / 2), 0, double(g), double(W)};
        const int t = H * h / w;
        return {0, double((W - t) / 2), double(H), double(t)};
    }
    return {0, 0, double(H), double(W)};
}

void MonitoringLandscapeController::showImageOnMainThread(const VyrPicture& picture) {
    if (!monitorView || playFailed_) return;
    const FrameHeader header = SdkGetFrameInfo();
    const int w = header.Width(), h = header.Height();
    // Fitted once; again only when the picture's size changes (a neighbour
    // camera of another size), so that no picture is shown distorted.
    const bool resized = w != 0 && h != 0 && (w != rectWidth_ || h != rectHeight_);
    if (!_bReSetVideoSize || resized) {
        const kit::Rect screen = kit::Screen::main().bounds();
        _rectReSetVideo = videoRect(w, h, int(screen.height()), int(screen.width()));
        rectWidth_ = w;
        rectHeight_ = h;
        _bReSetVideoSize = true;
    }
    const kit::Rect want(_rectReSetVideo.x, _rectReSetVideo.y, _rectReSetVideo.width, _rectReSetVideo.height);
    if (monitorView->frame() != want) monitorView->setFrame(want);
    MonitoringPlayController::showImageOnMainThread(picture);
}

// ---- bars

void MonitoringLandscapeController::tapAction(kit::GestureRecognizer* gesture) {
    if (gesture && topLabel && !topLabel->isHidden()) {
        const kit::Point p = gesture->locationInView(view().get());
        if (topLabel->frame().contains(p) || (bottomLabel && bottomLabel->frame().contains(p))) return;
    }
    if (kit::Screen::main().bounds().height() == 480) {
        if (topTitleLabel) topTitleLabel->setFrame(kit::Rect(0, 7, 480, 25));
        if (monitorView && monitorView->frame().width() > 480) monitorView->setFrame(kit::Rect(0, 0, 480, 320));
    }
    if (!topLabel) return;
    if (topLabel->isHidden()) {
        for (kit::View* v : {static_cast<kit::View*>(topLabel.get()), static_cast<kit::View*>(backButton.get()),
                             static_cast<kit::View*>(topTitleLabel.get())})
            if (v) v->setHidden(false);
        // What the hiding tap took away comes back with it, so the command buttons stay in reach.
        for (const auto& weak : hiddenByTap_)
            if (auto v = weak.lock()) v->setHidden(false);
        hiddenByTap_.clear();
        return;
    }
    hiddenByTap_.clear();
    for (const std::shared_ptr<kit::View>& v :
         {std::static_pointer_cast<kit::View>(topLabel), std::static_pointer_cast<kit::View>(backButton),
          std::static_pointer_cast<kit::View>(topTitleLabel), std::static_pointer_cast<kit::View>(bottomLabel),
          std::static_pointer_cast<kit::View>(screenButton), std::static_pointer_cast<kit::View>(recordButton),
          std::static_pointer_cast<kit::View>(voiceButton), std::static_pointer_cast<kit::View>(intercomButton),
          std::static_pointer_cast<kit::View>(aegistButton), std::static_pointer_cast<kit::View>(downMenuButton)}) {
        if (!v || v->isHidden()) continue;
        v->setHidden(true);
        hiddenByTap_.push_back(v);
    }
}
