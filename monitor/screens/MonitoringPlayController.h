#pragma once
// What the two live views share: the play of one camera and its stop, the
// neighbour cameras of a swipe, the place-name list, the definition menu and
// the command buttons. The landscape view (MonitoringLandscapeController) and
// the portrait view (MonitoringTableViewController) add their layout, how a
// picture is placed and how they appear.
//
// The camera is held as copies (its record, its id and its node's id), never
// as a pointer into the SDK's tree, which a log-in frees while the screen may
// still be on a stack: the neighbours of a swipe are looked up by id in the
// tree of the moment, and nothing happens when the camera is no longer there.
//
// There is one play at a time in the SDK. A screen that hands its running play
// to another (the portrait view to the landscape view) clears `isMonitoring`
// and the other takes it with `adoptPlay`, so that exactly one screen believes
// it plays and only that one stops it.
//
// Back leaves at once: the stop goes on behind the screen (it may wait for the
// play's connection tries), and a screen opened meanwhile gets its play when
// that stop is done. A play that fails (the relay cannot be reached or closed
// for good, or the video cannot be decoded) stops the spinner and says so on
// the picture, which stays black: the text stays until a new play starts or
// the screen goes, and goes along with the play to the other view.
//
// Recording and talk-back have no request on the platform: their buttons say
// so, as the guard button does, and open no panel.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/VyrPicture.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/base/BaseViewController.h"
#include "monitor/screens/BubbleMenuButton.h"
#include "monitor/screens/DefinitionMenu.h"
#include "monitor/screens/MonitorButton.h"
#include "platform/kit/runtime/Date.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/CircularSpinner.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/TableView.h"

class MonitoringPlayController : public BaseViewController,
                                 public kit::TableViewDataSource,
                                 public kit::TableViewDelegate,
                                 public BubbleMenuButtonDelegate {
public:
    static constexpr double kStartDelay = 0.8;
    static constexpr const char* kGuardUnavailable = "暂不支持布防";
    static constexpr const char* kRecordingUnavailable = "暂不支持录制";
    static constexpr const char* kTalkUnavailable = "暂不支持对讲";
    static constexpr const char* kSnapshotSaved = "抓图成功,已保存至本地图片";
    static constexpr const char* kSnapshotFailed = "抓图失败,图片未能保存";
    static constexpr const char* kNothingToSnap = "暂无画面,无法抓图";

    // The file name (without ".png") of a snapshot of `camera` taken at `time`: the camera's name
    // made safe for a file name, and the local time to the second.
    static std::string snapshotName(const std::string& camera, kit::Date time);

    // The texts of a failed play: the relay, and a video this machine cannot decode.
    static constexpr const char* kRelayFailedText = "连接失败";
    static constexpr const char* kNoVideoText = "视频无法播放";

    ~MonitoringPlayController() override;

    // ---- set before the push
    std::string placeString;
    // Copies what the screen needs of the camera node: its record, its id and
    // its node's id. A node without a camera record leaves the screen with
    // nothing to play.
    void setDeviceNode(const VyrTreeNodeData* node);
    // The same from copies: the camera's record and its organisational node's id.
    void setCamera(const VyrNetTreeSXT& camera, const std::string& nodeId);
    // The camera's node in the SDK's current tree, or null when a log-in has
    // replaced the tree and the camera is not in it (valid until the next log-in).
    VyrTreeNodeData* deviceNode() const;
    const std::optional<VyrNetTreeSXT>& camera() const { return camera_; }
    // Takes the camera and the place of `from`.
    void takeCamera(const MonitoringPlayController& from);
    // Takes the camera, the place and the running play `from` handed over
    // (it cleared its own `isMonitoring`), and the pictures with them.
    void adoptPlay(const MonitoringPlayController& from);

    bool isMonitoring = false;

    // ---- outlets both views have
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
    // The command buttons: guard, sound, snapshot, recording and talk-back.
    std::shared_ptr<kit::Button> aegistButton;
    std::shared_ptr<kit::Button> voiceButton;
    std::shared_ptr<kit::Button> screenButton;
    std::shared_ptr<MonitorButton> recordButton;
    std::shared_ptr<MonitorButton> intercomButton;

    // ---- play
    void startMonitoring();
    // Stops the play; to leave, the screen goes at once, without waiting for the stop.
    void stopPlayVideo(bool leave);
    // Stops the play (if any) and leaves.
    virtual void goBack();
    void playNext();
    void playPrev();
    void changePlayCallBack();
    // SDK callbacks.
    void showCallBackMsg(std::shared_ptr<NSImageParam> param, int code);  // SDK thread
    // Puts the picture into monitorView as it is (the landscape view fits it first).
    virtual void showImageOnMainThread(const VyrPicture& picture);
    // The stop of this screen's play `play` has completed (stops of an earlier play are ignored).
    void stopPlayCallBack(uint64_t play);
    void processPlayBackError(int code);
    void processGetParamCallback(std::shared_ptr<NSImageParam> param);
    void showRate();
    // The picture on screen as the stream delivered it; null before the first or after a stop.
    const std::shared_ptr<kit::Image>& lastPicture() const { return lastPicture_; }
    bool leaving() const { return _bReturn; }
    // A stop is on its way (to leave or to play a neighbour).
    bool stopping() const { return isMonitoring && stopRequested_; }

    // A tap on the picture area (topView).
    virtual void tapAction(kit::GestureRecognizer* gesture) = 0;
    // Makes the five command buttons at slot(0) to slot(4) in `parent`, wired to their actions.
    void buildCommandButtons(kit::View& parent, const std::function<kit::Rect(int)>& slot);

    // ---- place list, menus, gestures, command buttons
    // The place text, its six list entries and the name button.
    void showPlace(const std::string& place);
    void InitGesture();
    void SwipeCaptured(kit::SwipeGestureRecognizer& recognizer);
    void changeMonitorStyle(kit::Control& sender);
    void changeMonitoringSites(kit::Control& sender);
    void chooseMoniterSites(kit::Control& sender);
    void aegisAction(kit::Control& sender);
    void voiceAction(kit::Control& sender);
    void screenshotAction(kit::Control& sender);
    void recordingAction(kit::Control& sender);
    void intercomAction(kit::Control& sender);
    void monitorSetting(kit::Control& sender);

    int numberOfRows(kit::TableView&, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override { return 40; }

protected:
    MonitoringPlayController();
    // What both views do as they load: the title, the back item, the spinner at `spinner` in
    // topView with the tap on it, the place list's source, the place and the swipes.
    void setUpPlayView(const kit::Rect& spinner);
    // The definition menu at `frame`, put into monitorView.
    void addDefinitionMenu(const kit::Rect& frame);
    // Pops the screen (its play stopping behind it).
    virtual void leaveScreen();
    void ensurePlayRecord();
    // Starts the play kStartDelay after now (the pending start is replaced).
    void scheduleStart();
    void cancelStart() { startToken_.cancel(); }
    // Back on screen while the stop of its leave is still under way: plays
    // again once that stop is done. False when no such stop is under way.
    bool resumeAfterStop();

    // The place list is a view of its own, hidden while closed (it would take
    // the picture's touches); false where the list is the screen itself.
    bool placeListHidesWhenClosed_ = true;
    bool _bPlayNextOrPrev = false;
    bool _bReturn = false;
    // The play failed: pictures still queued for it are not shown.
    bool playFailed_ = false;
    std::shared_ptr<CVyrCallBackManager> _pPlayCallBack;

private:
    std::shared_ptr<CVyrCallBackManager> makeStopRecord();
    void playNeighbour(VyrTreeNodeData* node);
    void snapshotSaved(const std::optional<std::string>& path);
    // Shows `text` over the picture where the spinner turns (empty: nothing); kept until changed.
    void showFailure(const std::string& text);
    std::shared_ptr<MonitoringPlayController> self();

    std::optional<VyrNetTreeSXT> camera_;
    std::string cameraId_;
    std::string nodeId_;
    DefinitionMenu definition_;
    bool stopRequested_ = false;
    // Counts the plays this screen started or adopted; a stop reports with the one it ended.
    uint64_t play_ = 0;
    kit::CancelToken startToken_;
    std::shared_ptr<kit::Image> lastPicture_;
    std::string failure_;
    std::shared_ptr<kit::Label> failureLabel_;
    kit::Point failureCentre_;
};
