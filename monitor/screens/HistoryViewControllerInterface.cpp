// The history screen's interface: the place name over the picture area (with
// the data figure at its top right), a time line with its marker, the chosen
// times, the button that opens the time choice, and a row of commands.
#include "monitor/screens/HistoryViewController.h"
#include "monitor/screens/MonitorButton.h"
#include "platform/kit/runtime/WeakCallback.h"

namespace {

using kit::ControlEvent::TouchUpInside;
using kit::ControlState::Normal;

std::shared_ptr<kit::Label> TimeLabel(const kit::Rect& frame, const std::string& text) {
    auto label = std::make_shared<kit::Label>(frame);
    label->setText(text);
    label->setFont(kit::Font::system(15));
    label->setTextColor(kit::Color::rgb255(45, 45, 45));
    return label;
}

}  // namespace

// Fills the owner's outlets and returns the root view, leaving it to the caller to install it.
// homeLabel, HDButton and SDButton are not set here; they stay null until viewDidLoad makes the
// definition menu.
std::shared_ptr<kit::View> BuildHistoryInterface(HistoryViewController& owner) {
    auto root = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 504));
    auto bg = std::make_shared<kit::ImageView>(kit::Image::named("bg"));
    bg->setFrame(root->bounds());
    root->addSubview(bg);

    auto nameBar = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 40));
    nameBar->setBackgroundColor(kit::Color::rgb255(90, 90, 90));
    root->addSubview(nameBar);
    // The title is empty for now; viewDidLoad sets it through LayoutNameButton.
    owner.nameButton = CommandButton(kit::Rect(15, 5, 260, 30), "");
    // Has to stay at 18 points, the size LayoutNameButton measures with; CommandButton's 14 would
    // leave the arrow away from the end of the text.
    owner.nameButton->titleLabel()->setFont(kit::Font::system(18));
    owner.nameButton->setImage(kit::Image::named("ico_arrow_down"), Normal);
    // The arrow's inset is counted from the left, so the content has to start there as well.
    owner.nameButton->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
    nameBar->addSubview(owner.nameButton);

    owner.monitorView = std::make_shared<kit::ImageView>(kit::Rect(0, 40, 320, 240));
    owner.monitorView->setBackgroundColor(kit::Color::black());
    // The definition menu is added to this view later and needs its touches.
    owner.monitorView->setUserInteractionEnabled(true);
    root->addSubview(owner.monitorView);
    owner.sizeButton = CommandButton(kit::Rect(240, 5, 75, 25), "0KB");
    // A button used purely as a display: it takes no touches.
    owner.sizeButton->setUserInteractionEnabled(false);
    owner.monitorView->addSubview(owner.sizeButton);

    // The time line under the picture, its marker at the start.
    auto line = std::make_shared<kit::View>(kit::Rect(15, 295, 290, 2));
    line->setBackgroundColor(kit::Color::rgb255(160, 160, 160));
    root->addSubview(line);
    // Centred on the line: 290 + 6 and 295 + 1 both give 296. The corner radius of 6, half the
    // side, makes the square a circle.
    owner.pointView = std::make_shared<kit::View>(kit::Rect(15, 290, 12, 12));
    owner.pointView->setBackgroundColor(kit::Color::rgb255(255, 59, 0));
    owner.pointView->layer().setCornerRadius(6);
    root->addSubview(owner.pointView);

    // Only the caption for now; the whole text is replaced once dates are chosen.
    owner.startTimeLabel = TimeLabel(kit::Rect(15, 312, 290, 22), "开始时间:");
    root->addSubview(owner.startTimeLabel);
    owner.endTimeLabel = TimeLabel(kit::Rect(15, 338, 290, 22), "结束时间:");
    root->addSubview(owner.endTimeLabel);

    owner.chooseDateButton = std::make_shared<kit::Button>(kit::Rect(15, 372, 290, 40));
    owner.chooseDateButton->setBackgroundImage(kit::Image::named("btn_orange_normal"), Normal);
    owner.chooseDateButton->setBackgroundImage(kit::Image::named("btn_orange_pressed"), kit::ControlState::Highlighted);
    owner.chooseDateButton->setTitle("选择时间", Normal);
    owner.chooseDateButton->setTitleColor(kit::Color::white(), Normal);
    owner.chooseDateButton->setTitleColor(kit::Color::lightGray(), kit::ControlState::Highlighted);
    // The owner holds this button, so a callback holding the owner strongly would keep both alive
    // for good. The other commands are bound weakly for the same reason.
    owner.chooseDateButton->addTarget(kit::weakCallback(owner, &HistoryViewController::chooseDate), TouchUpInside);
    root->addSubview(owner.chooseDateButton);

    // Ends at the bottom edge, 460 + 44 = 504. Its three buttons of 80 points have gaps of 20
    // around them: 20, 120 and 220, ending at 300 of 320.
    auto commands = std::make_shared<kit::View>(kit::Rect(0, 460, 320, 44));
    commands->setBackgroundColor(kit::Color::rgb255(61, 61, 61));
    root->addSubview(commands);
    owner.voiceButton = CommandButton(kit::Rect(20, 5, 80, 34), "声音");
    owner.voiceButton->addTarget(kit::weakCallback(owner, &HistoryViewController::voiceAction), TouchUpInside);
    owner.screenshotButton = CommandButton(kit::Rect(120, 5, 80, 34), "抓图");
    owner.screenshotButton->addTarget(kit::weakCallback(owner, &HistoryViewController::screenshotAction),
                                      TouchUpInside);
    // Made as a MonitorButton because the owner's outlet has that type.
    owner.recordButton = CommandButton<MonitorButton>(kit::Rect(220, 5, 80, 34), MonitorButton::kRecordTitle);
    owner.recordButton->addTarget(kit::weakCallback(owner, &HistoryViewController::recordingAction), TouchUpInside);
    // The cast gives all three elements one type, which the braced list needs for its type to be
    // deduced.
    for (auto b : {owner.voiceButton, owner.screenshotButton, std::static_pointer_cast<kit::Button>(owner.recordButton)})
        commands->addSubview(b);
    return root;
}
