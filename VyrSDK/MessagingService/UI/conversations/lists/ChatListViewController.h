#pragma once
// "聊天": one row per conversation the messaging library holds, newest
// latest message first, each with the partner's name (a group's subject), a
// head image, a summary of the latest message, its time and the unread count.
// A tap opens the chat (its messages marked read), a swipe deletes the
// conversation (its messages stay in the library's store), the search bar
// filters by partner name or group id, a pull reloads, and the navigation
// bar's button opens the contact list.
//
// The application delegate makes it once and keeps it; its refreshDataSource
// keeps the list current while it is hidden. While on screen it also listens
// to the library's chat events itself (registered on appearing, removed on
// disappearing and when it goes).
//
// Conversations with equal latest times keep the library's order (stable).
// Main thread only; search results hold the screen weakly.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/EMBaseViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/EMSearchBar.h"
#include "VyrSDK/MessagingService/UI/contacts/EMSearchDisplayController.h"
#include "platform/im/Conversation.h"
#include "platform/im/Group.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/RefreshControl.h"
#include "platform/kit/ui/TableView.h"

class ChatListCell;

class ChatListViewController : public EMBaseViewController,
                               public kit::TableViewDataSource,
                               public kit::TableViewDelegate,
                               public kit::SearchBarDelegate,
                               public kit::SearchDisplayDelegate,
                               public kit::RefreshControlDelegate {
public:
    static constexpr const char* kCellIdentifier = "chatListCell";
    static constexpr const char* kResultCellIdentifier = "ChatListCell";
    static constexpr const char* kSingleHead = "Resource.bundle/images/EMChat/chatListCell/chatListCellHead.png";
    static constexpr const char* kPublicHead = "Resource.bundle/images/EMChat/ChatGroup/groupPublicHeader";
    static constexpr const char* kPrivateHead = "Resource.bundle/images/EMChat/ChatGroup/groupPrivateHeader";
    static constexpr const char* kContactsButtonImage = "Resource.bundle/images/EMChat/Contacts/btn_contacts@2x.png";
    static constexpr const char* kNetworkFailed = "当前网络连接失败";
    // Shown in the banner while the library is signed in nowhere (it cannot keep the messages here).
    static constexpr const char* kChatUnavailable = "聊天暂不可用";

    ChatListViewController();
    ~ChatListViewController() override;

    // The rows, in display order; replaced whole by each refresh.
    const std::vector<im::ConversationPtr>& dataSource() const { return dataSource_; }
    std::shared_ptr<kit::TableView> tableView();
    std::shared_ptr<EMSearchBar> searchBar();
    std::shared_ptr<kit::RefreshControl> slimeView();
    std::shared_ptr<kit::View> networkStateView();
    std::shared_ptr<EMSearchDisplayController> searchController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void refreshDataSource();
    // The library's conversations, newest latest message first; those without
    // messages last. Equal times keep the library's order.
    static std::vector<im::ConversationPtr> loadDataSource();
    static std::string subTitleMessageByConversation(const im::Conversation& conversation);
    static std::string lastMessageTimeByConversation(const im::Conversation& conversation);
    static int64_t unreadMessageCountByConversation(const im::Conversation& conversation);
    void registerNotifications();
    void unregisterNotifications();
    // 1 (connection failed) shows the banner over the list; anything else removes it.
    void networkChanged(unsigned state);
    void contactBtnTouchAction();

    // ---- table
    int numberOfRows(kit::TableView&, int) override { return int(dataSource_.size()); }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override;
    void didSelectRow(kit::TableView& table, kit::IndexPath indexPath) override;
    bool canEditRow(kit::TableView&, kit::IndexPath) override { return true; }
    kit::TableViewCellEditingStyle editingStyleForRow(kit::TableView&, kit::IndexPath) override {
        return kit::TableViewCellEditingStyle::Delete;
    }
    void commitEditingStyle(kit::TableView& table, kit::TableViewCellEditingStyle style,
                            kit::IndexPath indexPath) override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;

    // ---- search
    void searchBarTextDidBeginEditing(kit::SearchBar& bar) override;
    void searchBarTextDidChange(kit::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(kit::SearchBar& bar) override;
    void searchBarCancelButtonClicked(kit::SearchBar& bar) override;

    void refreshControlDidStartRefreshing(kit::RefreshControl& control) override;

    // ---- the library's chat events (while registered)
    void unreadCountChanged() override { refreshDataSource(); }
    void groupListUpdated(const std::vector<im::GroupPtr>&, const im::OptError&) override { refreshDataSource(); }
    void offlineMessagesWillArrive() override;
    void offlineMessagesReceived(const std::vector<im::MessagePtr>&) override;

private:
    using Self = ChatListViewController;  // as the callbacks name the screen
    void configure(ChatListCell& cell, const im::Conversation& conversation, size_t row,
                   const std::vector<im::GroupPtr>& groups) const;
    im::ConversationPtr resultAt(size_t row) const;
    void showBanner();
    void openChat(const im::Conversation& conversation, const std::string& title, bool fromList);

    std::vector<im::ConversationPtr> dataSource_;
    std::shared_ptr<kit::TableView> tableView_;
    std::shared_ptr<EMSearchBar> searchBar_;
    std::shared_ptr<kit::RefreshControl> slimeView_;
    std::shared_ptr<kit::View> networkStateView_;
    std::shared_ptr<kit::Label> networkStateLabel_;
    unsigned networkState_ = 0;
    std::shared_ptr<EMSearchDisplayController> searchController_;
    bool registered_ = false;
};
