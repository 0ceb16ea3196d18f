#pragma once
// Browsing a camera's recorded video: the camera's place text, the picture
// area with its definition menu, and the start and end times chosen on
// ChooseDateViewController. No media is requested: the times are only shown.

#include <memory>
#include <string>

#include "app/base/BaseViewController.h"
#include "monitor/screens/ChooseDateViewController.h"
#include "monitor/screens/DefinitionMenu.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"

class MonitorButton;

class HistoryViewController : public BaseViewController, public ChooseDateViewControllerDelegate {
public:
    HistoryViewController();

    std::string placeString;

    // ---- outlets (the interface file's views; the menu is made in code)
    std::shared_ptr<kit::Label> startTimeLabel;
    std::shared_ptr<kit::Label> endTimeLabel;
    std::shared_ptr<kit::Button> nameButton;
    std::shared_ptr<kit::ImageView> monitorView;
    std::shared_ptr<kit::Label> homeLabel;
    std::shared_ptr<kit::Button> HDButton;
    std::shared_ptr<kit::Button> SDButton;
    std::shared_ptr<kit::Button> sizeButton;
    std::shared_ptr<kit::View> pointView;
    std::shared_ptr<kit::Button> chooseDateButton;
    std::shared_ptr<MonitorButton> recordButton;
    std::shared_ptr<kit::Button> voiceButton;
    std::shared_ptr<kit::Button> screenshotButton;

    void loadView() override;
    void viewDidLoad() override;

    void changeMonitorStyle(kit::Control& sender);
    void chooseDate(kit::Control& sender);
    void recordingAction(kit::Control& sender);
    void voiceAction(kit::Control& sender);
    void screenshotAction(kit::Control& sender);
    void chooseDateViewControllerDidSelectedStartDate(kit::Date startDate, kit::Date endDate) override;

    // "yyyy - MM - dd  HH : mm" in the default time zone.
    static std::string timeText(kit::Date date);

private:
    DefinitionMenu definition_;
};

std::shared_ptr<kit::View> BuildHistoryInterface(HistoryViewController& owner);
