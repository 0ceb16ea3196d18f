#include "monitor/screens/MonitoringPlayController.h"

#include <cstdio>

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/storage/PhotoAlbum.h"
#include "platform/kit/text/DateFormatter.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableViewCell.h"

namespace {

using kit::ControlEvent::TouchUpInside;
using kit::ControlState::Highlighted;
using kit::ControlState::Normal;
using kit::ControlState::Selected;

// The camera node with this id under a node with this id, anywhere in the tree.
VyrTreeNodeData* FindCamera(VyrTreeNodeData* node, const std::string& cameraId, const std::string& nodeId) {
    if (!node) return nullptr;
    if (node->m_pSxt && node->m_pSxt->m_strCameraId == cameraId) {
        const VyrTreeNodeData* parent = node->m_pParent;
        const std::string parentId =
            parent && parent->m_pJiedian ? parent->m_pJiedian->m_strId : node->m_pSxt->m_strNodeId;
        if (parentId == nodeId) return node;
    }
    for (VyrTreeNodeData* child : node->m_vecChildren)
        if (VyrTreeNodeData* found = FindCamera(child, cameraId, nodeId)) return found;
    return nullptr;
}

}  // namespace

MonitoringPlayController::MonitoringPlayController() { setHidesBottomBarWhenPushed(true); }

MonitoringPlayController::~MonitoringPlayController() {
    startToken_.cancel();
    // Gone before its play stopped (its stack was dropped): stop the play. The
    // SDK keeps the records until the stop has reported, and their selectors
    // find no screen to call. A stop already under way is not asked again: a
    // second one could end the next screen's play.
    if (isMonitoring && _pPlayCallBack && !stopRequested_) SdkStopPlayVideo(makeStopRecord());
}

std::shared_ptr<MonitoringPlayController> MonitoringPlayController::self() {
    return std::dynamic_pointer_cast<MonitoringPlayController>(sharedController());
}

// ---- the camera

void MonitoringPlayController::setDeviceNode(const VyrTreeNodeData* node) {
    camera_.reset();
    cameraId_.clear();
    nodeId_.clear();
    if (!node || !node->m_pSxt) return;
    const VyrTreeNodeData* parent = node->m_pParent;
    setCamera(*node->m_pSxt, parent && parent->m_pJiedian ? parent->m_pJiedian->m_strId : node->m_pSxt->m_strNodeId);
}

void MonitoringPlayController::setCamera(const VyrNetTreeSXT& camera, const std::string& nodeId) {
    camera_ = camera;
    cameraId_ = camera.m_strCameraId;
    nodeId_ = nodeId;
}

VyrTreeNodeData* MonitoringPlayController::deviceNode() const {
    if (!camera_) return nullptr;
    return FindCamera(SdkGetRootNode(), cameraId_, nodeId_);
}

void MonitoringPlayController::takeCamera(const MonitoringPlayController& from) {
    camera_ = from.camera_;
    cameraId_ = from.cameraId_;
    nodeId_ = from.nodeId_;
    showPlace(from.placeString);
    // No play here yet, so nothing has failed.
    showFailure("");
}

void MonitoringPlayController::adoptPlay(const MonitoringPlayController& from) {
    takeCamera(from);
    startToken_.cancel();
    _bReturn = false;
    _bPlayNextOrPrev = false;
    stopRequested_ = false;
    playFailed_ = from.playFailed_;
    // A failed play stays failed on this screen too.
    showFailure(from.failure_);
    ++play_;
    changePlayCallBack();
}

// ---- building

void MonitoringPlayController::setUpPlayView(const kit::Rect& spinner) {
    setTitle("实时监控");
    auto back = std::make_shared<kit::Button>(kit::Rect(0, 0, 30, 30));
    back->setImage(kit::Image::named("ico_back"), Normal);
    back->addTarget(kit::weakCallback(*this, [](MonitoringPlayController& s, kit::Control&) { s.goBack(); }),
                    TouchUpInside);
    navigationItem().setLeftBarButtonItem(std::make_shared<kit::BarButtonItem>(back));

    loadingView = std::make_shared<kit::CircularSpinner>(spinner);
    loadingView->setLineColor(kit::Color::white());
    loadingView->setLineWidth(1.5);
    if (topView) {
        topView->addSubview(loadingView);
        topView->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(kit::weakCallback(
            *this, [](MonitoringPlayController& s, kit::GestureRecognizer& g) { s.tapAction(&g); })));
    }
    if (mtableview) {
        mtableview->setDataSource(std::dynamic_pointer_cast<kit::TableViewDataSource>(sharedController()));
        mtableview->setDelegate(std::dynamic_pointer_cast<kit::TableViewDelegate>(sharedController()));
        mtableview->setBackgroundColor(kit::Color::clear());
        mtableview->setSeparatorColor(kit::Color::white(1, 0.4));
    }
    showPlace(placeString);
    InitGesture();
    // A failed play adopted before the view was loaded.
    failureCentre_ = spinner.center();
    showFailure(failure_);
}

void MonitoringPlayController::buildCommandButtons(kit::View& parent, const std::function<kit::Rect(int)>& slot) {
    using Action = void (MonitoringPlayController::*)(kit::Control&);
    struct Entry {
        std::shared_ptr<kit::Button> button;
        Action action;
    };
    aegistButton = CommandButton<kit::Button>(slot(0), "布防");
    voiceButton = CommandButton<kit::Button>(slot(1), "声音");
    screenButton = CommandButton<kit::Button>(slot(2), "抓图");
    recordButton = CommandButton<MonitorButton>(slot(3), MonitorButton::kRecordTitle);
    intercomButton = CommandButton<MonitorButton>(slot(4), MonitorButton::kTalkTitle);
    for (const Entry& e : {Entry{aegistButton, &MonitoringPlayController::aegisAction},
                           Entry{voiceButton, &MonitoringPlayController::voiceAction},
                           Entry{screenButton, &MonitoringPlayController::screenshotAction},
                           Entry{recordButton, &MonitoringPlayController::recordingAction},
                           Entry{intercomButton, &MonitoringPlayController::intercomAction}}) {
        e.button->addTarget(kit::weakCallback(*this, e.action), TouchUpInside);
        parent.addSubview(e.button);
    }
}

// ---- place list and definition menu

void MonitoringPlayController::showPlace(const std::string& place) {
    placeString = place;
    datasArray.clear();
    for (int i = 0; i < 6; ++i) datasArray.push_back(placeString + "[" + std::to_string(i) + "]");
    if (nameButton) LayoutNameButton(*nameButton, placeString);
    if (mtableview && isViewLoaded()) mtableview->reloadData();
}

void MonitoringPlayController::addDefinitionMenu(const kit::Rect& frame) {
    definition_ = DefinitionMenu::make(frame, kit::weakCallback(*this, &MonitoringPlayController::changeMonitorStyle));
    definition_.menu->setDelegate(std::weak_ptr<BubbleMenuButtonDelegate>(self()));
    downMenuButton = definition_.menu;
    homeLabel = definition_.homeLabel;
    HDButton = definition_.HDButton;
    SDButton = definition_.SDButton;
    if (monitorView) monitorView->addSubview(downMenuButton);
}

void MonitoringPlayController::changeMonitorStyle(kit::Control& sender) { definition_.choose(sender); }

void MonitoringPlayController::changeMonitoringSites(kit::Control&) {
    if (!nameButton) return;
    nameButton->setSelected(!nameButton->isSelected());
    nameButton->setImage(kit::Image::named(nameButton->isSelected() ? "ico_arrow_up" : "ico_arrow_down"), Normal);
    if (mtableview) {
        if (placeListHidesWhenClosed_) mtableview->setHidden(!nameButton->isSelected());
        mtableview->reloadSections({0}, kit::TableViewRowAnimation::None);
    }
}

int MonitoringPlayController::numberOfRows(kit::TableView&, int) {
    if (!nameButton || !nameButton->isSelected()) return 0;
    return int((datasArray.size() + 1) / 2);
}

std::shared_ptr<kit::TableViewCell> MonitoringPlayController::cellForRow(kit::TableView& table,
                                                                        kit::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("listcell");
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "listcell");
    for (auto v : std::vector<std::shared_ptr<kit::View>>(cell->contentView()->subviews())) v->removeFromSuperview();
    cell->setBackgroundColor(kit::Color::rgb255(250, 250, 250, 0.4));
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);

    auto panel = std::make_shared<kit::View>(kit::Rect(15, 0, 290, 40));
    panel->setBackgroundColor(kit::Color::rgb255(90, 90, 90));
    for (int i = 0; i < 2; ++i) {
        const size_t index = size_t(2 * indexPath.row + i);
        auto b = std::make_shared<kit::Button>(kit::Rect(145 * i, 0, 145, 40));
        b->setTag(int(index));
        b->setTitle(index < datasArray.size() ? datasArray[index] : "", Normal);
        b->setTitleColor(kit::Color::white(), Normal);
        b->setTitleColor(kit::Color::rgb255(255, 59, 0), Highlighted);
        b->setTitleColor(kit::Color::rgb255(255, 59, 0), Selected);
        b->titleLabel()->setFont(kit::Font::system(14));
        b->addTarget(kit::weakCallback(*this, &MonitoringPlayController::chooseMoniterSites), TouchUpInside);
        panel->addSubview(b);
    }
    auto line = std::make_shared<kit::View>(kit::Rect(145, 10, 1, 20));
    line->setBackgroundColor(kit::Color::white(1, 0.4));
    panel->addSubview(line);
    cell->contentView()->addSubview(panel);
    return cell;
}

void MonitoringPlayController::chooseMoniterSites(kit::Control& sender) {
    auto* chosen = dynamic_cast<kit::Button*>(&sender);
    if (!chosen || !nameButton) return;
    // Only the text shown changes; the camera played stays the same.
    LayoutNameButton(*nameButton, chosen->titleForState(Normal).value_or(""));
    nameButton->setSelected(false);
    nameButton->setImage(kit::Image::named("ico_arrow_down"), Normal);
    if (mtableview) {
        mtableview->reloadData();
        if (placeListHidesWhenClosed_) mtableview->setHidden(true);
    }
}

// ---- play

void MonitoringPlayController::ensurePlayRecord() {
    if (_pPlayCallBack) return;
    auto show = kit::weakCallback(*this, &MonitoringPlayController::showCallBackMsg);
    _pPlayCallBack = std::make_shared<CVyrCallBackManager>(
        this,
        CVyrCallBackManager::ParamSelector([show](std::shared_ptr<NSImageParam> param, int code) {
            // An SDK thread: only hand the report to the main thread, never wait.
            if (code >= 0 && code != kVyrPlayParams) return;
            kit::RunLoop::main().post([show, param, code] { show(param, code); });
        }),
        CVyrCallBackManager::PictureSelector(
            kit::weakCallback(*this, &MonitoringPlayController::showImageOnMainThread)));
}

std::shared_ptr<CVyrCallBackManager> MonitoringPlayController::makeStopRecord() {
    // Shared with the SDK, which keeps it until the stop has reported. Made in
    // the destructor too, where it can no longer reach this screen.
    auto stopped = kit::weakCallback(*this, &MonitoringPlayController::stopPlayCallBack);
    return std::make_shared<CVyrCallBackManager>(
        this, CVyrCallBackManager::StopSelector([stopped, play = play_] { stopped(play); }));
}

void MonitoringPlayController::scheduleStart() {
    startToken_.cancel();
    startToken_ = kit::RunLoop::main().after(kStartDelay, kit::weakCallback(*this, &MonitoringPlayController::startMonitoring));
}

void MonitoringPlayController::startMonitoring() {
    if (isMonitoring) return;
    // Without a camera there is nothing to play.
    if (!camera_) return;
    isMonitoring = true;
    stopRequested_ = false;
    _bReturn = false;
    playFailed_ = false;
    showFailure("");
    ++play_;
    ensurePlayRecord();
    // Pictures come in the display's own pixels, so the decoder's conversion is the only one.
    SdkSetPictureFormat(VyrPictureFormat::BGRX32);
    SdkStartMonitoring(*camera_, false, _pPlayCallBack);
    if (loadingView) loadingView->startAnimating();
}

void MonitoringPlayController::changePlayCallBack() {
    isMonitoring = true;
    ensurePlayRecord();
    SdkSetPlayCallback(_pPlayCallBack);
}

void MonitoringPlayController::showCallBackMsg(std::shared_ptr<NSImageParam> param, int code) {
    if (code < 0) processPlayBackError(code);
    else if (code == kVyrPlayParams) processGetParamCallback(std::move(param));
}

void MonitoringPlayController::processPlayBackError(int code) {
    std::printf("live view: play failed with %d\n", code);
    // Reported by a play this screen no longer holds (it is stopping).
    if (!isMonitoring || stopRequested_) return;
    // Nothing more will come: no spinner, and no last picture standing as if live.
    playFailed_ = true;
    if (loadingView) loadingView->stopAnimating();
    if (monitorView) monitorView->setImage(nullptr);
    lastPicture_.reset();  // nor one to take a snapshot of
    // On the picture, where the spinner was, for as long as the picture stays black.
    showFailure(code == kVyrPlayNoDecoder ? kNoVideoText : kRelayFailedText);
}

void MonitoringPlayController::showFailure(const std::string& text) {
    failure_ = text;
    if (failureLabel_) failureLabel_->setHidden(text.empty());
    if (text.empty() || !topView) return;
    if (!failureLabel_) {
        // Looks like the screen's hints, but stays.
        failureLabel_ = std::make_shared<kit::Label>();
        failureLabel_->setFont(kit::Font::boldSystem(16));
        failureLabel_->setTextColor(kit::Color::white());
        failureLabel_->setTextAlignment(kit::TextAlignment::Center);
        failureLabel_->setBackgroundColor(kit::Color::black().withAlpha(0.8));
        failureLabel_->layer().setCornerRadius(10);
        // Over the picture, under the bars and panels.
        topView->insertSubviewAbove(failureLabel_, monitorView.get());
    }
    failureLabel_->setText(text);
    const kit::Size size = failureLabel_->sizeThatFits(topView->bounds().size);
    const double margin = UIViewControllerHUD::kHintMargin;
    const double w = size.width + 2 * margin, h = size.height + 2 * margin;
    failureLabel_->setFrame(kit::Rect(failureCentre_.x - w / 2, failureCentre_.y - h / 2, w, h));
}

void MonitoringPlayController::processGetParamCallback(std::shared_ptr<NSImageParam>) {}

void MonitoringPlayController::showImageOnMainThread(const VyrPicture& picture) {
    if (!monitorView || playFailed_) return;
    if (loadingView) loadingView->stopAnimating();
    if (!picture.IsEmpty()) {
        const auto layout =
            picture.m_eFormat == VyrPictureFormat::BGRX32 ? kit::PixelLayout::BGRX : kit::PixelLayout::RGB;
        lastPicture_ = kit::Image::wrap(picture.m_pBytes, picture.m_nWidth, picture.m_nHeight,
                                        size_t(picture.m_nStride), layout);
        monitorView->setImage(lastPicture_);
    }
    showRate();
}

void MonitoringPlayController::showRate() {
    if (!sizeButton) return;
    // Every picture asks; only a new figure is drawn again.
    const std::string figure = std::to_string(SdkGetFrameInfo().DataFigure()) + "KB";
    if (sizeButton->titleForState(Normal) != figure) sizeButton->setTitle(figure, Normal);
}

void MonitoringPlayController::goBack() {
    if (isMonitoring) {
        stopPlayVideo(true);
        return;
    }
    // A screen with no camera never plays, so it would never leave otherwise.
    if (!camera_) leaveScreen();
}

void MonitoringPlayController::stopPlayVideo(bool leave) {
    if (!isMonitoring) return;
    // A stop under way (a swipe's) is not asked again: it ends this play.
    if (!stopRequested_) {
        stopRequested_ = true;
        SdkStopPlayVideo(makeStopRecord());
    }
    if (loadingView) loadingView->stopAnimating();
    if (leave && !_bReturn) {
        _bReturn = true;
        leaveScreen();
    }
}

bool MonitoringPlayController::resumeAfterStop() {
    if (!stopping() || !_bReturn) return false;
    _bReturn = false;
    _bPlayNextOrPrev = true;
    return true;
}

void MonitoringPlayController::leaveScreen() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void MonitoringPlayController::stopPlayCallBack(uint64_t play) {
    if (play != play_) return;
    if (monitorView) monitorView->setImage(nullptr);
    lastPicture_.reset();
    if (loadingView) loadingView->stopAnimating();
    isMonitoring = false;
    stopRequested_ = false;
    // A leaving screen went when its stop began.
    if (_bReturn) return;
    if (monitorView) monitorView->setImage(kit::Image::named("test"));
    if (_bPlayNextOrPrev) {
        _bPlayNextOrPrev = false;
        startMonitoring();
    }
}

// ---- swipes

void MonitoringPlayController::InitGesture() {
    if (!monitorView) return;
    for (unsigned direction : {kit::SwipeDirection::Right, kit::SwipeDirection::Left}) {
        auto swipe = std::make_shared<kit::SwipeGestureRecognizer>(kit::weakCallback(
            *this, [](MonitoringPlayController& s, kit::GestureRecognizer& g) {
                s.SwipeCaptured(static_cast<kit::SwipeGestureRecognizer&>(g));
            }));
        swipe->setDirection(direction);
        monitorView->addGestureRecognizer(swipe);
    }
}

void MonitoringPlayController::SwipeCaptured(kit::SwipeGestureRecognizer& recognizer) {
    std::printf("SwipeCaptured direction=%d\n", int(recognizer.direction()));
    if (recognizer.direction() == kit::SwipeDirection::Left) playPrev();
    else if (recognizer.direction() == kit::SwipeDirection::Right) playNext();
}

void MonitoringPlayController::playNext() {
    // Leaving already: a swipe must not turn the leave into a restart.
    if (_bReturn && isMonitoring) return;
    VyrTreeNodeData* node = deviceNode();
    if (!node) return;
    playNeighbour(SdkPlayNext(node, true));
}

void MonitoringPlayController::playPrev() {
    if (_bReturn && isMonitoring) return;
    VyrTreeNodeData* node = deviceNode();
    if (!node) return;
    playNeighbour(SdkPlayPrev(node, true));
}

void MonitoringPlayController::playNeighbour(VyrTreeNodeData* node) {
    if (!node || !node->m_pSxt) return;
    setDeviceNode(node);
    // Named as its row in the device tree names it.
    const VyrNetTreeSXT& camera = *node->m_pSxt;
    std::string place = camera.m_strCameraName;
    if (!camera.m_bExpiredFlag) place += "(已到期)";
    if (camera.m_nActive != 1) place += "（离线）";
    showPlace(place);
    _bPlayNextOrPrev = true;
    stopPlayVideo(false);
}

// ---- command buttons

void MonitoringPlayController::aegisAction(kit::Control&) {
    // The platform has no request that arms a camera: say so rather than claim it is armed.
    UIViewControllerHUD::showHint(*this, kGuardUnavailable);
}

void MonitoringPlayController::voiceAction(kit::Control& sender) {
    sender.setSelected(!sender.isSelected());
    UIViewControllerHUD::showHint(*this, sender.isSelected() ? "声音关闭" : "声音打开");
}

void MonitoringPlayController::screenshotAction(kit::Control&) {
    auto picture = lastPicture_;
    if (!picture) {
        UIViewControllerHUD::showHint(*this, kNothingToSnap);
        return;
    }
    const std::string name = snapshotName(camera_ ? camera_->m_strCameraName : placeString, kit::Date::now());
    auto done = kit::weakCallback(*this, &MonitoringPlayController::snapshotSaved);
    // Compressing a 1080p picture takes longer than a frame: off the main thread, and the
    // hint only once the file is whole on disk.
    kit::globalQueue(kit::QueuePriority::Default).async([picture, name, done] {
        const auto png = picture->pngData();
        auto path = kit::PhotoAlbum::savePng(png, name);
        if (path) std::printf("live view: snapshot saved to %s\n", path->c_str());
        else std::printf("live view: the snapshot could not be saved in %s\n", kit::PhotoAlbum::folder().c_str());
        kit::RunLoop::main().post([done, path] { done(path); });
    });
}

void MonitoringPlayController::snapshotSaved(const std::optional<std::string>& path) {
    UIViewControllerHUD::showHint(*this, path ? kSnapshotSaved : kSnapshotFailed);
}

std::string MonitoringPlayController::snapshotName(const std::string& camera, kit::Date time) {
    std::string safe;
    for (unsigned char c : camera) {
        // No folder separators, no control characters, no hidden file.
        const bool bad = c == '/' || c == '\\' || c < 0x20 || c == 0x7f || (safe.empty() && c == '.');
        safe += bad ? '_' : char(c);
    }
    // Long names keep their start, whole UTF-8 characters only.
    constexpr size_t kMaxBytes = 120;
    if (safe.size() > kMaxBytes) {
        size_t cut = kMaxBytes;
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
        safe.resize(cut);
    }
    if (safe.empty()) safe = "camera";
    return safe + " " + kit::DateFormatter::format(time, "yyyy-MM-dd HH.mm.ss");
}

// The platform has no request that records a camera or talks to it: say so, as the guard
// button does, rather than open a panel that counts a recording or takes a voice nobody gets.
void MonitoringPlayController::recordingAction(kit::Control&) {
    UIViewControllerHUD::showHint(*this, kRecordingUnavailable);
}
void MonitoringPlayController::intercomAction(kit::Control&) { UIViewControllerHUD::showHint(*this, kTalkUnavailable); }

// A MonitorButton shows its panel as first responder.
void MonitoringPlayController::monitorSetting(kit::Control& sender) { sender.becomeFirstResponder(); }
