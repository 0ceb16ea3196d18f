#pragma once
// The full-screen live view: turned to landscape, it starts the camera's live
// play 0.8 s after it appears, shows each decoded picture fitted to the screen
// with the stream's data figure, plays the next or previous camera of the same
// node on a swipe, opens the command panels of its bar buttons and stops the
// play before it leaves (it is popped only when the stop has completed).
//
// The camera is held as copies (its record, its id and its node's id), never
// as a pointer into the SDK's tree, which a log-in frees while this screen may
// still be on a stack: the neighbours of a swipe are looked up by id in the
// tree of the moment, and nothing happens when the camera is no longer there.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/VyrTreeNodeData.h"
#include "VyrSDK/VyrService/VyrPicture.h"
#include "app/BaseViewController.h"
#include "monitor/BubbleMenuButton.h"
#include "monitor/MonitorButton.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/CircularSpinner.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/TableView.h"

struct MonitoringRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const MonitoringRect&) const = default;
};

class MonitoringLandscapeController : public BaseViewController,
                                      public kit::TableViewDataSource,
                                      public kit::TableViewDelegate,
                                      public BubbleMenuButtonDelegate {
public:
    static constexpr double kStartDelay = 0.8;

    MonitoringLandscapeController();
    ~MonitoringLandscapeController() override;

    // ---- set before the push
    std::string placeString;
    // Copies what the screen needs of the camera node: its record, its id and
    // its node's id. A node without a camera record leaves the screen with
    // nothing to play.
    void setDeviceNode(const VyrTreeNodeData* node);
    // The camera's node in the SDK's current tree, or null when a log-in has
    // replaced the tree and the camera is not in it (valid until the next log-in).
    VyrTreeNodeData* deviceNode() const;
    const std::optional<VyrNetTreeSXT>& camera() const { return camera_; }

    bool isMonitoring = false;

    // ---- outlets (the interface file's views and those the code adds)
    std::shared_ptr<kit::View> topView;
    std::shared_ptr<kit::CircularSpinner> loadingView;
    std::shared_ptr<BubbleMenuButton> downMenuButton;
    std::shared_ptr<kit::Button> nameButton;
    std::shared_ptr<kit::Button> sizeButton;
    std::shared_ptr<kit::TableView> mtableview;
    std::vector<std::string> datasArray;
    std::shared_ptr<kit::ImageView> monitorView;
    std::shared_ptr<kit::Label> homeLabel;
    std::shared_ptr<kit::Button> HDButton;
    std::shared_ptr<kit::Button> SDButton;
    std::shared_ptr<kit::Label> topLabel;
    std::shared_ptr<kit::Label> bottomLabel;
    std::shared_ptr<kit::Label> topTitleLabel;
    std::shared_ptr<kit::Button> backButton;
    std::shared_ptr<kit::Button> screenButton;
    std::shared_ptr<MonitorButton> recordButton;
    std::shared_ptr<kit::Button> voiceButton;
    std::shared_ptr<MonitorButton> intercomButton;
    std::shared_ptr<kit::Button> aegistButton;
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

    // ---- play
    void startMonitoring();
    void stopPlayVideo(bool leave);
    void goBack();
    void playNext();
    void playPrev();
    void changePlayCallBack();
    // SDK callbacks.
    void showCallBackMsg(std::shared_ptr<NSImageParam> param, int code);  // SDK thread
    void showImageOnMainThread(const VyrPicture& picture);
    void stopPlayCallBack();
    void processPlayBackError(int code);
    void processGetParamCallback(std::shared_ptr<NSImageParam> param);
    void showRate();
    // The picture's rectangle in a landscape screen of H x W points for a
    // stream of w x h pixels (integer arithmetic, as the screen computes it).
    static MonitoringRect videoRect(int w, int h, int H, int W);
    bool hasVideoRect() const { return _bReSetVideoSize; }
    MonitoringRect videoRect() const { return _rectReSetVideo; }
    bool leaving() const { return _bReturn; }

    // ---- bars, menus and gestures
    void InitGesture();
    void SwipeCaptured(kit::SwipeGestureRecognizer& recognizer);
    void tapAction(kit::GestureRecognizer* gesture);
    void addBottomButton();
    void changeMonitorStyle(kit::Control& sender);
    void changeMonitoringSites(kit::Control& sender);
    void chooseMoniterSites(kit::Control& sender);
    void aegisAction(kit::Control& sender);
    void voiceAction(kit::Control& sender);
    void screenshotAction(kit::Control& sender);
    void recordingAction(kit::Control& sender);
    void intercomAction(kit::Control& sender);
    void monitorSetting(kit::Control& sender);
    void backAciton(kit::Control& sender);

    // ---- the place list
    int numberOfRows(kit::TableView&, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override { return 40; }

private:
    std::shared_ptr<MonitoringLandscapeController> self();
    void ensurePlayRecord();
    void ensureStopRecord();
    void setNameTitle(const std::string& title);
    // The place name and its list for the camera swiped to.
    void showPlace(const std::string& place);
    void playNeighbour(VyrTreeNodeData* node);
    void makeFirstResponder(kit::Control& sender);

    std::optional<VyrNetTreeSXT> camera_;
    std::string cameraId_;
    std::string nodeId_;
    // Shared with the SDK, which keeps them until it can no longer report to them.
    std::shared_ptr<CVyrCallBackManager> _pPlayCallBack;
    std::shared_ptr<CVyrCallBackManager> _pStopCallBack;
    bool _bReSetVideoSize = false;
    MonitoringRect _rectReSetVideo;
    int rectWidth_ = 0, rectHeight_ = 0;  // the picture size _rectReSetVideo fits
    bool _bPlayNextOrPrev = false;
    bool _bReturn = false;
    kit::CancelToken startToken_;
    kit::CancelToken menuToken_;
};

// Builds the live view's interface: the views, the outlets and the actions.
std::shared_ptr<kit::View> BuildMonitoringLandscapeInterface(MonitoringLandscapeController& owner);
