#pragma once
// The full-screen live view: turned to landscape, it starts the camera's live
// play 0.8 s after it appears, shows each decoded picture fitted to the screen
// with the stream's data figure, plays the next or previous camera of the same
// node on a swipe, opens the PTZ panel, gives the hints of its bar buttons and
// stops the play as it leaves (the stop completes behind it).
//
// Opened from the portrait live view it hands the play back instead: it
// adopts a play already running (`adoptPlay` before the push) and, on back,
// leaves at once with the play still running for the portrait view to adopt.

#include "monitor/screens/MonitoringPlayController.h"

struct MonitoringRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const MonitoringRect&) const = default;
};

class MonitoringLandscapeController : public MonitoringPlayController {
public:
    MonitoringLandscapeController() = default;

    // ---- outlets of this view's bars
    std::shared_ptr<kit::Label> topLabel;
    std::shared_ptr<kit::Label> bottomLabel;
    std::shared_ptr<kit::Label> topTitleLabel;
    std::shared_ptr<kit::Button> backButton;
    // The floating button that opens the PTZ panel.
    std::shared_ptr<MonitorButton> ptzButton;

    // ---- controller
    // The views come from the interface file (MonitoringLandscapeControllerInterface.cpp).
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }
    bool shouldAutorotate() const override { return false; }

    // ---- hand-over with the portrait view
    // On back, leave at once and leave the play running (the opener adopts it).
    void setHandsBackPlay(bool handsBack) { handsBack_ = handsBack; }
    // After the pop: whether the play was left running for the opener.
    bool handedBackPlay() const { return handedBack_; }

    // ---- play
    void goBack() override;
    void showImageOnMainThread(const VyrPicture& picture) override;
    // The picture's rectangle in a landscape screen of H x W points for a
    // stream of w x h pixels (integer arithmetic, as the screen computes it).
    static MonitoringRect videoRect(int w, int h, int H, int W);
    bool hasVideoRect() const { return _bReSetVideoSize; }
    MonitoringRect videoRect() const { return _rectReSetVideo; }

    // ---- bars
    void tapAction(kit::GestureRecognizer* gesture) override;
    void addBottomButton();
    void backAciton(kit::Control& sender);

protected:
    void leaveScreen() override;

private:
    void leave();
    bool _bReSetVideoSize = false;
    MonitoringRect _rectReSetVideo;
    int rectWidth_ = 0, rectHeight_ = 0;  // the picture size _rectReSetVideo fits
    bool handsBack_ = false;
    bool handedBack_ = false;
    kit::CancelToken menuToken_;
    // The bar views the last hiding tap took away, to bring each back with the next tap.
    std::vector<std::weak_ptr<kit::View>> hiddenByTap_;
};

// Builds the live view's interface: the views, the outlets and the actions.
std::shared_ptr<kit::View> BuildMonitoringLandscapeInterface(MonitoringLandscapeController& owner);
