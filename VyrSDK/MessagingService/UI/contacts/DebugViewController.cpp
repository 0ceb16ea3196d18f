/*
 * viewDidLoad builds the screen's two controls, a back button and a table footer, and ties them to
 * back and uploadLogAction through weak callbacks. An upload puts up a progress HUD; the library's
 * answer takes it down and shows the outcome as a hint. The table itself has one row, which
 * cellForRow fills on request.
 */
#include "VyrSDK/MessagingService/UI/contacts/DebugViewController.h"

#include "VyrSDK/MessagingService/UI/contacts/SettingsFooter.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"

DebugViewController::DebugViewController(kit::TableViewStyle style) : kit::TableViewController(style) {}

void DebugViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("诊断");
    auto backButton = std::make_shared<kit::Button>(kit::Rect(0, 0, 44, 44));
    backButton->setImage(kit::Image::named("Resource.bundle/images/Common/back.png"), kit::ControlState::Normal);
    backButton->addTarget(kit::weakCallback(*this, [](DebugViewController& s, kit::Control&) { s.back(); }),
                          kit::ControlEvent::TouchUpInside);
    navigationItem().setLeftBarButtonItem(std::make_shared<kit::BarButtonItem>(backButton));

    // The footer takes the view's width as it is at load time.
    auto footer = SettingsFooter::make(view()->bounds().width(), "上传运行日志", kit::Color::rgb255(87, 186, 205),
                                       kit::weakCallback(*this, &DebugViewController::uploadLogAction));
    tableView()->setTableFooterView(footer);
}

void DebugViewController::back() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

// Both labels are written on each call, so a reused cell and a new one end up alike.
std::shared_ptr<kit::TableViewCell> DebugViewController::cellForRow(kit::TableView& table, kit::IndexPath) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Value1, "Cell");
    cell->textLabel()->setText("SDK 版本");
    cell->detailTextLabel()->setText(im::Client::shared()->version());
    return cell;
}

void DebugViewController::uploadLogAction() {
    UIViewControllerHUD::showHudInView(*this, *view(), "正在上传...");
    // The HUD goes down on success and failure alike; an empty error is what counts as success.
    im::Client::shared()->uploadLog(kit::weakCallback(*this, [](DebugViewController& self, const im::OptError& error) {
        UIViewControllerHUD::hideHud(self);
        UIViewControllerHUD::showHint(self, error ? error->description : "上传成功");
    }));
}
