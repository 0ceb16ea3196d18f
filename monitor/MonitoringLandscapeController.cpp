/*
 * Plays one camera in landscape, using two SDK callback records: one for pictures and play
 * reports, one for the end of a stop. setDeviceNode picks the camera, viewWillAppear starts the
 * play after a delay, and pictures arrive at showImageOnMainThread, which fits and draws them.
 * Leaving and switching camera share one path: a stop is requested, and stopPlayCallBack then pops
 * the screen or starts the neighbour, as _bReturn and _bPlayNextOrPrev tell it. isMonitoring stays
 * true from the start until that stop has reported. Timers and tap handlers hold the screen
 * weakly, so they may outlive it.
 */
#include "monitor/MonitoringLandscapeController.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/BaseUtil.h"
#include "app/UIViewControllerHUD.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/Screen.h"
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
        // Matching the camera id alone is not enough, since the same camera may hang under several
        // nodes. The parent's id decides, and the camera's own node id stands in when the parent
        // carries none.
        const VyrTreeNodeData* parent = node->m_pParent;
        const std::string parentId =
            parent && parent->m_pJiedian ? parent->m_pJiedian->m_strId : node->m_pSxt->m_strNodeId;
        if (parentId == nodeId) return node;
    }
    // Depth first, with a node tested before its children, so the first match in tree order wins.
    for (VyrTreeNodeData* child : node->m_vecChildren)
        if (VyrTreeNodeData* found = FindCamera(child, cameraId, nodeId)) return found;
    return nullptr;
}

}  // namespace

MonitoringLandscapeController::MonitoringLandscapeController() { setHidesBottomBarWhenPushed(true); }

MonitoringLandscapeController::~MonitoringLandscapeController() {
    // The delayed tasks lock a weak pointer and would do nothing after this point; cancelling them
    // keeps them from waiting in the run loop for a screen that is gone.
    startToken_.cancel();
    menuToken_.cancel();
    // Gone before its play stopped (its stack was dropped): stop the play. The
    // SDK keeps the records until the stop has reported, and their selectors
    // find no screen to call.
    if (isMonitoring && _pPlayCallBack) {
        ensureStopRecord();
        SdkStopPlayVideo(_pStopCallBack);
    }
}

// Source of the weak pointers captured by the handlers below. Each handler locks its pointer
// before use, so a tap or timer that fires late finds nothing and returns.
std::shared_ptr<MonitoringLandscapeController> MonitoringLandscapeController::self() {
    return std::dynamic_pointer_cast<MonitoringLandscapeController>(sharedController());
}

// ---- the camera

void MonitoringLandscapeController::setDeviceNode(const VyrTreeNodeData* node) {
    // Cleared before the checks, so a null node or one without a camera leaves the screen with no
    // camera at all. startMonitoring and goBack both test for that state.
    camera_.reset();
    cameraId_.clear();
    nodeId_.clear();
    if (!node || !node->m_pSxt) return;
    // The camera's data and two ids are kept instead of the node pointer, so playing does not
    // depend on the tree node staying alive. deviceNode finds the node again when it is needed.
    camera_ = *node->m_pSxt;
    cameraId_ = node->m_pSxt->m_strCameraId;
    const VyrTreeNodeData* parent = node->m_pParent;
    // Must follow the same parent-first rule as FindCamera; if the two differ, the lookup no
    // longer finds the camera it was given.
    nodeId_ = parent && parent->m_pJiedian ? parent->m_pJiedian->m_strId : node->m_pSxt->m_strNodeId;
}

// Searches the SDK's current tree on every call. The result is null when no camera is set or the
// camera has left the tree, and the swipe methods then do nothing.
VyrTreeNodeData* MonitoringLandscapeController::deviceNode() const {
    if (!camera_) return nullptr;
    return FindCamera(SdkGetRootNode(), cameraId_, nodeId_);
}

// ---- building the view

void MonitoringLandscapeController::loadView() { setView(BuildMonitoringLandscapeInterface(*this)); }

void MonitoringLandscapeController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    kit::Application::shared().setStatusBarOrientation(kit::InterfaceOrientation::LandscapeRight);
    // The view is turned a quarter turn by hand, so its x axis runs along the screen's long side.
    // That is why the screen's height is used as the picture's available width further down.
    view()->setTransform(kit::AffineTransform::rotation(std::numbers::pi / 2));
    setTitle("实时监控");

    auto back = std::make_shared<kit::Button>(kit::Rect(0, 0, 30, 30));
    back->setImage(kit::Image::named("ico_back"), Normal);
    std::weak_ptr<MonitoringLandscapeController> weak = self();
    back->addTarget(
        [weak](kit::Control&) {
            if (auto s = weak.lock()) s->goBack();
        },
        TouchUpInside);
    navigationItem().setLeftBarButtonItem(std::make_shared<kit::BarButtonItem>(back));

    loadingView = std::make_shared<kit::CircularSpinner>(kit::Rect(269, 145, 30, 30));
    loadingView->setLineColor(kit::Color::white());
    loadingView->setLineWidth(1.5);
    if (topView) {
        topView->addSubview(loadingView);
        topView->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([weak](kit::GestureRecognizer& g) {
            if (auto s = weak.lock()) s->tapAction(&g);
        }));
    }

    // Black around the picture, as a player letterboxes: the white titles and buttons read on
    // it (the light "bg" artwork is the device tree's).
    auto bg = std::make_shared<kit::ImageView>(view()->bounds());
    bg->setBackgroundColor(kit::Color::black());
    // Index 0 puts it behind the views already loaded from the interface; added on top, it would
    // cover the picture and the controls.
    view()->insertSubview(bg, 0);

    if (mtableview) {
        mtableview->setDataSource(std::weak_ptr<kit::TableViewDataSource>(self()));
        mtableview->setDelegate(std::weak_ptr<kit::TableViewDelegate>(self()));
        mtableview->setBackgroundColor(kit::Color::clear());
        mtableview->setSeparatorColor(kit::Color::white(1, 0.4));
    }

    // Six entries made from the place name: "Gate" gives "Gate[0]" to "Gate[5]". showPlace
    // rebuilds them in the same form when the camera changes.
    datasArray.clear();
    for (int i = 0; i < 6; ++i) datasArray.push_back(placeString + "[" + std::to_string(i) + "]");
    setNameTitle(placeString);

    // Until this has run, the definition menu's label, buttons and bubble do not exist, so code
    // that touches them has to check for null.
    menuToken_ = kit::RunLoop::main().after(0.1, [weak] {
        if (auto s = weak.lock()) s->addBottomButton();
    });
    InitGesture();
}

void MonitoringLandscapeController::setNameTitle(const std::string& title) {
    if (!nameButton) return;
    nameButton->setTitle(title, Normal);
    // The measured width becomes the arrow's left inset, which moves it past the end of the text:
    // a title 72 wide gives an inset of 72. A width of 0, as for an empty title, is replaced by
    // 200.
    double width = BaseUtil::returnSizeFromString(title, kit::Font::system(18), 200).width;
    if (width == 0) width = 200;
    nameButton->setImageEdgeInsets(kit::EdgeInsets{0, width, 0, 0});
    nameButton->setTitleEdgeInsets(kit::EdgeInsets{0, -16, 0, 0});
}

void MonitoringLandscapeController::addBottomButton() {
    homeLabel = std::make_shared<kit::Label>(kit::Rect(0, 0, 45, 26));
    homeLabel->setText("高清");
    homeLabel->setTextColor(kit::Color::white());
    homeLabel->setFont(kit::Font::system(12));
    homeLabel->setTextAlignment(kit::TextAlignment::Center);
    homeLabel->layer().setCornerRadius(4);
    homeLabel->layer().setBorderColor(kit::Color::white());
    homeLabel->layer().setBorderWidth(1);
    homeLabel->setBackgroundColor(kit::Color::white(0, 0.3));

    // A screen 480 high gives 480 points of landscape width, where a menu at x 470 would run off
    // the edge. It goes to x 400 there and ends at 445.
    const bool small = kit::Screen::main().bounds().height() == 480;
    downMenuButton = std::make_shared<BubbleMenuButton>(
        small ? kit::Rect(400, 240, 45, 26) : kit::Rect(470, 270, 45, 26), BubbleMenuButton::Direction::Up);
    downMenuButton->setDelegate(std::weak_ptr<BubbleMenuButtonDelegate>(self()));
    downMenuButton->setHomeButtonView(homeLabel);
    downMenuButton->setButtonSpacing(5);

    std::weak_ptr<MonitoringLandscapeController> weak = self();
    std::vector<std::shared_ptr<kit::Button>> entries;
    // The order matters: the first entry becomes HDButton and the second SDButton, and the one
    // selected at the start must agree with the text already set on homeLabel.
    for (const char* title : {"高清", "标清"}) {
        auto b = std::make_shared<kit::Button>(kit::Rect(0, 0, 45, 26));
        b->setTitle(title, Normal);
        b->setTitleColor(kit::Color::white(), Normal);
        b->titleLabel()->setFont(kit::Font::system(12));
        b->setTitleColor(kit::Color::rgb255(255, 59, 0), Highlighted);
        b->setTitleColor(kit::Color::rgb255(255, 59, 0), Selected);
        b->layer().setCornerRadius(3);
        b->setBackgroundColor(kit::Color::white(0, 0.4));
        b->addTarget(
            [weak](kit::Control& sender) {
                if (auto s = weak.lock()) s->changeMonitorStyle(sender);
            },
            TouchUpInside);
        entries.push_back(b);
    }
    HDButton = entries[0];
    SDButton = entries[1];
    HDButton->setSelected(true);
    downMenuButton->addButtons(entries);
    downMenuButton->setHidden(true);
    if (monitorView) monitorView->addSubview(downMenuButton);
}

// Updates the face label and the selection and makes no SDK call, so the running play is
// untouched. Comparing addresses with both buttons leaves at most one of them selected.
void MonitoringLandscapeController::changeMonitorStyle(kit::Control& sender) {
    auto* chosen = dynamic_cast<kit::Button*>(&sender);
    if (!chosen || !homeLabel || !HDButton || !SDButton) return;
    homeLabel->setText(chosen->titleForState(Normal).value_or(""));
    HDButton->setSelected(chosen == HDButton.get());
    SDButton->setSelected(chosen == SDButton.get());
}

// ---- the place list

void MonitoringLandscapeController::changeMonitoringSites(kit::Control&) {
    if (!nameButton) return;
    // The button's selected state doubles as the list's open flag. It is flipped before the reload
    // because numberOfRows reads it: closed gives 0 rows, open gives the full list.
    nameButton->setSelected(!nameButton->isSelected());
    nameButton->setImage(kit::Image::named(nameButton->isSelected() ? "ico_arrow_up" : "ico_arrow_down"), Normal);
    if (mtableview) {
        mtableview->setHidden(!nameButton->isSelected());
        mtableview->reloadSections({0}, kit::TableViewRowAnimation::None);
    }
}

int MonitoringLandscapeController::numberOfRows(kit::TableView&, int) {
    if (!nameButton || !nameButton->isSelected()) return 0;
    // Two places share a row, rounded up: 6 entries need 3 rows and 7 would need 4.
    return int((datasArray.size() + 1) / 2);
}

std::shared_ptr<kit::TableViewCell> MonitoringLandscapeController::cellForRow(kit::TableView& table,
                                                                             kit::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("listcell");
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "listcell");
    // Reused cells still hold their old panel, so it is removed first. The loop walks a copy of
    // the list because removeFromSuperview changes the original while it runs.
    for (auto v : std::vector<std::shared_ptr<kit::View>>(cell->contentView()->subviews())) v->removeFromSuperview();
    cell->setBackgroundColor(kit::Color::rgb255(250, 250, 250, 0.4));
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);

    auto panel = std::make_shared<kit::View>(kit::Rect(15, 0, 290, 40));
    panel->setBackgroundColor(kit::Color::rgb255(90, 90, 90));
    std::weak_ptr<MonitoringLandscapeController> weak = self();
    for (int i = 0; i < 2; ++i) {
        // Rows fill from left to right: row 2 holds entries 4 and 5. With an odd count the last
        // index falls past the end, and the bounds check below gives that half an empty title.
        const size_t index = size_t(2 * indexPath.row + i);
        auto b = std::make_shared<kit::Button>(kit::Rect(145 * i, 0, 145, 40));
        b->setTag(int(index));
        b->setTitle(index < datasArray.size() ? datasArray[index] : "", Normal);
        b->setTitleColor(kit::Color::white(), Normal);
        b->setTitleColor(kit::Color::rgb255(255, 59, 0), Highlighted);
        b->setTitleColor(kit::Color::rgb255(255, 59, 0), Selected);
        b->titleLabel()->setFont(kit::Font::system(14));
        b->addTarget(
            [weak](kit::Control& sender) {
                if (auto s = weak.lock()) s->chooseMoniterSites(sender);
            },
            TouchUpInside);
        panel->addSubview(b);
    }
    auto line = std::make_shared<kit::View>(kit::Rect(145, 10, 1, 20));
    line->setBackgroundColor(kit::Color::white(1, 0.4));
    panel->addSubview(line);
    cell->contentView()->addSubview(panel);
    return cell;
}

void MonitoringLandscapeController::chooseMoniterSites(kit::Control& sender) {
    auto* chosen = dynamic_cast<kit::Button*>(&sender);
    if (!chosen || !nameButton) return;
    // Changes the name shown on the button only; placeString, the camera and the play stay as they
    // were.
    setNameTitle(chosen->titleForState(Normal).value_or(""));
    // Deselected before the reload, so that numberOfRows answers 0 and the list is empty when it
    // is hidden.
    nameButton->setSelected(false);
    nameButton->setImage(kit::Image::named("ico_arrow_down"), Normal);
    if (mtableview) {
        mtableview->reloadData();
        mtableview->setHidden(true);
    }
}

// ---- appearing and leaving

void MonitoringLandscapeController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
    kit::Application::shared().setStatusBarHidden(true, kit::StatusBarAnimation::Slide);
    // isMonitoring can still be true here because viewWillDisappear does not stop the play. In
    // that case the callback is attached again instead of starting a second play.
    if (isMonitoring) {
        // Back on screen during a play: take its pictures again.
        if (monitorView) monitorView->setImage(nullptr);
        ensurePlayRecord();
        SdkSetPlayCallback(_pPlayCallBack);
    } else {
        // Drops a start still pending from an earlier appearance, so that only the latest one is
        // left waiting.
        startToken_.cancel();
        std::weak_ptr<MonitoringLandscapeController> weak = self();
        startToken_ = kit::RunLoop::main().after(kStartDelay, [weak] {
            if (auto s = weak.lock()) s->startMonitoring();
        });
    }
    // A null gesture skips the test for taps on the bars, so this call goes straight to toggling
    // them.
    tapAction(nullptr);
}

// Restores the status and navigation bars that viewWillAppear hid. The play itself goes on;
// stopping it belongs to goBack and the destructor.
void MonitoringLandscapeController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    kit::Application::shared().setStatusBarHidden(false, kit::StatusBarAnimation::Slide);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, true);
}

// ---- play

void MonitoringLandscapeController::ensurePlayRecord() {
    // One record serves the whole life of the screen, and both starting a play and reattaching to
    // a running one hand the SDK this same object.
    if (_pPlayCallBack) return;
    auto show = kit::weakCallback(*this, &MonitoringLandscapeController::showCallBackMsg);
    _pPlayCallBack = std::make_shared<CVyrCallBackManager>(
        this,
        CVyrCallBackManager::ParamSelector([show](std::shared_ptr<NSImageParam> param, int code) {
            // An SDK thread: only hand the report to the main thread, never wait.
            if (code >= 0 && code != 1) return;
            // Only negative codes and 1 get this far, the two cases showCallBackMsg handles. The
            // captured shared pointer keeps the parameters alive until the main thread runs the
            // task.
            kit::RunLoop::main().post([show, param, code] { show(param, code); });
        }),
        CVyrCallBackManager::PictureSelector(
            kit::weakCallback(*this, &MonitoringLandscapeController::showImageOnMainThread)));
}

// The report that comes through this record is what clears isMonitoring, so a stop sent without it
// would leave the screen believing it still plays.
void MonitoringLandscapeController::ensureStopRecord() {
    if (_pStopCallBack) return;
    // Made in the destructor too, where it can no longer reach this screen.
    _pStopCallBack = std::make_shared<CVyrCallBackManager>(
        this, CVyrCallBackManager::StopSelector(
                  kit::weakCallback(*this, &MonitoringLandscapeController::stopPlayCallBack)));
}

void MonitoringLandscapeController::startMonitoring() {
    // Reached from the delayed start and from stopPlayCallBack; the flag keeps a second call from
    // opening another play over the first.
    if (isMonitoring) return;
    // Without a camera there is nothing to play.
    if (!camera_) return;
    // Set when the play is requested, not when the first picture arrives, so that going back while
    // it is still connecting also stops it through the SDK.
    isMonitoring = true;
    ensurePlayRecord();
    // Pictures come in the display's own pixels, so the decoder's conversion is the only one.
    SdkSetPictureFormat(VyrPictureFormat::BGRX32);
    SdkStartMonitoring(*camera_, false, _pPlayCallBack);
    if (loadingView) loadingView->startAnimating();
}

void MonitoringLandscapeController::changePlayCallBack() {
    // Makes the next picture compute its rectangle again, even if its size is unchanged.
    _bReSetVideoSize = false;
    isMonitoring = true;
    ensurePlayRecord();
    SdkSetPlayCallback(_pPlayCallBack);
}

void MonitoringLandscapeController::showCallBackMsg(std::shared_ptr<NSImageParam> param, int code) {
    if (code < 0) processPlayBackError(code);
    else if (code == 1) processGetParamCallback(std::move(param));
}

// isMonitoring is left true after a failure, so goBack still takes the route through the SDK stop
// and the screen is popped when that reports.
void MonitoringLandscapeController::processPlayBackError(int code) {
    // The spinner keeps turning; the user leaves with back.
    std::printf("live view: play failed with %d\n", code);
}

void MonitoringLandscapeController::processGetParamCallback(std::shared_ptr<NSImageParam>) {}

// Fits a w x h picture into an area H wide and W high, keeping its proportions. In 480 x 320, a
// 640 x 480 picture gives g = 426 and bars of 27 at the sides. A 1280 x 720 one gives g = 568, too
// wide, so t = 270 with bars of 25 above and below.
MonitoringRect MonitoringLandscapeController::videoRect(int w, int h, int H, int W) {
    if (w != 0 && h != 0) {
        const int g = W * w / h;
        // Allows one point over the full width. The integer halving turns that -1 into an offset
        // of 0, so the picture still starts at the edge.
        if (g <= H + 1) return {double((H - g) / 2), 0, double(g), double(W)};
        const int t = H * h / w;
        return {0, double((W - t) / 2), double(H), double(t)};
    }
    // With no size known yet the whole area is used, which also keeps the divisions above away
    // from zero.
    return {0, 0, double(H), double(W)};
}

void MonitoringLandscapeController::showImageOnMainThread(const VyrPicture& picture) {
    if (!monitorView) return;
    const FrameHeader header = SdkGetFrameInfo();
    const int w = header.Width(), h = header.Height();
    // Fitted once; again only when the picture's size changes (a neighbour
    // camera of another size), so that no picture is shown distorted.
    const bool resized = w != 0 && h != 0 && (w != rectWidth_ || h != rectHeight_);
    // A first picture with size 0 x 0 is given the whole screen and sets the flag; when a real
    // size such as 640 x 480 follows, it differs from the stored 0 and is fitted again. A later
    // zero size keeps the last good rectangle.
    if (!_bReSetVideoSize || resized) {
        const kit::Rect screen = kit::Screen::main().bounds();
        _rectReSetVideo = videoRect(w, h, int(screen.height()), int(screen.width()));
        rectWidth_ = w;
        rectHeight_ = h;
        _bReSetVideoSize = true;
    }
    const kit::Rect want(_rectReSetVideo.x, _rectReSetVideo.y, _rectReSetVideo.width, _rectReSetVideo.height);
    // Compares with the view's actual frame, so a frame altered elsewhere, as tapAction does on
    // 480-point screens, is put back by the next picture, while steady play causes no layout work.
    if (monitorView->frame() != want) monitorView->setFrame(want);
    if (loadingView) loadingView->stopAnimating();
    if (!picture.IsEmpty()) {
        // The layout follows the format the picture itself reports, not the one startMonitoring
        // asked for; anything other than BGRX32 is read as RGB.
        const auto layout =
            picture.m_eFormat == VyrPictureFormat::BGRX32 ? kit::PixelLayout::BGRX : kit::PixelLayout::RGB;
        monitorView->setImage(kit::Image::wrap(picture.m_pBytes, picture.m_nWidth, picture.m_nHeight,
                                               size_t(picture.m_nStride), layout));
    }
    showRate();
}

void MonitoringLandscapeController::showRate() {
    if (!sizeButton) return;
    // Every picture asks; only a new figure is drawn again.
    const std::string figure = std::to_string(SdkGetFrameInfo().DataFigure()) + "KB";
    if (sizeButton->titleForState(Normal) != figure) sizeButton->setTitle(figure, Normal);
}

void MonitoringLandscapeController::goBack() {
    // Leaving takes two steps while playing: the stop is requested here, and the pop waits for
    // stopPlayCallBack.
    if (isMonitoring) {
        stopPlayVideo(true);
        return;
    }
    // A screen with no camera never plays, so it would never leave otherwise.
    if (!camera_) {
        if (auto nav = navigationController()) nav->popViewController(true);
    }
}

void MonitoringLandscapeController::backAciton(kit::Control&) { goBack(); }

void MonitoringLandscapeController::stopPlayVideo(bool leave) {
    if (!isMonitoring) return;
    // Kept for stopPlayCallBack, which runs once the stop has reported and has no other way to
    // know whether to leave. isMonitoring remains true in between.
    _bReturn = leave;
    if (loadingView) loadingView->stopAnimating();
    ensureStopRecord();
    SdkStopPlayVideo(_pStopCallBack);
}

void MonitoringLandscapeController::stopPlayCallBack() {
    if (monitorView) monitorView->setImage(nullptr);
    if (loadingView) loadingView->stopAnimating();
    // Must be cleared before the restart below, because startMonitoring returns at once while it
    // is true.
    isMonitoring = false;
    // Leaving comes first: the return skips the restart, even if a switch to a neighbour was also
    // pending.
    if (_bReturn) {
        kit::Application::shared().setStatusBarOrientation(kit::InterfaceOrientation::Portrait);
        if (auto nav = navigationController()) nav->popViewController(true);
        return;
    }
    if (monitorView) monitorView->setImage(kit::Image::named("test"));
    if (_bPlayNextOrPrev) {
        // Used up before the restart, so that a later ordinary stop does not start the camera
        // again.
        _bPlayNextOrPrev = false;
        startMonitoring();
    }
}

// ---- swipes

void MonitoringLandscapeController::InitGesture() {
    if (!monitorView) return;
    std::weak_ptr<MonitoringLandscapeController> weak = self();
    // One recognizer per direction, both calling SwipeCaptured, which reads the direction back
    // from the recognizer it is given.
    for (unsigned direction : {kit::SwipeDirection::Right, kit::SwipeDirection::Left}) {
        auto swipe = std::make_shared<kit::SwipeGestureRecognizer>([weak](kit::GestureRecognizer& g) {
            // The cast holds because this handler is attached to nothing but a
            // SwipeGestureRecognizer.
            if (auto s = weak.lock()) s->SwipeCaptured(static_cast<kit::SwipeGestureRecognizer&>(g));
        });
        swipe->setDirection(direction);
        monitorView->addGestureRecognizer(swipe);
    }
}

void MonitoringLandscapeController::SwipeCaptured(kit::SwipeGestureRecognizer& recognizer) {
    std::printf("SwipeCaptured direction=%d\n", int(recognizer.direction()));
    if (recognizer.direction() == kit::SwipeDirection::Left) playPrev();
    else if (recognizer.direction() == kit::SwipeDirection::Right) playNext();
}

void MonitoringLandscapeController::playNext() {
    // Leaving already: a swipe must not turn the leave into a restart.
    if (_bReturn && isMonitoring) return;
    VyrTreeNodeData* node = deviceNode();
    if (!node) return;
    playNeighbour(SdkPlayNext(node, true));
}

void MonitoringLandscapeController::playPrev() {
    // Same guard as in playNext: both flags together mean a leave was requested and its stop has
    // not reported. Going on would have stopPlayVideo(false) overwrite _bReturn.
    if (_bReturn && isMonitoring) return;
    VyrTreeNodeData* node = deviceNode();
    if (!node) return;
    playNeighbour(SdkPlayPrev(node, true));
}

void MonitoringLandscapeController::playNeighbour(VyrTreeNodeData* node) {
    // Without a neighbour the current camera simply keeps playing.
    if (!node || !node->m_pSxt) return;
    // The new camera has to be stored before the stop is requested, since the startMonitoring call
    // that follows the stop report plays whatever camera_ holds then.
    setDeviceNode(node);
    // Named as its row in the device tree names it.
    const VyrNetTreeSXT& camera = *node->m_pSxt;
    std::string place = camera.m_strCameraName;
    if (!camera.m_bExpiredFlag) place += "(已到期)";
    if (camera.m_nActive != 1) place += "（离线）";
    showPlace(place);
    // Set ahead of the stop request, so the flag is already in place whenever the report arrives.
    _bPlayNextOrPrev = true;
    stopPlayVideo(false);
}

void MonitoringLandscapeController::showPlace(const std::string& place) {
    placeString = place;
    // Rebuilt before reloadData, because cellForRow takes its titles from this list.
    datasArray.clear();
    for (int i = 0; i < 6; ++i) datasArray.push_back(placeString + "[" + std::to_string(i) + "]");
    setNameTitle(placeString);
    if (mtableview) mtableview->reloadData();
}

// ---- bars

void MonitoringLandscapeController::tapAction(kit::GestureRecognizer* gesture) {
    // While the top bar is showing, a tap on either bar is left alone, so that using the controls
    // there does not hide them. With the top bar hidden, a tap anywhere goes on to the toggle.
    if (gesture && topLabel && !topLabel->isHidden()) {
        const kit::Point p = gesture->locationInView(view().get());
        if (topLabel->frame().contains(p) || (bottomLabel && bottomLabel->frame().contains(p))) return;
    }
    if (kit::Screen::main().bounds().height() == 480) {
        if (topTitleLabel) topTitleLabel->setFrame(kit::Rect(0, 7, 480, 25));
        // Only ever narrows the picture: a frame already within 480 is kept as it was fitted.
        if (monitorView && monitorView->frame().width() > 480) monitorView->setFrame(kit::Rect(0, 0, 480, 320));
    }
    if (!topLabel) return;
    // The top bar's own hidden state is the toggle's only memory; the other views follow it.
    if (topLabel->isHidden()) {
        for (kit::View* v : {static_cast<kit::View*>(topLabel.get()), static_cast<kit::View*>(backButton.get()),
                             static_cast<kit::View*>(topTitleLabel.get())})
            if (v) v->setHidden(false);
        return;
    }
    // Each view is cast to the common base so that one list can hold them all. Null entries are
    // skipped, which covers the definition menu before its timer has created it.
    for (kit::View* v : {static_cast<kit::View*>(topLabel.get()), static_cast<kit::View*>(backButton.get()),
                         static_cast<kit::View*>(topTitleLabel.get()), static_cast<kit::View*>(bottomLabel.get()),
                         static_cast<kit::View*>(screenButton.get()), static_cast<kit::View*>(recordButton.get()),
                         static_cast<kit::View*>(voiceButton.get()), static_cast<kit::View*>(intercomButton.get()),
                         static_cast<kit::View*>(aegistButton.get()), static_cast<kit::View*>(downMenuButton.get())})
        if (v) v->setHidden(true);
}

void MonitoringLandscapeController::aegisAction(kit::Control& sender) {
    // Flipped first, because the hint text is chosen from the new state.
    sender.setSelected(!sender.isSelected());
    UIViewControllerHUD::showHint(*this, sender.isSelected() ? "已布防" : "取消布防");
}

void MonitoringLandscapeController::voiceAction(kit::Control& sender) {
    sender.setSelected(!sender.isSelected());
    UIViewControllerHUD::showHint(*this, sender.isSelected() ? "声音关闭" : "声音打开");
}

void MonitoringLandscapeController::screenshotAction(kit::Control&) {
    UIViewControllerHUD::showHint(*this, "抓图成功,已保存至本地图片");
}

void MonitoringLandscapeController::makeFirstResponder(kit::Control& sender) { sender.becomeFirstResponder(); }

void MonitoringLandscapeController::recordingAction(kit::Control& sender) { makeFirstResponder(sender); }
void MonitoringLandscapeController::intercomAction(kit::Control& sender) { makeFirstResponder(sender); }
void MonitoringLandscapeController::monitorSetting(kit::Control& sender) { makeFirstResponder(sender); }
