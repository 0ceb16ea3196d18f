#pragma once
// "通讯录": two fixed rows (the request list with its untreated count, the
// user's groups) above the user's contacts in letter sections by the pinyin
// of their messaging user names (names without a reading under "#"). Rows
// show the contacts' nick names and head images from the user-info loader;
// until its first answer they are blank, and a contact without a usable nick
// name shows the user name. The signed-in user is listed too, but cannot be
// deleted, blocked or chatted with.
//
// A tap opens the request list, the user's groups (one screen, kept) or a
// one-to-one chat; a swipe deletes the contact (in the library, off the main
// thread; a refusal brings the row back with a hint); a long press offers to put the contact on the black list (the
// choice is remembered by user name, so a reload while the sheet is up never
// blocks someone else); the search finds contacts by user name; the side index
// leads to its letter's section; a pull fetches the list from the server.
//
// Main thread; the library's and the loader's answers and the search results
// hold the screen weakly and do nothing once it is gone.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"
#include "VyrSDK/MessagingService/UI/contacts/EMBaseViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/EMSearchBar.h"
#include "VyrSDK/MessagingService/UI/contacts/EMSearchDisplayController.h"
#include "platform/im/Contact.h"
#include "platform/kit/ui/ActionSheet.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/RefreshControl.h"
#include "platform/kit/ui/TableView.h"

class GroupListViewController;

class ContactsViewController : public EMBaseViewController,
                               public kit::TableViewDataSource,
                               public kit::TableViewDelegate,
                               public kit::SearchBarDelegate,
                               public kit::ActionSheetDelegate,
                               public BaseTableCellDelegate,
                               public kit::RefreshControlDelegate {
public:
    static constexpr double kRowHeight = 50;
    static constexpr double kHeaderHeight = 22;
    static constexpr const char* kHeadImage = "Resource.bundle/images/EMChat/chatListCell/chatListCellHead.png";
    static constexpr const char* kRequestImage = "Resource.bundle/images/EMChat/Contacts/newFriends";
    static constexpr const char* kGroupImage = "Resource.bundle/images/EMChat/ChatGroup/groupPrivateHeader";
    static constexpr const char* kAddImage = "Resource.bundle/images/EMChat/Contacts/add@2x.png";
    static constexpr const char* kRequestRowText = "申请与通知";
    static constexpr const char* kGroupRowText = "群组";
    static constexpr const char* kBlockButton = "加入黑名单";

    using NickDictionary = std::map<std::string, std::string>;

    ContactsViewController();
    ~ContactsViewController() override;

    // Every contact shown, the library's first and the signed-in user last.
    const std::vector<im::Contact>& contactsSource() const { return contactsSource_; }
    // One list per letter section, in the sections' order (empty ones kept).
    const std::vector<std::vector<im::Contact>>& dataSource() const { return dataSource_; }
    const std::vector<std::string>& sectionTitles() const { return sectionTitles_; }
    // Nothing until the user-info loader's first answer.
    const std::optional<NickDictionary>& dictNicks() const { return dictNicks_; }
    std::shared_ptr<kit::Label> unapplyCountLabel();
    std::shared_ptr<kit::TableView> tableView();
    std::shared_ptr<EMSearchBar> searchBar();
    std::shared_ptr<kit::RefreshControl> slimeView();
    std::shared_ptr<EMSearchDisplayController> searchController();
    // The user's groups, made on the first tap on the group row and kept.
    std::shared_ptr<GroupListViewController> groupController() const { return groupController_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void reloadDataSource();
    std::vector<std::vector<im::Contact>> sortDataArray(const std::vector<im::Contact>& contacts);
    void reloadApplyView();
    void addFriendAction();

    // ---- table: section 0 holds the request and group rows, section s + 1 letter section s
    int numberOfSections(kit::TableView&) override { return int(dataSource_.size()) + 1; }
    int numberOfRows(kit::TableView&, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override { return kRowHeight; }
    double heightForHeader(kit::TableView& table, int section) override;
    std::shared_ptr<kit::View> viewForHeader(kit::TableView& table, int section) override;
    std::vector<std::string> sectionIndexTitles(kit::TableView&) override;
    int sectionForSectionIndexTitle(kit::TableView&, const std::string& title, int index) override;
    void didSelectRow(kit::TableView& table, kit::IndexPath indexPath) override;
    bool canEditRow(kit::TableView&, kit::IndexPath indexPath) override { return indexPath.section > 0; }
    kit::TableViewCellEditingStyle editingStyleForRow(kit::TableView&, kit::IndexPath indexPath) override;
    void commitEditingStyle(kit::TableView& table, kit::TableViewCellEditingStyle style,
                            kit::IndexPath indexPath) override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;

    void cellImageViewLongPressAtIndexPath(kit::IndexPath indexPath) override;
    void actionSheetClickedButtonAtIndex(kit::ActionSheet& sheet, int index) override;

    // ---- search
    void searchBarTextDidBeginEditing(kit::SearchBar& bar) override;
    void searchBarTextDidChange(kit::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(kit::SearchBar& bar) override;
    void searchBarCancelButtonClicked(kit::SearchBar& bar) override;

    void refreshControlDidStartRefreshing(kit::RefreshControl& control) override;

private:
    using Self = ContactsViewController;  // as the callbacks name the screen
    const im::Contact* contactAt(kit::IndexPath indexPath) const;
    // Removes the contact's row from the table and the lists; false when it is not there.
    bool removeRowOf(const std::string& username);
    // Fills a row for a contact: nick name and head image once the loader has answered.
    void configure(BaseTableViewCell& cell, const im::Contact& contact) const;
    void openChat(const std::string& username);
    bool isMe(const std::string& username) const;
    void removeFailed(const std::string& hint);

    std::vector<im::Contact> contactsSource_;
    std::vector<std::vector<im::Contact>> dataSource_;
    std::vector<std::string> sectionTitles_;
    std::optional<NickDictionary> dictNicks_;
    std::optional<std::string> pendingBlock_;  // the user name the open sheet asks about
    std::shared_ptr<kit::Label> unapplyCountLabel_;
    std::shared_ptr<kit::TableView> tableView_;
    std::shared_ptr<EMSearchBar> searchBar_;
    std::shared_ptr<kit::RefreshControl> slimeView_;
    std::shared_ptr<EMSearchDisplayController> searchController_;
    std::shared_ptr<GroupListViewController> groupController_;
};
