// The portrait live view's interface: a list filling the screen whose header
// holds the picture (with the data figure over its top right corner), a row of
// command buttons and the place name; the place list drops down under the
// name as the list's rows.
#include "monitor/screens/MonitoringTableViewController.h"
#include "platform/kit/runtime/WeakCallback.h"

namespace {

using kit::ControlEvent::TouchUpInside;
using kit::ControlState::Normal;

}  // namespace

std::shared_ptr<kit::View> BuildMonitoringTableInterface(MonitoringTableViewController& owner) {
    auto root = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 504));
    root->setBackgroundColor(kit::Color::rgb255(231, 231, 231));

    owner.mtableview = std::make_shared<kit::TableView>(root->bounds(), kit::TableViewStyle::Plain);
    owner.mtableview->setTableFooterView(std::make_shared<kit::View>());
    root->addSubview(owner.mtableview);

    auto header = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 324));
    header->setBackgroundColor(kit::Color::clear());

    owner.topView = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 240));
    owner.topView->setBackgroundColor(kit::Color::black());
    header->addSubview(owner.topView);
    owner.monitorView = std::make_shared<kit::ImageView>(kit::Rect(0, 0, 320, 240));
    owner.monitorView->setBackgroundColor(kit::Color::black());
    owner.monitorView->setUserInteractionEnabled(true);
    owner.topView->addSubview(owner.monitorView);
    owner.sizeButton = CommandButton(kit::Rect(240, 5, 75, 25), "0KB");
    owner.sizeButton->setUserInteractionEnabled(false);
    owner.topView->addSubview(owner.sizeButton);

    // The command row under the picture.
    auto commands = std::make_shared<kit::View>(kit::Rect(0, 240, 320, 44));
    commands->setBackgroundColor(kit::Color::rgb255(61, 61, 61));
    header->addSubview(commands);
    auto slot = [](int i) { return kit::Rect(i * 64 + 2, 5, 60, 34); };
    owner.buildCommandButtons(*commands, slot);

    // The place name; its list drops down under it.
    auto nameBar = std::make_shared<kit::View>(kit::Rect(0, 284, 320, 40));
    nameBar->setBackgroundColor(kit::Color::rgb255(90, 90, 90));
    header->addSubview(nameBar);
    owner.nameButton = CommandButton(kit::Rect(15, 5, 240, 30), "");
    owner.nameButton->titleLabel()->setFont(kit::Font::system(18));
    owner.nameButton->setImage(kit::Image::named("ico_arrow_down"), Normal);
    owner.nameButton->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
    owner.nameButton->addTarget(kit::weakCallback(owner, &MonitoringTableViewController::changeMonitoringSites),
                                TouchUpInside);
    nameBar->addSubview(owner.nameButton);

    owner.mtableview->setTableHeaderView(header);
    return root;
}
