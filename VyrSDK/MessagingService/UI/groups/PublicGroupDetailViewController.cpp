/*
 * Shows a public group fetched by its id and lets the user join it or ask to. viewDidLoad builds
 * the header and footer, then starts the fetch; fetched stores the group and, if it has an owner,
 * looks up the owner's nick name before reloadSubviewsInfo redraws from group_. A tap on the
 * footer button goes by the group's style, either straight to joinGroup or through a text prompt
 * to applyJoinGroup. Those two share waiting_, which blocks a second request until answered clears
 * it.
 */
#include "VyrSDK/MessagingService/UI/groups/PublicGroupDetailViewController.h"

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "VyrSDK/MessagingService/UI/contacts/ChatBarItems.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TableViewCell.h"
#include "platform/kit/ui/TextField.h"


PublicGroupDetailViewController::PublicGroupDetailViewController(std::string groupId)
    : kit::TableViewController(kit::TableViewStyle::Plain), groupId_(std::move(groupId)) {}

std::string PublicGroupDetailViewController::displayName(const im::Group& group) {
    return group.subject().empty() ? group.groupId() : group.subject();
}

// Text up to 30 high gets the plain row of 50; taller text gets 20 of padding, so 30 gives 50 and
// 45 gives 65.
double PublicGroupDetailViewController::descriptionHeight(const std::string& description, const kit::Font& font,
                                                          double width) {
    const double h = font.measure(description, kit::Size(width, 0), kit::LineBreakMode::CharWrap).height;
    return h > 30 ? h + 20 : 50;
}

// Looks in the client's own group list by id and public flag, not by pointer, as the fetched
// record may be another object for the same group. A null group counts as not joined.
bool PublicGroupDetailViewController::isJoined(const im::GroupPtr& group) {
    if (!group) return false;
    for (const auto& g : im::Client::shared()->groups())
        if (g->isPublic() == group->isPublic() && g->groupId() == group->groupId()) return true;
    return false;
}

// Built on the first call and the same view after that. It also creates nameLabel_, so it has to
// run before the fetch whose answer fills that label.
std::shared_ptr<kit::View> PublicGroupDetailViewController::headerView() {
    if (!headerView_) {
        headerView_ = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 90));
        headerView_->setBackgroundColor(kit::Color::white());
        auto head = std::make_shared<kit::ImageView>(kit::Rect(20, 20, 50, 50));
        head->setImage(kit::Image::named(kHeadImage));
        headerView_->addSubview(head);
        const double w = headerView_->bounds().width(), h = headerView_->bounds().height();
        nameLabel_ = std::make_shared<kit::Label>(kit::Rect(80, 20, w - 80 - 20, 30));
        nameLabel_->setBackgroundColor(kit::Color::clear());
        headerView_->addSubview(nameLabel_);
        auto line = std::make_shared<kit::View>(kit::Rect(0, h - 0.5, w, 0.5));
        line->setBackgroundColor(kit::Color::lightGray());
        headerView_->addSubview(line);
    }
    return headerView_;
}

std::shared_ptr<kit::View> PublicGroupDetailViewController::footerView() {
    if (!footerView_) {
        footerView_ = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 80));
        footerView_->setBackgroundColor(kit::Color::white());
        const double w = footerView_->bounds().width();
        auto line = std::make_shared<kit::View>(kit::Rect(0, 0, w, 0.5));
        line->setBackgroundColor(kit::Color::lightGray());
        footerView_->addSubview(line);
        footerButton_ = std::make_shared<kit::Button>(kit::Rect(40, 20, w - 80, 40));
        footerButton_->setTitle("加入群组", kit::ControlState::Normal);
        footerButton_->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
        footerButton_->setBackgroundColor(kit::Color::rgb255(87, 186, 205));
        // Stays disabled until a fetched group turns out to be one the user has not joined.
        footerButton_->setEnabled(false);
        footerButton_->addTarget(kit::weakCallback(*this, [](Self& s, kit::Control&) { s.joinAction(); }),
                                 kit::ControlEvent::TouchUpInside);
        footerView_->addSubview(footerButton_);
    }
    return footerView_;
}

void PublicGroupDetailViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    auto table = tableView();
    table->setBackgroundColor(kit::Color::white());
    table->setTableHeaderView(headerView());
    table->setTableFooterView(footerView());
    navigationItem().setLeftBarButtonItem(ChatBarItems::backItem(*this));
    fetchGroupInfo();
}

// The overlay shown here spans two requests, the group and then its owner's nick name; both paths
// through fetched take it down.
void PublicGroupDetailViewController::fetchGroupInfo() {
    UIViewControllerHUD::showHudInView(*this, *view(), "加载数据...");
    im::Client::shared()->fetchGroupInfo(
        groupId_, kit::weakCallback(*this, [](Self& s, im::GroupPtr g, im::OptError e) { s.fetched(g, e); }));
}

void PublicGroupDetailViewController::fetched(im::GroupPtr group, const im::OptError& error) {
    // On an error the group is dropped even if one came along, so a null group_ stands for a
    // failed fetch in the tests below.
    group_ = error ? nullptr : group;
    if (!group_ || group_->owner().empty()) {
        // Nobody to look up: the screen shows what it has and says the fetch failed.
        reloadSubviewsInfo();
        UIViewControllerHUD::hideHud(*this);
        if (!group_) UIViewControllerHUD::showHint(*this, kFetchFailed);
        return;
    }
    EMUserInfoLoader::sharedInstance()->fetchUserInfoWithUserName(
        group_->owner(), kit::weakCallback(*this, [](Self& s, const std::optional<std::string>& nick, const auto&) {
            s.groupOwnerNick_ = nick;
            s.reloadSubviewsInfo();
            UIViewControllerHUD::hideHud(s);
        }));
}

// The work is queued and group_ is read when it runs, so it draws the state of that moment. A
// queued redraw lapses if the screen has gone by then.
void PublicGroupDetailViewController::reloadSubviewsInfo() {
    kit::mainQueue().async(kit::weakCallback(*this, [](Self& s) {
        s.nameLabel()->setText(s.group_ ? displayName(*s.group_) : "");
        auto button = s.footerButton();
        if (!s.group_) {
            button->setEnabled(false);
        } else if (isJoined(s.group_)) {
            button->setEnabled(false);
            button->setTitle("已加入", kit::ControlState::Disabled);
        } else {
            button->setEnabled(true);
            button->setTitle("加入群组", kit::ControlState::Normal);
        }
        s.tableView()->reloadData();
    }));
}

void PublicGroupDetailViewController::joinAction() {
    if (!group_ || waiting_) return;
    switch (group_->styleSetting().style) {
    case im::GroupStyle::PublicNeedsApproval:
        showMessageAlertView();
        break;
    case im::GroupStyle::PublicOpenJoin:
        joinGroup(groupId_);
        break;
    default:
        break;
    }
}

// The alert is kept in messagePrompt_ so that the click handler can tell it from other alerts; the
// user's answer comes back through the delegate, not from this call.
void PublicGroupDetailViewController::showMessageAlertView() {
    auto self = std::dynamic_pointer_cast<kit::AlertViewDelegate>(sharedController());
    messagePrompt_ = std::make_shared<kit::AlertView>("", "说点啥子吧", self, "取消", std::vector<std::string>{"确定"});
    messagePrompt_->setAlertViewStyle(kit::AlertViewStyle::PlainTextInput);
    messagePrompt_->show();
}

void PublicGroupDetailViewController::alertViewClickedButtonAtIndex(kit::AlertView& alert, int index) {
    if (&alert != messagePrompt_.get()) return;
    // Empties the member, so a second click report for this alert is ignored, while the local
    // keeps the alert alive for the reads below.
    auto prompt = std::move(messagePrompt_);
    if (index == alert.cancelButtonIndex()) return;
    applyJoinGroup(groupId_, group_ ? group_->subject() : std::string(), alert.textFieldAtIndex(0)->text());
}

void PublicGroupDetailViewController::joinGroup(const std::string& groupId) {
    if (waiting_) return;
    waiting_ = true;
    UIViewControllerHUD::showHudInView(*this, *view(), "加入群组...");
    im::Client::shared()->joinPublicGroup(groupId, kit::weakCallback(*this, [](Self& s, im::GroupPtr, im::OptError e) {
                                              s.answered("加入群组失败，请重新操作", e);
                                              auto nav = s.navigationController();
                                              // answered has run by now, so the overlay is down
                                              // before the screen is popped. After a failure the
                                              // screen stays and the button can be tapped again.
                                              if (!e && nav) nav->popViewController(true);
                                          }));
}

void PublicGroupDetailViewController::applyJoinGroup(const std::string& groupId, const std::string& groupName,
                                                     const std::string& message) {
    // The prompt may have been open for a while since joinAction made this test, so it is made
    // again before sending.
    if (waiting_) return;
    waiting_ = true;
    UIViewControllerHUD::showHudInView(*this, *view(), "发送加群申请...");
    im::Client::shared()->applyJoinPublicGroup(
        groupId, groupName, message, kit::weakCallback(*this, [](Self& s, im::GroupPtr, im::OptError e) {
            // With no fixed text given, a failure shows the error's own description. Success
            // leaves the screen up, as the request has only been sent.
            s.answered(nullptr, e);
            if (!e) UIViewControllerHUD::showHint(s, "申请已发送");
        }));
}

void PublicGroupDetailViewController::answered(const char* failure, const im::OptError& error) {
    // Cleared on failure as well as success; otherwise one failed try would block the next.
    waiting_ = false;
    UIViewControllerHUD::hideHud(*this);
    if (error) UIViewControllerHUD::showHint(*this, failure ? std::string(failure) : error->description);
}

std::shared_ptr<kit::TableViewCell> PublicGroupDetailViewController::cellForRow(kit::TableView& table,
                                                                               kit::IndexPath ip) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Value1, kCellIdentifier);
    fill(*cell, ip.row);
    return cell;
}

// Fills both the table's cells and the sizing cell, so a height is measured with the same text and
// label settings as are shown. The wrapping is set for each row because a reused cell may come
// from the other one.
void PublicGroupDetailViewController::fill(kit::TableViewCell& cell, int row) const {
    // A long description wraps within the row, which grows with it.
    cell.detailTextLabel()->setNumberOfLines(row == 0 ? 1 : 0);
    cell.detailTextLabel()->setLineBreakMode(row == 0 ? kit::LineBreakMode::TruncateTail : kit::LineBreakMode::CharWrap);
    if (row == 0) {
        cell.textLabel()->setText("群主");
        cell.detailTextLabel()->setText(group_ ? group_->owner() : "");
    } else {
        cell.textLabel()->setText("群组简介");
        cell.detailTextLabel()->setText(group_ ? group_->description() : "");
    }
}

double PublicGroupDetailViewController::heightForRow(kit::TableView& table, kit::IndexPath ip) {
    if (ip.row == 0) return 50;
    if (!sizingCell_) sizingCell_ = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Value1, kCellIdentifier);
    fill(*sizingCell_, 1);
    // The label's width is known only after a layout at the table's width; the height of 50 here
    // is just a starting value.
    sizingCell_->setFrame(kit::Rect(0, 0, table.bounds().width(), 50));
    sizingCell_->layoutIfNeeded();
    const auto& label = *sizingCell_->detailTextLabel();
    return descriptionHeight(label.text(), label.font(), label.frame().width());
}
