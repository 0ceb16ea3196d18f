/*
 * Runs the history screen: loadView takes its views from BuildHistoryInterface, and viewDidLoad
 * adds the place name and the definition menu. chooseDate pushes the date screen with this
 * controller as delegate, and the chosen dates come back as text for the two time labels.
 * Recording and snapshots answer with a hint only.
 */
#include "monitor/screens/HistoryViewController.h"

#include "app/base/UIViewControllerHUD.h"
#include "monitor/screens/MonitorButton.h"
#include "monitor/screens/MonitoringPlayController.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/text/DateFormatter.h"
#include "platform/kit/ui/NavigationController.h"

HistoryViewController::HistoryViewController() { setHidesBottomBarWhenPushed(true); }

std::string HistoryViewController::timeText(kit::Date date) {
    return kit::DateFormatter("yyyy - MM - dd  HH : mm").stringFromDate(date);
}

void HistoryViewController::loadView() { setView(BuildHistoryInterface(*this)); }

void HistoryViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("历史浏览");
    // placeString is read here and not again, so it has to be set before the view loads.
    if (nameButton) LayoutNameButton(*nameButton, placeString);
    // The frame is in the picture area's coordinates. The entries open at y 139 and 108, still
    // inside that area, which is 240 high.
    definition_ = DefinitionMenu::make(kit::Rect(260, 170, 45, 26),
                                       kit::weakCallback(*this, &HistoryViewController::changeMonitorStyle));
    // These outlets share the menu's own controls, so choose changes what they show too.
    homeLabel = definition_.homeLabel;
    HDButton = definition_.HDButton;
    SDButton = definition_.SDButton;
    if (monitorView) monitorView->addSubview(definition_.menu);
}

void HistoryViewController::changeMonitorStyle(kit::Control& sender) { definition_.choose(sender); }

void HistoryViewController::chooseDate(kit::Control&) {
    auto choose = std::make_shared<ChooseDateViewController>();
    // The date screen holds this controller strongly; no pointer back to it is kept here, so the
    // two form no cycle.
    choose->delegate = std::dynamic_pointer_cast<ChooseDateViewControllerDelegate>(sharedController());
    if (auto nav = navigationController()) nav->pushViewController(choose, true);
}

void HistoryViewController::chooseDateViewControllerDidSelectedStartDate(kit::Date startDate, kit::Date endDate) {
    if (startTimeLabel) startTimeLabel->setText("开始时间: " + timeText(startDate));
    if (endTimeLabel) endTimeLabel->setText("结束时间: " + timeText(endDate));
}

// Nothing can be recorded: say so, as the live view does.
void HistoryViewController::recordingAction(kit::Control&) {
    UIViewControllerHUD::showHint(*this, MonitoringPlayController::kRecordingUnavailable);
}

// Only the button's selected state flips.
void HistoryViewController::voiceAction(kit::Control& sender) { sender.setSelected(!sender.isSelected()); }

void HistoryViewController::screenshotAction(kit::Control&) {
    // The history plays no recording, so there is no picture to keep.
    UIViewControllerHUD::showHint(*this, MonitoringPlayController::kNothingToSnap);
}
