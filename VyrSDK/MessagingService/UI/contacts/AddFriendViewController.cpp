/*
 * Runs the add-friend flow from typed name to sent request. A search trims and checks the name,
 * then makes it the single entry of dataSource_, which the table methods show as a row. A tap
 * turns the row back into a name, checks it against the contact list, stores it in promptedName_
 * and opens the message prompt. The prompt's callback composes the message and sends it to that
 * stored name, not to whatever row is showing by then. Success pops the screen; failure leaves it
 * open for another try.
 */
#include "VyrSDK/MessagingService/UI/contacts/AddFriendViewController.h"

#include <algorithm>

#include "VyrSDK/MessagingService/UI/contacts/AddFriendCell.h"
#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/ChatBarItems.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"

namespace {

// Cuts spaces, tabs and line ends from both ends and keeps those inside. For "  bob " the first
// kept index is 2 and the last 4, so 3 characters remain. A blank text gives an empty string,
// which searchAction takes as nothing to search for.
std::string trimmed(const std::string& s) {
    const char* space = " \t\r\n";
    auto first = s.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// The notice has no delegate, so pressing its button does not reach alertViewClickedButtonAtIndex,
// which deals with the message prompt alone.
void showAlert(const std::string& title, const std::string& message) {
    auto alert = std::make_shared<kit::AlertView>(title, message, std::weak_ptr<kit::AlertViewDelegate>(), "确定");
    alert->show();
}

}  // namespace

AddFriendViewController::AddFriendViewController(kit::TableViewStyle style) : kit::TableViewController(style) {}

std::shared_ptr<kit::View> AddFriendViewController::headerView() {
    if (!headerView_) {
        // The height of 60 fits the search field, 40 high at y 10, with 10 left below it.
        headerView_ = std::make_shared<kit::View>(kit::Rect(0, 0, tableView()->bounds().width(), 60));
        headerView_->setBackgroundColor(kit::Color::rgba(0.88, 0.88, 0.88, 1));
    }
    return headerView_;
}

std::shared_ptr<kit::TextField> AddFriendViewController::textField() {
    view();  // loaded first: its set-up makes the field
    // Tested after the load, not before: viewDidLoad calls this method too and may have made the
    // field by now. Making a second one would leave the member pointing at a field other than the
    // one on screen.
    if (!textField_) {
        textField_ = std::make_shared<kit::TextField>(kit::Rect(10, 10, view()->bounds().width() - 20, 40));
        textField_->layer().setBorderColor(kit::Color::lightGray());
        textField_->layer().setBorderWidth(0.5);
        textField_->layer().setCornerRadius(3);
        // An empty view 5 wide keeps the text off the field's border.
        textField_->setLeftView(std::make_shared<kit::View>(kit::Rect(0, 0, 5, 30)));
        textField_->setLeftViewMode(kit::TextFieldViewMode::Always);
        textField_->setClearButtonMode(kit::TextFieldViewMode::WhileEditing);
        textField_->setFont(kit::Font::system(15));
        textField_->setBackgroundColor(kit::Color::white());
        textField_->setPlaceholder("输入要查找的好友");
        textField_->setReturnKeyType(kit::ReturnKeyType::Done);
        textField_->setDelegate(std::dynamic_pointer_cast<kit::TextFieldDelegate>(sharedController()));
    }
    return textField_;
}

void AddFriendViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setEdgesForExtendedLayout(kit::RectEdge::None);
    setTitle("添加好友");
    view()->setBackgroundColor(kit::Color::white());
    auto table = tableView();
    table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    table->setTableHeaderView(headerView());
    auto footer = std::make_shared<kit::View>();
    footer->setBackgroundColor(kit::Color::gray());
    table->setTableFooterView(footer);

    auto searchButton = ChatBarItems::textButton("搜索");
    // The button ends up in this controller's own navigation item, so a callback holding the
    // controller strongly would keep the two alive through each other.
    searchButton->addTarget(kit::weakCallback(*this, [](AddFriendViewController& s, kit::Control&) { s.searchAction(); }),
                            kit::ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(std::make_shared<kit::BarButtonItem>(searchButton));

    navigationItem().setLeftBarButtonItem(ChatBarItems::backItem(*this));

    // Over the header band, in the table itself (it scrolls with the rows).
    view()->addSubview(textField());
}

// The return key just closes the keyboard; the search is started by the bar button.
bool AddFriendViewController::textFieldShouldReturn(kit::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void AddFriendViewController::searchAction() {
    auto field = textField();
    field->resignFirstResponder();
    const std::string name = trimmed(field->text());
    if (name.empty()) return;

    // An exact comparison: a name that differs in letter case passes as another user.
    if (name == im::Client::shared()->currentUsername()) {
        showAlert("提示", "不能添加自己为好友");
        return;
    }
    for (const auto& apply : ApplyViewController::shareController()->dataSource()) {
        // Other kinds of request from the same name do not stop the search.
        if (apply->style().value_or(-1) == ApplyViewController::ApplyStyleFriend &&
            apply->applicantUsername() == name) {
            showAlert("提示", name + "已经给你发来了申请");
            return;
        }
    }
    // Replaces the earlier result, so a search leaves one row at most. The checks above return
    // before this point, so a blank or refused name leaves the previous row showing.
    dataSource_ = {name};
    tableView()->reloadData();
}

// Being in the contact list is not enough: an entry whose follow state is none does not count as a
// friend, and hasSendBuddyRequest looks at those entries instead.
bool AddFriendViewController::didBuddyExist(const std::string& username) const {
    auto contacts = im::Client::shared()->contacts();
    return std::any_of(contacts.begin(), contacts.end(), [&](const im::Contact& c) {
        return c.username == username && c.followState != im::Contact::kFollowNone;
    });
}

// True for a contact not yet followed whose approval is pending. The follow state test keeps one
// entry from matching both this and didBuddyExist.
bool AddFriendViewController::hasSendBuddyRequest(const std::string& username) const {
    auto contacts = im::Client::shared()->contacts();
    return std::any_of(contacts.begin(), contacts.end(), [&](const im::Contact& c) {
        return c.username == username && c.followState == im::Contact::kFollowNone && c.isPendingApproval;
    });
}

// Maps a row to its name, or to none outside section 0 or the current list. With one result, row 0
// gives the name and row 1 gives none, so a path kept from an older list cannot read past the end.
std::optional<std::string> AddFriendViewController::rowName(kit::IndexPath indexPath) const {
    if (indexPath.section != 0 || indexPath.row < 0 || size_t(indexPath.row) >= dataSource_.size()) return std::nullopt;
    return dataSource_[size_t(indexPath.row)];
}

void AddFriendViewController::didSelectRow(kit::TableView& table, kit::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    selectedIndexPath_ = indexPath;
    auto name = rowName(indexPath);
    if (!name) return;
    if (didBuddyExist(*name)) {
        showAlert("'" + *name + "'已经是你的好友了!", "");
    } else if (hasSendBuddyRequest(*name)) {
        showAlert("您已向'" + *name + "'发送好友请求了!", "");
    } else {
        // Must be set before the prompt opens, as showMessageAlertView does not set it and the
        // answer is sent to whatever name is stored here.
        promptedName_ = *name;
        showMessageAlertView();
    }
}

void AddFriendViewController::showMessageAlertView() {
    auto self = std::dynamic_pointer_cast<kit::AlertViewDelegate>(sharedController());
    // Kept in a member so that the callback can recognise this alert by its address.
    messagePrompt_ = std::make_shared<kit::AlertView>("", "说点啥子吧", self, "取消", std::vector<std::string>{"确定"});
    messagePrompt_->setAlertViewStyle(kit::AlertViewStyle::PlainTextInput);
    messagePrompt_->show();
}

// The typed text is not trimmed, so a single space counts as a text and gets the "：" form.
std::string AddFriendViewController::applyMessage(const std::string& me, const std::string& typed) {
    // Put together, never used as a format: the user's text may hold "%".
    return typed.empty() ? me + " 邀请你为好友" : me + "：" + typed;
}

void AddFriendViewController::alertViewClickedButtonAtIndex(kit::AlertView& alert, int index) {
    if (&alert != messagePrompt_.get()) return;
    // Moving the pointer out empties the member, so a second callback for the same alert fails the
    // test above and sends nothing. The local copy keeps the alert alive while its text field is
    // read below.
    auto prompt = std::move(messagePrompt_);
    if (index == alert.cancelButtonIndex()) return;
    const std::string typed = alert.textFieldAtIndex(0)->text();
    const std::string message = applyMessage(im::Client::shared()->currentUsername(), typed);
    sendFriendApply(promptedName_, message);
}

// Sends without the prompt and without the contact checks that didSelectRow makes; a row with no
// name does nothing.
void AddFriendViewController::sendFriendApplyAtIndexPath(kit::IndexPath indexPath, const std::string& message) {
    if (auto name = rowName(indexPath)) sendFriendApply(*name, message);
}

void AddFriendViewController::sendFriendApply(const std::string& username, const std::string& message) {
    if (username.empty()) return;
    UIViewControllerHUD::showHudInView(*this, *view(), "正在发送申请...");
    im::OptError error = im::Client::shared()->sendFriendRequest(username, message);
    // Hidden before the result is looked at, so that neither outcome leaves the progress display
    // up.
    UIViewControllerHUD::hideHud(*this);
    if (error) {
        UIViewControllerHUD::showHint(*this, "发送申请失败，请重新操作");
        return;
    }
    UIViewControllerHUD::showHint(*this, "发送申请成功");
    // Without a navigation controller the request still counts as sent and the screen stays.
    if (auto nav = navigationController()) nav->popViewController(true);
}

int AddFriendViewController::numberOfRows(kit::TableView&, int) { return int(dataSource_.size()); }

std::shared_ptr<kit::TableViewCell> AddFriendViewController::cellForRow(kit::TableView& table,
                                                                        kit::IndexPath indexPath) {
    // The cast gives null when there is no row to reuse and also when the reused row is of another
    // type; both cases get a new cell. Image and text are set every time, so a reused row keeps
    // nothing of its former name.
    auto cell = std::dynamic_pointer_cast<AddFriendCell>(table.dequeueReusableCell(kCellIdentifier));
    if (!cell) cell = std::make_shared<AddFriendCell>(kit::TableViewCellStyle::Default, kCellIdentifier);
    cell->imageView()->setImage(kit::Image::named(kHeadImage));
    cell->textLabel()->setText(rowName(indexPath).value_or(""));
    return cell;
}
