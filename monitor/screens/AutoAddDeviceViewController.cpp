/*
 * Shows a list of zones above which a device number and a password can be entered, and holds the
 * layout, icon and checking helpers that the manual screen uses too. loadView creates the fields,
 * the button and the table; viewDidLoad then fills datasArray and makes this controller the
 * table's data source and delegate. A tapped row is kept in currentIndex, marked by cellForRow on
 * the reload that follows, and its name copied into the device field. The add button sends no
 * request: it ends in one of three hints.
 */
#include "monitor/screens/AutoAddDeviceViewController.h"

#include "app/base/UIViewControllerHUD.h"
#include "monitor/screens/AddDeviceViewController.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableViewCell.h"

namespace {
using kit::ControlState::Normal;
}  // namespace

// As tall as the fields it goes into. It has no target, so it does nothing when tapped until the
// caller adds one.
std::shared_ptr<kit::Button> AutoAddDeviceViewController::fieldSideButton(const std::string& image) {
    auto b = std::make_shared<kit::Button>(kit::Rect(0, 0, 50, 40));
    b->setImage(kit::Image::named(image), Normal);
    return b;
}

// Closes the keyboard, then shows exactly one hint. The device number is tested first, so with
// both fields empty only that one is asked for; with both filled the hint says that adding is
// unavailable. Only emptiness is checked, so a single space passes as text.
void AutoAddDeviceViewController::checkAndReport(kit::ViewController& screen, kit::TextField& device,
                                                 kit::TextField& password) {
    device.resignFirstResponder();
    password.resignFirstResponder();
    if (device.text().empty()) UIViewControllerHUD::showHint(screen, kNoDeviceNumberHint);
    else if (password.text().empty()) UIViewControllerHUD::showHint(screen, kNoPasswordHint);
    else UIViewControllerHUD::showHint(screen, kUnavailableHint);
}

// The three pointers are outputs and are overwritten; root holds the same views as subviews. With
// a top of 20 the device field covers y 20 to 60, the password 70 to 110 and the button 130 to
// 170.
void BuildDeviceFields(kit::View& root, std::shared_ptr<kit::TextField>& device,
                       std::shared_ptr<kit::TextField>& password, std::shared_ptr<kit::Button>& add, double top) {
    // Builds one field at the given height and adds it to root straight away. Capturing by
    // reference is enough, as the lambda is not kept beyond this call.
    auto field = [&](double y) {
        auto f = std::make_shared<kit::TextField>(kit::Rect(15, y, 290, 40));
        f->setBackgroundColor(kit::Color::white(1, 0.9));
        f->layer().setCornerRadius(4);
        f->setFont(kit::Font::system(15));
        f->setClearButtonMode(kit::TextFieldViewMode::WhileEditing);
        root.addSubview(f);
        return f;
    };
    device = field(top);
    password = field(top + 50);
    add = std::make_shared<kit::Button>(kit::Rect(15, top + 110, 290, 40));
    add->setBackgroundImage(kit::Image::named("btn_orange_normal"), Normal);
    add->setBackgroundImage(kit::Image::named("btn_orange_pressed"), kit::ControlState::Highlighted);
    add->setTitle("添加", Normal);
    add->setTitleColor(kit::Color::white(), Normal);
    add->setTitleColor(kit::Color::lightGray(), kit::ControlState::Highlighted);
    root.addSubview(add);
}

// Set on construction because the navigation controller needs to know it by the time the screen is
// pushed.
AutoAddDeviceViewController::AutoAddDeviceViewController() { setHidesBottomBarWhenPushed(true); }

void AutoAddDeviceViewController::loadView() {
    auto root = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 504));
    // The fields and the add button on top, where the keyboard leaves them in sight; the zones below.
    BuildDeviceFields(*root, deviceText, passwordText, addButton, 20);
    // Starts 20 points below the add button, which ends at y 170, and reaches down to 430.
    mtableview = std::make_shared<kit::TableView>(kit::Rect(0, 190, 320, 240), kit::TableViewStyle::Plain);
    root->addSubview(mtableview);
    // The callback holds the screen weakly, since the screen itself owns the button.
    addButton->addTarget(kit::weakCallback(*this, &AutoAddDeviceViewController::addAction),
                         kit::ControlEvent::TouchUpInside);
    setView(root);
}

void AutoAddDeviceViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("添加设备");

    auto manual = std::make_shared<kit::Button>(kit::Rect(0, 0, 60, 40));
    manual->setTitle("手动添加", Normal);
    // Orange on the orange bar would not read: white, and the orange while pressed.
    manual->setTitleColor(kit::Color::white(), Normal);
    manual->setTitleColor(kit::Color::rgb255(241, 138, 3), kit::ControlState::Highlighted);
    manual->setTitleEdgeInsets(kit::EdgeInsets{5, 0, 0, 0});
    manual->titleLabel()->setFont(kit::Font::system(15));
    manual->addTarget(kit::weakCallback(*this, &AutoAddDeviceViewController::manuallyAdd),
                      kit::ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(std::make_shared<kit::BarButtonItem>(manual));

    // cellForRow and didSelectRow use the row number as an index into this list without a range
    // test, so the table must not be given more rows than there are entries.
    datasArray = {"一层奢侈品专区", "二层优雅女装专区", "三层美食专区", "四层经典男装专区", "五楼运动品牌专区", "六楼萌宠专区"};

    passwordText->setLeftView(fieldSideButton("ico_lock"));
    passwordText->setLeftViewMode(kit::TextFieldViewMode::Always);
    passwordText->setPlaceholder("密码");
    deviceText->setPlaceholder("设备IMEI号");
    deviceText->setLeftView(fieldSideButton("ico_monitor_list"));
    deviceText->setLeftViewMode(kit::TextFieldViewMode::Always);
    deviceText->setKeyboardType(kit::KeyboardType::NumberPad);
    passwordText->setKeyboardType(kit::KeyboardType::ASCIICapable);
    passwordText->setSecureTextEntry(true);

    auto bg = std::make_shared<kit::ImageView>(kit::Image::named("bg"));
    bg->setFrame(kit::Rect(0, 0, 320, view()->bounds().height() + 15));
    // Goes to the very back, behind the fields and the table that loadView has added.
    view()->insertSubview(bg, 0);

    mtableview->setTableFooterView(std::make_shared<kit::View>());
    // Lets the background picture show through; the cells are partly transparent for the same
    // effect.
    mtableview->setBackgroundColor(kit::Color::clear());
    // The table wants shared pointers to its two interfaces, so they are cast from the
    // controller's own shared pointer. The cast gives null if the class does not implement the
    // interface.
    mtableview->setDataSource(std::dynamic_pointer_cast<kit::TableViewDataSource>(sharedController()));
    mtableview->setDelegate(std::dynamic_pointer_cast<kit::TableViewDelegate>(sharedController()));
}

std::shared_ptr<kit::TableViewCell> AutoAddDeviceViewController::cellForRow(kit::TableView& table,
                                                                           kit::IndexPath indexPath) {
    // A reused cell still carries the look of the row it showed before, so whatever differs
    // between rows has to be set again here.
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kCellIdentifier);
    cell->textLabel()->setBackgroundColor(kit::Color::clear());
    cell->setBackgroundColor(kit::Color::rgb255(250, 250, 250, 0.4));
    cell->textLabel()->setFont(kit::Font::system(15));
    cell->textLabel()->setText(datasArray[size_t(indexPath.row)]);
    // The choice is kept as the row number in text: after a tap on row 2 it is "2" and only that
    // row matches. Until the first tap it is unset and no row is marked.
    const bool chosen = currentIndex && *currentIndex == std::to_string(indexPath.row);
    if (chosen) {
        cell->textLabel()->setTextColor(kit::Color::rgb255(255, 62, 0));
        cell->imageView()->setImage(kit::Image::named("ico_monitor_choosed"));
        cell->setAccessoryView(std::make_shared<kit::ImageView>(kit::Image::named("ico_device_choosed")));
    } else {
        // Undoes each thing the chosen branch sets; otherwise a reused cell would keep the mark of
        // an earlier choice.
        cell->textLabel()->setTextColor(kit::Color::black());
        cell->imageView()->setImage(kit::Image::named("ico_monitor_list"));
        cell->setAccessoryView(nullptr);
        cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
    }
    return cell;
}

// currentIndex has to change before the reload, because cellForRow compares against it; the reload
// also clears the mark on the row chosen before. The zone's name replaces whatever was typed in
// the device field, so checkAndReport then sees that field as filled.
void AutoAddDeviceViewController::didSelectRow(kit::TableView& table, kit::IndexPath indexPath) {
    currentIndex = std::to_string(indexPath.row);
    table.reloadData();
    deviceText->setLeftView(fieldSideButton("ico_monitor_choosed"));
    deviceText->setLeftViewMode(kit::TextFieldViewMode::Always);
    deviceText->setText(datasArray[size_t(indexPath.row)]);
}

// Touches on the bare screen close the keyboard without changing either text.
void AutoAddDeviceViewController::touchesBegan(const kit::Touches&) {
    deviceText->resignFirstResponder();
    passwordText->resignFirstResponder();
}

void AutoAddDeviceViewController::addAction(kit::Control&) { checkAndReport(*this, *deviceText, *passwordText); }

// Each tap builds a new manual screen, so nothing entered here is carried over to it. Outside a
// navigation controller the tap does nothing.
void AutoAddDeviceViewController::manuallyAdd(kit::Control&) {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<AddDeviceViewController>(), true);
}
