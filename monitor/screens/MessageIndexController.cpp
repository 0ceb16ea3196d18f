/*
 * Builds the message tab and the notice screen that a row tap pushes. Each screen sets up its
 * title or bar items first and leaves its table to setSubView, which the main run loop calls after
 * a short delay, so the table pointers are null until then. The edit button's title is the mode
 * switch: editCell reads it to decide whether the bar slides in or out, and editView_ holds the
 * bar only in between. While it is held, row taps are ignored, and a sign-out closes it through
 * the same editCell path.
 */
#include "monitor/screens/MessageIndexController.h"

#include "platform/kit/graphics/Font.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/BlockAlertView.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TabBarItem.h"
#include "platform/kit/ui/Window.h"

namespace {

// These titles double as state: editCell compares the button's current title with kEdit to learn
// whether the bar is down. Setting any other text on the button would send the next press into the
// closing branch. kCancel also labels a button of the delete alert.
constexpr const char* kEdit = "编辑";
constexpr const char* kCancel = "取消";

// The look every row of these lists shares: a pale, see-through cell that is not highlighted.
void dressRow(kit::TableViewCell& cell) {
    // A cell may have no text label, hence the test. Clearing the label's background keeps it from
    // painting over the translucent cell colour set next.
    if (auto label = cell.textLabel()) label->setBackgroundColor(kit::Color::clear());
    // At 0.4 opacity the row blends with what lies behind it: over the detail table's grey of 231
    // it comes out near 0.4 * 250 + 0.6 * 231 = 239.
    cell.setBackgroundColor(kit::Color::rgb255(250, 250, 250, 0.4));
    cell.setSelectionStyle(kit::TableViewCellSelectionStyle::None);
}

}  // namespace

// ---- the row of the list

MessageCenterTableViewCell::MessageCenterTableViewCell()
    : kit::TableViewCell(kit::TableViewCellStyle::Default, kIdentifier) {}

// Works in two steps: the constructor only sets the style and the reuse identifier, and the
// builder then creates contentLabel_. A cell made with the constructor alone has a null
// contentLabel().
std::shared_ptr<MessageCenterTableViewCell> MessageCenterTableViewCell::loadFromInterface() {
    auto cell = std::make_shared<MessageCenterTableViewCell>();
    BuildMessageCenterTableViewCellInterface(*cell);
    return cell;
}

// The interface file "MessageCenterTableViewCell": a 320 x 135 row with one
// label for the notice's text.
void BuildMessageCenterTableViewCellInterface(MessageCenterTableViewCell& owner) {
    // The height matches heightForRow in the list. The label's margins are even inside it: 15 +
    // 290 + 15 = 320 across and 10 + 115 + 10 = 135 down.
    owner.setFrame(kit::Rect(0, 0, 320, 135));
    owner.contentLabel_ = std::make_shared<kit::Label>();
    owner.contentLabel_->setFrame(kit::Rect(15, 10, 290, 115));
    owner.contentLabel_->setFont(kit::Font::system(14));
    // Zero means no line limit, so a long notice wraps within the label.
    owner.contentLabel_->setNumberOfLines(0);
    owner.contentView()->addSubview(owner.contentLabel_);
}

// ---- the tab

MessageIndexController::MessageIndexController() {
    setTitle("消息");
    // Both pictures in their own colours, as the other tabs' (the tab bar would tint them).
    auto item = std::make_shared<kit::TabBarItem>(
        "消息", kit::Image::named("tab_news_normal")->withRenderingMode(kit::ImageRenderingMode::AlwaysOriginal),
        kit::Image::named("tab_news_pressed")->withRenderingMode(kit::ImageRenderingMode::AlwaysOriginal));
    // Equal and opposite insets move the picture up by 6 points without changing its height.
    item->setImageInsets(kit::EdgeInsets{-6, 0, 6, 0});
    setTabBarItem(item);
}

// The edit button is put in the bar here, ahead of the delayed setSubView, so it can be pressed
// before the table exists. editCell therefore must not rely on theTableView_.
void MessageIndexController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(kit::Color::clear());

    editButton_ = std::make_shared<kit::Button>(kit::Rect(0, 0, 60, 40));
    editButton_->setTitle(kEdit, kit::ControlState::Normal);
    // Orange on the orange bar would not read: white, and the orange while pressed.
    editButton_->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
    editButton_->setTitleColor(kit::Color::rgb255(241, 138, 3), kit::ControlState::Highlighted);
    editButton_->titleLabel()->setFont(kit::Font::system(15));
    editButton_->setTitleEdgeInsets(kit::EdgeInsets{5, 0, 0, 0});
    editButton_->addTarget(kit::weakCallback(*this,
                                             [](MessageIndexController& self, kit::Control& sender) {
                                                 // The cast holds because this callback is attached
                                                 // to editButton_ alone, which is a kit::Button.
                                                 self.editCell(static_cast<kit::Button&>(sender));
                                             }),
                           kit::ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(std::make_shared<kit::BarButtonItem>(editButton_));
    // Signed out: the edit bar, which lies on the window over every tab, goes with the session.
    kit::NotificationCenter::defaultCenter().addObserver(
        weak_from_this(), "loginStateChange",
        kit::weakCallback(*this, [](MessageIndexController& self, const kit::Notification& n) {
            // The editView_ test matters: with the bar up the title is kCancel and editCell closes
            // it, but with the bar down the same call would open it on sign-out.
            if (!n.object.asBool() && self.editView_ && self.editButton_) self.editCell(*self.editButton_);
        }));

    kit::RunLoop::main().after(kSubViewDelay, kit::weakCallback(*this, &MessageIndexController::setSubView));
}

// Meant to run once per load. The order of adding gives the layers, picture below and table above,
// and a second call would stack another pair, since only the placeholder is checked for.
void MessageIndexController::setSubView() {
    // The frame is 15 points taller than the view: with a view 504 high it is 519, and its last 15
    // points lie past the bottom edge.
    const kit::Rect frame(0, 0, 320, view()->bounds().size.height + 15);
    auto background = std::make_shared<kit::ImageView>(frame);
    background->setImage(kit::Image::named("bg"));
    view()->addSubview(background);

    theTableView_ = std::make_shared<kit::TableView>(frame, kit::TableViewStyle::Grouped);
    theTableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    theTableView_->setBackgroundColor(kit::Color::clear());
    // Cast down to this class first; both table interfaces are then plain upcasts. The casts share
    // the existing ownership rather than starting a second count.
    auto self = std::static_pointer_cast<MessageIndexController>(sharedController());
    theTableView_->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self));
    theTableView_->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self));
    theTableView_->setTableFooterView(std::make_shared<kit::View>());
    view()->addSubview(theTableView_);

    if (!noContentIndicatorView_) {
        // Needs the table to exist, as it is passed by reference. The offset puts it above the
        // middle: a view centre at 252 gives 102.
        noContentIndicatorView_ = NoContentIndicatorView::create(kit::Image::named("no_content_logo"), "空空如也",
                                                                 *theTableView_, view()->center().y - 150);
    }
    noContentIndicatorView_->show();
}

std::shared_ptr<kit::TableViewCell> MessageIndexController::cellForRow(kit::TableView& table, kit::IndexPath) {
    // The cast gives null both when the queue is empty and when the queued cell is of another
    // class; either way a new cell is built below.
    auto cell = std::dynamic_pointer_cast<MessageCenterTableViewCell>(
        table.dequeueReusableCell(MessageCenterTableViewCell::kIdentifier));
    if (!cell) cell = MessageCenterTableViewCell::loadFromInterface();
    // Applied to reused cells as well as new ones; it sets fixed values, so repeating it changes
    // nothing.
    dressRow(*cell);
    return cell;
}

void MessageIndexController::didSelectRow(kit::TableView&, kit::IndexPath) {
    // A non-null editView_ means edit mode, in which a tap must not leave the screen while the bar
    // lies on the window.
    if (editView_) return;
    auto detail = std::make_shared<MessageDetailViewController>();
    // Set before the push so that it is in place when the transition starts. Without a navigation
    // controller the detail is simply dropped.
    detail->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

// Makes one half of the edit bar. The pressed picture's name is derived from the normal one,
// "ico_all" giving "ico_all_pressed", so an icon needs both images. The action is a member
// pointer, called on this controller when the button is released inside.
std::shared_ptr<kit::Button> MessageIndexController::barButton(const std::string& title, double x,
                                                                const std::string& image,
                                                                void (MessageIndexController::*action)()) {
    auto b = std::make_shared<kit::Button>(kit::Rect(x, 0, 150, 40));
    b->setBackgroundColor(kit::Color::rgb255(61, 61, 61));
    b->setTitle(title, kit::ControlState::Normal);
    b->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
    b->setTitleColor(kit::Color::rgb255(255, 62, 0), kit::ControlState::Highlighted);
    b->titleLabel()->setFont(kit::Font::system(17));
    b->setImage(kit::Image::named(image), kit::ControlState::Normal);
    b->setImage(kit::Image::named(image + "_pressed"), kit::ControlState::Highlighted);
    // The opposite left insets here and on the image push the title right and the icon left, which
    // opens a gap between them.
    b->setTitleEdgeInsets(kit::EdgeInsets{0, 10, 0, 0});
    b->setImageEdgeInsets(kit::EdgeInsets{0, -10, 0, 0});
    b->addTarget(kit::weakCallback(*this, [action](MessageIndexController& self, kit::Control&) { (self.*action)(); }),
                 kit::ControlEvent::TouchUpInside);
    return b;
}

void MessageIndexController::editCell(kit::Button& sender) {
    const kit::Rect screen = kit::Screen::main().bounds();
    // The title still reads kEdit, so the bar is down and this press brings it in.
    if (sender.titleForState(kit::ControlState::Normal) == kEdit) {
        sender.setTitle(kCancel, kit::ControlState::Normal);
        // In the window, above the tab bar it covers once it is up.
        auto bar = std::make_shared<kit::View>(kit::Rect(0, screen.size.height, 320, kEditBarHeight));
        bar->setBackgroundColor(kit::Color::rgb255(231, 231, 231));
        if (auto window = kit::Application::shared().keyWindow()) window->addSubview(bar);
        // Kept even when there was no key window to add it to, so the next press still finds a bar
        // and takes the closing branch normally.
        editView_ = bar;
        // The halves fill the 320-point bar with 5-point gaps: this one spans 5 to 155 and the
        // next 160 to 310.
        bar->addSubview(barButton("全部已读", 5, "ico_all", &MessageIndexController::ignoreAllMessage));
        bar->addSubview(barButton("全部删除", 160, "ico_delete", &MessageIndexController::deleteAllMessage));
        // The bar was created just below the screen, so only its position has to animate: on a
        // screen 568 high, y goes from 568 to 518.
        kit::View::animate(kEditBarDuration, [bar, screen] {
            bar->setFrame(kit::Rect(0, screen.size.height - kEditBarHeight, screen.size.width, kEditBarHeight));
        });
    } else {
        sender.setTitle(kEdit, kit::ControlState::Normal);
        // Taking the bar out of editView_ at once ends edit mode before the slide is over, so rows
        // respond again straight away. The copies captured by the two lambdas keep the bar alive
        // until it is removed.
        auto bar = std::move(editView_);
        editView_.reset();
        if (!bar) return;
        kit::View::animate(
            kEditBarDuration,
            [bar, screen] { bar->setFrame(kit::Rect(0, screen.size.height, screen.size.width, kEditBarHeight)); },
            [bar](bool) { bar->removeFromSuperview(); });
    }
}

void MessageIndexController::ignoreAllMessage() {}

void MessageIndexController::deleteAllMessage() {
    auto alert = std::make_shared<kit::BlockAlertView>("", "消息删除后,将无法恢复,确认删除?", kit::AlertAction{kCancel, nullptr},
                                                       kit::AlertAction{"确认", nullptr});
    alert->show();
}

// ---- the detail

void MessageDetailViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("消息详情");
    // kSubViewDelay is this class's own 0.1 seconds here, not the list's 0.01.
    kit::RunLoop::main().after(kSubViewDelay, kit::weakCallback(*this, &MessageDetailViewController::setSubView));
}

void MessageDetailViewController::setSubView() {
    auto background = std::make_shared<kit::ImageView>(view()->bounds());
    background->setImage(kit::Image::named("bg"));
    view()->addSubview(background);
    // The view's own area: its frame lies below the bars.
    mtableview_ = std::make_shared<kit::TableView>(view()->bounds(), kit::TableViewStyle::Plain);
    mtableview_->setBackgroundColor(kit::Color::rgb255(231, 231, 231));
    auto self = std::static_pointer_cast<MessageDetailViewController>(sharedController());
    mtableview_->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self));
    mtableview_->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self));
    mtableview_->setTableFooterView(std::make_shared<kit::View>());
    view()->addSubview(mtableview_);
}

std::shared_ptr<kit::TableViewCell> MessageDetailViewController::cellForRow(kit::TableView& table, kit::IndexPath) {
    static constexpr const char* kIdentifier = "messagedetailtableviewcell";
    // A reused cell is returned untouched because its content is fixed. Text that differs from row
    // to row would have to be set on this path as well.
    if (auto reused = table.dequeueReusableCell(kIdentifier)) return reused;
    auto cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kIdentifier);
    dressRow(*cell);
    // Adds the label to the cell and also returns it, so a caller can adjust it further, as the
    // notice text does to lift its line limit.
    auto label = [&](kit::Rect frame, kit::Color color, double size, std::string text) {
        auto l = std::make_shared<kit::Label>();
        l->setFrame(frame);
        l->setTextColor(color);
        l->setFont(kit::Font::system(size));
        l->setText(std::move(text));
        cell->contentView()->addSubview(l);
        return l;
    };
    // Title and date share the top line: 15 to 155 here, 165 to 305 for the date, leaving 10
    // points between them.
    label(kit::Rect(15, 0, 140, 46), kit::Color::rgb255(255, 62, 0), 18, "系统升级公告");
    auto grey = kit::Color::gray();
    // Changes the local copy of the colour only.
    grey.a = 0.4;
    label(kit::Rect(165, 0, 140, 46), grey, 13, "2014-09-30 15:30:40");
    // One point high at y 45, so it ends at 46, level with the bottom of the title and date
    // labels.
    auto rule = std::make_shared<kit::View>(kit::Rect(15, 45, 290, 1));
    rule->setBackgroundColor(kit::Color::rgb255(255, 62, 0, 0.4));
    cell->contentView()->addSubview(rule);
    label(kit::Rect(15, 61, 290, 60), kit::Color::rgb255(45, 45, 45), 14,
          "10月30日12点到14点进行平台升级,届时云平台将无法提供远程服务,特此公告!给您带来的不便表示深深的歉意!")
        ->setNumberOfLines(0);
    label(kit::Rect(15, 110, 290, 46), kit::Color::rgb255(45, 45, 45), 14,
          std::string("服务咨询电话：") + kServicePhone);
    return cell;
}
