// The live view's interface: a landscape screen as wide as the phone is high.
// The picture fills it behind everything; the top bar (back, title, data
// figure) and the bottom bar (guard, sound, snapshot, recording, talk-back)
// lie over it, with the place name and its list under the top bar and the
// floating PTZ button on the right.
#include "monitor/screens/MonitoringLandscapeController.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/Screen.h"

namespace {

using kit::ControlEvent::TouchUpInside;
using kit::ControlState::Normal;

std::shared_ptr<kit::Label> BarLabel(const kit::Rect& frame) {
    auto label = std::make_shared<kit::Label>(frame);
    label->setBackgroundColor(kit::Color::white(0, 0.5));
    return label;
}

}  // namespace

std::shared_ptr<kit::View> BuildMonitoringLandscapeInterface(MonitoringLandscapeController& owner) {
    const kit::Rect screen = kit::Screen::main().bounds();
    const double H = screen.height(), W = screen.width();

    auto root = std::make_shared<kit::View>(kit::Rect(0, 0, H, W));
    root->setBackgroundColor(kit::Color::black());

    auto top = std::make_shared<kit::View>(kit::Rect(0, 0, H, W));
    top->setBackgroundColor(kit::Color::clear());
    root->addSubview(top);
    owner.topView = top;

    auto picture = std::make_shared<kit::ImageView>(kit::Rect(0, 0, H, W));
    picture->setBackgroundColor(kit::Color::black());
    picture->setUserInteractionEnabled(true);
    top->addSubview(picture);
    owner.monitorView = picture;

    // Top bar; it starts hidden and the first appearance shows it.
    owner.topLabel = BarLabel(kit::Rect(0, 0, H, 40));
    owner.topLabel->setHidden(true);
    top->addSubview(owner.topLabel);
    owner.topTitleLabel = std::make_shared<kit::Label>(kit::Rect(0, 7, H, 25));
    owner.topTitleLabel->setText("实时监控");
    owner.topTitleLabel->setTextColor(kit::Color::white());
    owner.topTitleLabel->setFont(kit::Font::system(18));
    owner.topTitleLabel->setTextAlignment(kit::TextAlignment::Center);
    owner.topTitleLabel->setHidden(true);
    top->addSubview(owner.topTitleLabel);
    owner.backButton = std::make_shared<kit::Button>(kit::Rect(5, 5, 30, 30));
    owner.backButton->setImage(kit::Image::named("ico_back"), Normal);
    owner.backButton->addTarget(kit::weakCallback(owner, &MonitoringLandscapeController::backAciton), TouchUpInside);
    owner.backButton->setHidden(true);
    top->addSubview(owner.backButton);
    owner.sizeButton = CommandButton(kit::Rect(H - 90, 5, 80, 30), "0KB");
    owner.sizeButton->setUserInteractionEnabled(false);
    top->addSubview(owner.sizeButton);

    // The place name and its drop-down list.
    owner.nameButton = CommandButton(kit::Rect(10, 45, 220, 30), "");
    owner.nameButton->titleLabel()->setFont(kit::Font::system(18));
    owner.nameButton->setImage(kit::Image::named("ico_arrow_down"), Normal);
    // From the left edge: the screen's insets put the arrow just after the title.
    owner.nameButton->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
    owner.nameButton->addTarget(kit::weakCallback(owner, &MonitoringLandscapeController::changeMonitoringSites),
                                TouchUpInside);
    top->addSubview(owner.nameButton);
    // Shown only while open, so that it takes no touches from the picture.
    owner.mtableview = std::make_shared<kit::TableView>(kit::Rect(0, 78, 320, 160));
    owner.mtableview->setHidden(true);
    top->addSubview(owner.mtableview);

    // Bottom bar.
    owner.bottomLabel = BarLabel(kit::Rect(0, W - 44, H, 44));
    top->addSubview(owner.bottomLabel);
    const double step = (H - 40) / 5;
    auto slot = [&](int i) { return kit::Rect(20 + step * i + (step - 60) / 2, W - 39, 60, 34); };
    owner.buildCommandButtons(*top, slot);

    owner.ptzButton = std::make_shared<MonitorButton>(kit::Rect(H - 50, W / 2 - 20, 40, 40));
    owner.ptzButton->setImage(kit::Image::named("btn_float_fault"), Normal);
    owner.ptzButton->addTarget(kit::weakCallback(owner, &MonitoringLandscapeController::monitorSetting),
                               TouchUpInside);
    top->addSubview(owner.ptzButton);
    return root;
}
