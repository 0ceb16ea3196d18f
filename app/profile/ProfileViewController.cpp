/*
 * Shows the user's account page as a table with a banner header, and handles changes of the head
 * image. The constructor prepares the rows and switches; viewDidLoad() dresses the navigation bar
 * and builds the table, whose header holds the avatar and nick name labels that viewWillAppear()
 * then fills from the user-info loader. A tap on the avatar leads through action sheet, picker,
 * scaling and upload to uploaded(), where success and failure meet. Callbacks go through
 * weakCallback so that pending work does not hold the screen.
 */
#include "app/profile/ProfileViewController.h"

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "app/profile/AccountRows.h"
#include "app/profile/ChangeNickViewController.h"
#include "app/profile/LogOut.h"
#include "app/core/Preference.h"
#include "app/base/UIImageColor.h"
#include "app/base/UIImageFixOrientation.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/NavigationBar.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TabBarItem.h"
#include "platform/kit/ui/Window.h"

namespace {


// Matches 640 x 1136 exactly; another size, or no current mode at all, gives false and so the
// taller table footer.
bool tallDisplay() {
    auto mode = kit::Screen::main().currentModeSize();
    return mode && mode->width == 640 && mode->height == 1136;
}

}  // namespace

// The tab item is set here and not in viewDidLoad(), so its title and images are there before the
// view is first loaded.
ProfileViewController::ProfileViewController() {
    setTitle("我");
    auto original = [](const char* name) {
        auto image = kit::Image::named(name);
        // A missing image is passed on as null instead of being dereferenced.
        return image ? image->withRenderingMode(kit::ImageRenderingMode::AlwaysOriginal) : image;
    };
    auto item = tabBarItem();
    item->setImage(original("tab_mine_normal"));
    item->setSelectedImage(original("tab_mine_pressed"));
    item->setImageInsets({-6, 0, 6, 0});
    // Each inner list is one section. The order matters: didSelectRow() picks a page by section
    // number alone, and the rows of section 0 index switches_, so that section must not have more
    // rows than there are switches.
    itemsArray_ = {{"平台消息开关", "系统消息开关", "报警消息开关"}, {"修改密码"}, {"意见反馈"}, {"关于我们"}, {AccountRows::kLogOutRow}};
    for (auto& s : switches_) s = AccountRows::messageSwitch();
}

// The navigation bar belongs to the navigation controller and can outlive this screen, so the line
// and the clear shadow are taken off again. If the view never loaded, or loaded without a
// navigation controller, navLine_ is null and navBar_ is empty, and nothing is touched.
ProfileViewController::~ProfileViewController() {
    if (navLine_) navLine_->removeFromSuperview();
    if (auto bar = navBar_.lock()) bar->setShadowImage(barShadow_);
}

void ProfileViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto nav = navigationController()) {
        auto bar = nav->navigationBar();
        navLine_ = std::make_shared<kit::ImageView>(kit::Image::named("profile_nav_line"));
        navLine_->setFrame(kit::Rect(15, 43, 290, 1));
        bar->addSubview(navLine_);
        // A clear shadow takes the bar's own bottom line away.
        navBar_ = bar;
        // The old shadow has to be read before the next line replaces it; the destructor puts it
        // back.
        barShadow_ = bar->shadowImage();
        bar->setShadowImage(UIImageColor::imageWithColor(kit::Color::clear(), kit::Size{320, 3}));
    }
    setSubView();
}

// Subviews go in from back to front: background, then table. setTableHeaderView2() comes last
// because it attaches its header and footer to theTableView_.
void ProfileViewController::setSubView() {
    auto root = view();
    const double h = root->bounds().size.height;
    auto background = std::make_shared<kit::ImageView>(kit::Image::named("bg"));
    background->setFrame(kit::Rect(0, 0, 320, h + 15));
    background->setAutoresizingMask(kit::Autoresizing::FlexibleHeight);
    root->addSubview(background);
    theTableView_ = std::make_shared<kit::TableView>(kit::Rect(0, 0, 320, h + 30), kit::TableViewStyle::Plain);
    // The view is made screen-high and then fitted between the bars: the table
    // keeps its 30 points below the view's end, so its last rows stay reachable.
    theTableView_->setAutoresizingMask(kit::Autoresizing::FlexibleHeight);
    theTableView_->setBackgroundColor(kit::Color::clear());
    // sharedController() yields a base pointer, so it is cast down to this class first and from
    // there to each interface the table asks for.
    auto self = std::static_pointer_cast<ProfileViewController>(sharedController());
    theTableView_->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self));
    theTableView_->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self));
    root->addSubview(theTableView_);
    setTableHeaderView2();
}

// Builds the banner with avatar and nick name as the table's header, so it scrolls with the rows.
// It creates avatarImageView_ and nicknameLabel_, which viewWillAppear() and nickAction() use
// afterwards.
void ProfileViewController::setTableHeaderView2() {
    auto header = std::make_shared<kit::View>(kit::Rect(0, -1, 320, 131));
    header->setBackgroundColor(kit::Color::clear());
    header->setUserInteractionEnabled(true);
    auto banner = std::make_shared<kit::ImageView>(kit::Image::named("profile_nav_bg_35"));
    banner->setFrame(kit::Rect(0, 0, 320, 130));
    banner->setBackgroundColor(kit::Color::gray());
    // The avatar is a child of the banner, so the banner has to accept touches for a tap to reach
    // it. The nick name label is added to the header itself.
    banner->setUserInteractionEnabled(true);
    header->addSubview(banner);

    avatarImageView_ = std::make_shared<kit::ImageView>(kit::Image::named("avatar_fault"));
    avatarImageView_->setFrame(kit::Rect(25, 24, 82, 82));
    avatarImageView_->setClipsToBounds(true);
    // Half of the 82-point side, which makes the square a circle; the clipping above cuts the
    // picture to it.
    avatarImageView_->layer().setCornerRadius(41);
    avatarImageView_->layer().setBorderWidth(3);
    avatarImageView_->layer().setBorderColor(kit::Color::rgb255(183, 183, 183, 0.5));
    avatarImageView_->setUserInteractionEnabled(true);
    avatarImageView_->setAccessibilityLabel("头像");
    avatarImageView_->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(
        kit::weakCallback(*this, [](ProfileViewController& self, kit::GestureRecognizer&) { self.avatarAction(); })));
    banner->addSubview(avatarImageView_);

    nicknameLabel_ = std::make_shared<kit::Label>(kit::Rect(132, 56, 180, 18));
    nicknameLabel_->setBackgroundColor(kit::Color::clear());
    nicknameLabel_->setFont(kit::Font::boldSystem(18));
    nicknameLabel_->setTextColor(kit::Color::white());
    nicknameLabel_->setTextAlignment(kit::TextAlignment::Left);
    nicknameLabel_->setUserInteractionEnabled(true);
    nicknameLabel_->setAccessibilityLabel("昵称");
    nicknameLabel_->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(
        kit::weakCallback(*this, [](ProfileViewController& self, kit::GestureRecognizer&) { self.nickAction(); })));
    header->addSubview(nicknameLabel_);
    theTableView_->setTableHeaderView(header);

    // An empty footer gives the last rows room to scroll up: 30 points on the tall display, 130
    // elsewhere.
    auto footer = std::make_shared<kit::View>(kit::Rect(0, 0, 320, tallDisplay() ? 30 : 130));
    footer->setBackgroundColor(kit::Color::clear());
    theTableView_->setTableFooterView(footer);
}

// Asks again at each appearance, so a nick name or picture changed meanwhile shows up on return.
// The callback writes to views made in viewDidLoad(), and it may run more than once for one
// request.
void ProfileViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    EMUserInfoLoader::sharedInstance()->fetchUserInfoWithUserName(
        Preference::defaultPreference()->recentOrCurrentUserForMessaging(),
        kit::weakCallback(*this, [](ProfileViewController& self, const std::optional<std::string>& nick,
                                    const std::shared_ptr<kit::Image>& head) {
            self.nicknameLabel_->setText(nick.value_or(""));
            // The loader's first answer for a user without a picture has no image: the default head then,
            // as its later answers give.
            self.avatarImageView_->setImage(head ? head : kit::Image::named(EMUserInfoLoader::kDefaultHeadImage));
        }));
}

// ---- table

int ProfileViewController::numberOfSections(kit::TableView&) { return int(itemsArray_.size()); }

// The sign is checked before the cast to size_t. Section 0 gives 3, sections 1 to 4 give 1 each,
// and a section outside the list gives 0.
int ProfileViewController::numberOfRows(kit::TableView&, int section) {
    return section >= 0 && size_t(section) < itemsArray_.size() ? int(itemsArray_[size_t(section)].size()) : 0;
}

// Goes by the row within its section: the first switch row and the single rows get 44, the second
// and third switch rows 50.
double ProfileViewController::heightForRow(kit::TableView&, kit::IndexPath indexPath) {
    return indexPath.row == 0 ? 44 : 50;
}

double ProfileViewController::heightForHeader(kit::TableView&, int) { return 10; }

double ProfileViewController::heightForFooter(kit::TableView&, int) { return 0; }

std::shared_ptr<kit::View> ProfileViewController::viewForHeader(kit::TableView&, int) {
    auto v = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 10));
    v->setBackgroundColor(kit::Color::clear());
    return v;
}

// Sets up a reused or new cell completely for its row. The index path is used unchecked on
// itemsArray_, so it must lie within what numberOfSections() and numberOfRows() report.
std::shared_ptr<kit::TableViewCell> ProfileViewController::cellForRow(kit::TableView& table, kit::IndexPath indexPath) {
    auto cell = AccountRows::dequeueSetCell(table, {kLogOutButtonTag});

    const std::string& text = itemsArray_[size_t(indexPath.section)][size_t(indexPath.row)];
    cell->textLabel()->setText(text);
    cell->textLabel()->setFont(kit::Font::system(15));
    cell->textLabel()->setTextColor(kit::Color::black());
    if (indexPath.section == 0) {
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        // Puts the screen's own switch object into the cell, so its position does not depend on
        // which cell shows it. at() throws if the row has no switch.
        cell->setAccessoryView(switches_.at(size_t(indexPath.row)));
    } else {
        cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    }
    // The log-out row is found by its text, not its section number, so it may stand in another
    // section without a change here. The tag is the one given to dequeueSetCell() above.
    if (text == AccountRows::kLogOutRow)
        AccountRows::makeLogOutCell(
            *cell, view()->bounds().size.width, kLogOutButtonTag,
            kit::weakCallback(*this, [](ProfileViewController& self, kit::Control&) { self.loginOffAction(); }));
    return cell;
}

// The row is deselected before the page lookup, so the highlight also goes away on rows that open
// nothing.
void ProfileViewController::didSelectRow(kit::TableView& table, kit::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    auto next = AccountRows::pageForSection(indexPath.section);
    if (!next) return;
    next->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(next, true);
}

// ---- nick name

void ProfileViewController::nickAction() {
    // The form receives the name as the label shows it now, before it is pushed and its view
    // loads. If the loader has not answered yet, that is whatever text the label holds so far.
    auto nick = std::make_shared<ChangeNickViewController>();
    nick->setNick(nicknameLabel_->text());
    nick->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(nick, true);
}

// ---- head image

void ProfileViewController::avatarAction() {
    // Without a key window the view's own window serves; with neither there is nowhere to show the
    // sheet, and the tap does nothing.
    auto window = kit::Application::shared().keyWindow();
    if (!window) window = view()->sharedWindow();
    if (!window) return;
    auto self = std::static_pointer_cast<ProfileViewController>(sharedController());
    auto sheet = std::make_shared<kit::ActionSheet>("设置头像", std::static_pointer_cast<kit::ActionSheetDelegate>(self),
                                                    "取消", "", std::vector<std::string>{"拍照", "从相册选择"});
    sheet->setTag(kAvatarSheetTag);
    sheet->showInView(*window);
}

// Indexes follow the order of the titles given in avatarAction(): 0 is "拍照", 1 is "从相册选择". Any
// other index, such as that of the cancel button, opens nothing. The picker opens only once the
// sheet is dismissed, so the two are not presented at the same time.
void ProfileViewController::actionSheetDidDismissWithButtonIndex(kit::ActionSheet& sheet, int index) {
    if (sheet.tag() != kAvatarSheetTag) return;
    if (index == 0) openPicker(kit::ImagePickerSourceType::Camera);
    if (index == 1) openPicker(kit::ImagePickerSourceType::PhotoLibrary);
}

void ProfileViewController::openPicker(kit::ImagePickerSourceType source) {
    auto picker = std::make_shared<kit::ImagePickerController>();
    if (!picker->setSourceType(source)) {
        // No camera on this machine: say so instead of showing an empty picker.
        UIViewControllerHUD::showHint(*this, "没有可用的相机");
        return;
    }
    // imagePickerDidFinishPicking() reads only the edited image, so without editing there would be
    // nothing for it to upload.
    picker->setAllowsEditing(true);
    picker->setTitle("");
    auto self = std::static_pointer_cast<ProfileViewController>(sharedController());
    picker->setDelegate(std::static_pointer_cast<kit::ImagePickerControllerDelegate>(self));
    presentViewController(picker, true);
}

void ProfileViewController::imagePickerDidCancel(kit::ImagePickerController&) { dismissViewController(true); }

// Turns the picked picture into a small JPEG and sends it. Every path ends in uploaded(): directly
// when there is no usable image, otherwise from the loader's answer.
void ProfileViewController::imagePickerDidFinishPicking(kit::ImagePickerController& picker,
                                                        const kit::ImagePickerInfo& info) {
    auto it = info.find(kit::kImagePickerEditedImage);
    std::shared_ptr<kit::Image> edited;
    if (it != info.end()) {
        // The pointer form of any_cast gives null for a wrong type instead of throwing, so a
        // missing entry and an unexpected one both leave edited null.
        if (auto p = std::any_cast<std::shared_ptr<kit::Image>>(&it->second)) edited = *p;
    }
    auto scaled = edited ? UIImageFixOrientation::scaleToSize(*edited, kit::Size{400, 400}) : nullptr;
    if (!scaled) {
        uploaded(false);
        return;
    }
    // A quality of 0.3 on a scale up to 1 favours a small upload over fine detail.
    kit::Data jpeg = scaled->jpegData(0.3);
    // Over the picker, which stays on screen until the answer: the person sees the wait.
    UIViewControllerHUD::showHudInView(*this, *picker.view(), "正在提交...");
    // The nick name is left out as nullopt, since only the picture is being changed. An empty
    // string would be a value of its own.
    EMUserInfoLoader::sharedInstance()->setUserNick(
        std::nullopt, jpeg, Preference::defaultPreference()->recentOrCurrentUserForMessaging(),
        kit::weakCallback(*this, [](ProfileViewController& self, bool ok, const std::string&,
                                    const std::optional<std::string>&, const std::optional<kit::Data>&) {
            self.uploaded(ok);
        }));
}

// Common end of an upload. The HUD is hidden before the hint appears; when no image could be made,
// no HUD was shown in this round and only the hint matters.
void ProfileViewController::uploaded(bool ok) {
    UIViewControllerHUD::hideHud(*this);
    UIViewControllerHUD::showHint(*this, ok ? "修改成功" : "提交失败");
    // The banner shows the new head at the next appearance, which the dismissal brings.
    kit::RunLoop::main().after(1.0, kit::weakCallback(*this, [](ProfileViewController& self) {
        if (self.presentedViewController()) self.dismissViewController(true);
    }));
}

// ---- log-out

void ProfileViewController::loginOffAction() { LogOut::showLoginForm(); }
