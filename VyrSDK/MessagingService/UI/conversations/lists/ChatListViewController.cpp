#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListViewController.h"

#include <algorithm>
#include <any>

#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListCell.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/ConvertToCommonEmoticonsHelper.h"
#include "VyrSDK/MessagingService/UI/conversations/NSDateCategory.h"
#include "VyrSDK/MessagingService/UI/contacts/lists/ContactsViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/RealtimeSearchUtil.h"
#include "VyrSDK/MessagingService/UI/contacts/SearchableListParts.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/im/MessageBody.h"
#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"

namespace {

// The first group of the user's list with that id, or none.
im::GroupPtr groupOf(const std::vector<im::GroupPtr>& groups, const std::string& id) {
    for (const auto& g : groups)
        if (g && g->groupId() == id) return g;
    return nullptr;
}

}  // namespace

ChatListViewController::ChatListViewController() = default;

ChatListViewController::~ChatListViewController() {
    unregisterNotifications();
    if (tableView_) {
        tableView_->setDataSource(std::weak_ptr<kit::TableViewDataSource>());
        tableView_->setDelegate(std::weak_ptr<kit::TableViewDelegate>());
    }
    if (slimeView_) slimeView_->setDelegate(std::weak_ptr<kit::RefreshControlDelegate>());
}

// ---- views, made on first use

std::shared_ptr<EMSearchBar> ChatListViewController::searchBar() {
    if (!searchBar_)
        searchBar_ = SearchableListParts::searchBar(
            view()->bounds().width(), std::dynamic_pointer_cast<kit::SearchBarDelegate>(sharedController()));
    return searchBar_;
}

std::shared_ptr<kit::TableView> ChatListViewController::tableView() {
    if (!tableView_) {
        const kit::Rect b = view()->bounds();
        const double top = searchBar()->bounds().height();
        tableView_ = std::make_shared<kit::TableView>(kit::Rect(0, top, b.width(), b.height() - top),
                                                      kit::TableViewStyle::Plain);
        tableView_->setAutoresizingMask(kit::Autoresizing::FlexibleHeight);
        tableView_->setBackgroundColor(kit::Color::white());
        auto self = sharedController();
        tableView_->setDelegate(std::dynamic_pointer_cast<kit::TableViewDelegate>(self));
        tableView_->setDataSource(std::dynamic_pointer_cast<kit::TableViewDataSource>(self));
        tableView_->setTableFooterView(std::make_shared<kit::View>());
        tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    }
    return tableView_;
}

std::shared_ptr<kit::RefreshControl> ChatListViewController::slimeView() {
    if (!slimeView_) {
        slimeView_ = SearchableListParts::refreshControl(
            std::dynamic_pointer_cast<kit::RefreshControlDelegate>(sharedController()));
        slimeView_->setBackgroundColor(kit::Color::white());
    }
    return slimeView_;
}

std::shared_ptr<kit::View> ChatListViewController::networkStateView() {
    if (!networkStateView_) {
        const double width = tableView()->bounds().width(), height = 44;
        networkStateView_ = std::make_shared<kit::View>(kit::Rect(0, 0, width, height));
        networkStateView_->setBackgroundColor(kit::Color::rgba(1, 199 / 255.0, 199 / 255.0, 0.5));
        auto image = std::make_shared<kit::ImageView>(kit::Rect(10, (height - 20) / 2, 20, 20));
        image->setImage(kit::Image::named("Resource.bundle/images/EMChat/ChatView/messageSendFail"));
        networkStateView_->addSubview(image);
        const double x = image->frame().maxX() + 5;
        auto label = std::make_shared<kit::Label>(kit::Rect(x, 0, width - (image->frame().maxX() + 15), height));
        label->setFont(kit::Font::system(15));
        label->setTextColor(kit::Color::gray());
        label->setBackgroundColor(kit::Color::clear());
        label->setText(kNetworkFailed);
        networkStateView_->addSubview(label);
        networkStateLabel_ = label;
    }
    return networkStateView_;
}

std::shared_ptr<EMSearchDisplayController> ChatListViewController::searchController() {
    if (!searchController_) {
        searchController_ = EMSearchDisplayController::make(searchBar(), sharedController());
        searchController_->setDelegate(std::dynamic_pointer_cast<kit::SearchDisplayDelegate>(sharedController()));
        searchController_->searchResultsTableView()->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
        auto weak = kit::weakSelf(*this);
        searchController_->cellForRowAtIndexPathCompletion = [weak](kit::TableView& table, kit::IndexPath ip) {
            auto cell = std::dynamic_pointer_cast<ChatListCell>(table.dequeueReusableCell(kResultCellIdentifier));
            if (!cell) cell = std::make_shared<ChatListCell>(kit::TableViewCellStyle::Default, kResultCellIdentifier);
            auto self = weak.lock();
            if (auto conversation = self ? self->resultAt(size_t(ip.row)) : nullptr)
                self->configure(*cell, *conversation, size_t(ip.row), im::Client::shared()->groups());
            return std::static_pointer_cast<kit::TableViewCell>(cell);
        };
        searchController_->heightForRowAtIndexPathCompletion = [](kit::TableView&, kit::IndexPath) {
            return ChatListCell::tableViewHeightForRow();
        };
        searchController_->didSelectRowAtIndexPathCompletion =
            kit::weakCallback(*this, [](Self& self, kit::TableView& table, kit::IndexPath ip) {
                table.deselectRow(ip, true);
                self.searchBar()->endEditing(true);
                // Titled by the partner's name or the group's id, as found.
                if (auto conversation = self.resultAt(size_t(ip.row)))
                    self.openChat(*conversation, conversation->chatter(), false);
            });
    }
    return searchController_;
}

// ---- life

void ChatListViewController::viewDidLoad() {
    EMBaseViewController::viewDidLoad();
    view()->addSubview(searchBar());
    view()->addSubview(tableView());
    tableView()->addSubview(slimeView());
    networkStateView();
    searchController();

    auto contacts = std::make_shared<kit::Button>(kit::Rect(0, 0, 44, 44));
    contacts->setImage(kit::Image::named(kContactsButtonImage), kit::ControlState::Normal);
    contacts->addTarget(kit::weakCallback(*this, [](Self& self, kit::Control&) { self.contactBtnTouchAction(); }),
                        kit::ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(std::make_shared<kit::BarButtonItem>(contacts));
}

void ChatListViewController::viewWillAppear(bool animated) {
    EMBaseViewController::viewWillAppear(animated);
    refreshDataSource();
    registerNotifications();
}

void ChatListViewController::viewWillDisappear(bool animated) {
    EMBaseViewController::viewWillDisappear(animated);
    unregisterNotifications();
}

void ChatListViewController::registerNotifications() {
    unregisterNotifications();
    im::Client::shared()->addDelegate(std::dynamic_pointer_cast<im::ChatDelegate>(sharedController()));
    registered_ = true;
}

void ChatListViewController::unregisterNotifications() {
    if (!registered_) return;
    im::Client::shared()->removeDelegate(this);
    registered_ = false;
}

// ---- the rows

void ChatListViewController::refreshDataSource() {
    dataSource_ = loadDataSource();
    if (tableView_) {
        showBanner();
        tableView_->reloadData();
    }
    UIViewControllerHUD::hideHud(*this);
}

std::vector<im::ConversationPtr> ChatListViewController::loadDataSource() {
    struct Keyed {
        int64_t stamp;
        im::ConversationPtr conversation;
    };
    // Each conversation's latest time read once: the library reads it from its store.
    std::vector<Keyed> keyed;
    for (auto& c : im::Client::shared()->conversations()) {
        if (!c) continue;
        auto latest = c->latestMessage();
        keyed.push_back({latest ? latest->timestamp() : 0, std::move(c)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.stamp > b.stamp; });
    std::vector<im::ConversationPtr> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(std::move(k.conversation));
    return out;
}

std::string ChatListViewController::subTitleMessageByConversation(const im::Conversation& conversation) {
    auto latest = conversation.latestMessage();
    if (!latest) return "";
    const auto bodies = latest->bodies();
    if (bodies.empty() || !bodies.back()) return "";
    const auto& body = bodies.back();
    switch (body->type()) {
        case im::BodyType::Text:
            if (auto text = std::dynamic_pointer_cast<im::TextBody>(body))
                return ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(text->text());
            return "";
        case im::BodyType::Image: return "[图片]";
        case im::BodyType::Video: return "[视频]";
        case im::BodyType::Location: return "[位置]";
        case im::BodyType::Voice: return "[声音]";
    }
    return "";
}

std::string ChatListViewController::lastMessageTimeByConversation(const im::Conversation& conversation) {
    auto latest = conversation.latestMessage();
    return latest ? NSDateCategory::formattedTimeFromTimeInterval(latest->timestamp()) : "";
}

int64_t ChatListViewController::unreadMessageCountByConversation(const im::Conversation& conversation) {
    return conversation.unreadMessagesCount();
}

void ChatListViewController::configure(ChatListCell& cell, const im::Conversation& conversation, size_t row,
                                       const std::vector<im::GroupPtr>& groups) const {
    cell.setName(conversation.chatter());
    if (!conversation.isGroup()) {
        cell.setPlaceholderImage(kit::Image::named(kSingleHead));
    } else {
        const char* head = kPublicHead;
        if (auto group = groupOf(groups, conversation.chatter())) {
            cell.setName(group->subject());
            head = group->isPublic() ? kPublicHead : kPrivateHead;
        }
        cell.setPlaceholderImage(kit::Image::named(head));
    }
    cell.setDetailMsg(subTitleMessageByConversation(conversation));
    cell.setTime(lastMessageTimeByConversation(conversation));
    cell.setUnreadCount(unreadMessageCountByConversation(conversation));
    cell.contentView()->setBackgroundColor(row % 2 == 1 ? kit::Color::rgba(246 / 255.0, 246 / 255.0, 246 / 255.0, 1)
                                                        : kit::Color::white());
    cell.setNeedsLayout();
}

std::shared_ptr<kit::TableViewCell> ChatListViewController::cellForRow(kit::TableView& table, kit::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<ChatListCell>(table.dequeueReusableCell(kCellIdentifier));
    if (!cell) cell = std::make_shared<ChatListCell>(kit::TableViewCellStyle::Default, kCellIdentifier);
    if (ip.row >= 0 && size_t(ip.row) < dataSource_.size())
        configure(*cell, *dataSource_[size_t(ip.row)], size_t(ip.row), im::Client::shared()->groups());
    return cell;
}

double ChatListViewController::heightForRow(kit::TableView&, kit::IndexPath) {
    return ChatListCell::tableViewHeightForRow();
}

void ChatListViewController::openChat(const im::Conversation& conversation, const std::string& title, bool fromList) {
    auto chat = ChatViewController::initWithChatter(conversation.chatter(), conversation.isGroup());
    chat->setTitle(title);
    if (fromList) chat->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(chat, true);
}

void ChatListViewController::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.row < 0 || size_t(ip.row) >= dataSource_.size()) return;
    auto conversation = dataSource_[size_t(ip.row)];
    std::string title = conversation->chatter();
    if (conversation->isGroup())
        if (auto group = groupOf(im::Client::shared()->groups(), title)) title = group->subject();
    conversation->markAllMessagesAsRead();
    openChat(*conversation, title, true);
}

void ChatListViewController::commitEditingStyle(kit::TableView& table, kit::TableViewCellEditingStyle style,
                                                kit::IndexPath ip) {
    if (style != kit::TableViewCellEditingStyle::Delete || ip.row < 0 || size_t(ip.row) >= dataSource_.size()) return;
    const auto conversation = dataSource_[size_t(ip.row)];
    // The messages stay in the library's store; only the conversation goes.
    if (!im::Client::shared()->removeConversation(conversation->chatter(), conversation->isGroup(), false)) {
        // Still held by the library: the list shows what it holds.
        UIViewControllerHUD::showHint(*this, "删除失败");
        refreshDataSource();
        return;
    }
    dataSource_.erase(dataSource_.begin() + ip.row);
    table.deleteRows({ip}, kit::TableViewRowAnimation::Fade);
}

void ChatListViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
    if (slimeView_ && &scrollView == tableView_.get()) slimeView_->scrollViewDidScroll();
}

void ChatListViewController::scrollViewDidEndDragging(kit::ScrollView& scrollView, bool) {
    if (slimeView_ && &scrollView == tableView_.get()) slimeView_->scrollViewDidEndDragging();
}

void ChatListViewController::refreshControlDidStartRefreshing(kit::RefreshControl& control) {
    refreshDataSource();
    control.endRefreshing();
}

void ChatListViewController::networkChanged(unsigned state) {
    networkState_ = state;
    showBanner();
}

void ChatListViewController::showBanner() {
    // The messages cannot be kept here (the library signed in nowhere), or the network is down.
    const bool unavailable = !im::Client::shared()->isSignedIn();
    auto banner = networkStateView();
    networkStateLabel_->setText(unavailable ? kChatUnavailable : kNetworkFailed);
    const bool shown = unavailable || networkState_ == 1;
    if (shown != (tableView()->tableHeaderView() == banner)) tableView()->setTableHeaderView(shown ? banner : nullptr);
}

void ChatListViewController::contactBtnTouchAction() {
    auto contacts = std::make_shared<ContactsViewController>();
    contacts->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(contacts, true);
}

// ---- search

im::ConversationPtr ChatListViewController::resultAt(size_t row) const {
    if (!searchController_ || row >= searchController_->resultsSource().size()) return nullptr;
    const auto* c = std::any_cast<im::ConversationPtr>(&searchController_->resultsSource()[row]);
    return c ? *c : nullptr;
}

void ChatListViewController::searchBarTextDidBeginEditing(kit::SearchBar& bar) { SearchableListParts::searchBegan(bar); }

void ChatListViewController::searchBarTextDidChange(kit::SearchBar&, const std::string& text) {
    // Matched by the partner's name or the group's id, never the subject.
    RealtimeSearchUtil::currentUtil().realtimeSearchWithSource<im::ConversationPtr>(
        dataSource_, text, [](const im::ConversationPtr& c) -> std::optional<std::string> { return c->chatter(); },
        kit::weakCallback(*this, [](Self& self, const std::vector<im::ConversationPtr>& found) {
            auto display = self.searchController();
            display->setResultsSource(std::vector<std::any>(found.begin(), found.end()));
            display->searchResultsTableView()->reloadData();
        }));
}

void ChatListViewController::searchBarSearchButtonClicked(kit::SearchBar& bar) { bar.resignFirstResponder(); }

void ChatListViewController::searchBarCancelButtonClicked(kit::SearchBar& bar) {
    SearchableListParts::searchCancelled(bar);
}

// ---- offline messages

void ChatListViewController::offlineMessagesWillArrive() { kit::logLine("开始接收离线消息"); }

void ChatListViewController::offlineMessagesReceived(const std::vector<im::MessagePtr>&) {
    kit::logLine("离线消息接收成功");
    refreshDataSource();
}
