#pragma once
// "选择联系人": the user's contacts in letter sections, each row with a
// selection circle, a search bar that filters the contacts by user name as
// the user types, and a strip at the bottom with the head of every chosen
// contact beside a confirm button that counts them ("确定(n)"). Confirming
// hands the chosen contact records to the delegate and closes the screen.
//
// Opened from a group with its members as fixed members: those who are also
// contacts show chosen, cannot be changed, are counted, and are never handed
// back. Choices made in the search results are choices in the list too and
// survive later keystrokes and the end of the search. A row shows the nick
// name when one is known, else the user name. Main thread only; the filter
// works on a copy of the contacts and its late results reach only a screen
// that is still there.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/EMSearchBar.h"
#include "VyrSDK/MessagingService/UI/contacts/EMSearchDisplayController.h"
#include "VyrSDK/MessagingService/UI/groups/EMChooseViewController.h"
#include "platform/im/Contact.h"
#include "platform/kit/ui/ScrollView.h"

class BaseTableViewCell;

class ContactSelectionViewController : public EMChooseViewController, public kit::SearchBarDelegate {
public:
    using NickMap = std::map<std::string, std::string>;
    using ContactRecord = std::shared_ptr<const im::Contact>;
    static constexpr const char* kCellIdentifier = "ContactListCell";
    static constexpr const char* kHeadImage = "Resource.bundle/images/EMChat/chatListCell/chatListCellHead.png";
    static constexpr double kStripHeight = 50;

    ContactSelectionViewController();
    explicit ContactSelectionViewController(std::vector<std::string> blockSelectedUsernames);

    static ContactRecord contactOf(const ChooseRecord& record) {
        return std::static_pointer_cast<const im::Contact>(record);
    }

    const std::optional<NickMap>& dictNicks() const { return dictNicks_; }
    void setDictNicks(std::optional<NickMap> nicks) { dictNicks_ = std::move(nicks); }
    const std::vector<ChooseRecord>& contactsSource() const { return contactsSource_; }
    const std::vector<ChooseRecord>& selectedContacts() const { return selectedContacts_; }
    const std::optional<std::vector<std::string>>& blockSelectedUsernames() const { return blockSelectedUsernames_; }
    std::shared_ptr<EMSearchBar> searchBar();
    std::shared_ptr<EMSearchDisplayController> searchController();
    std::shared_ptr<kit::View> footerView();
    std::shared_ptr<kit::ScrollView> footerScrollView() const { return footerScrollView_; }
    std::shared_ptr<kit::Button> doneButton() const { return doneButton_; }

    bool isBlockUsername(const std::string& username) const;
    void reloadFooterView();
    // The text a contact is shown with: the nick when one is known, else the user name.
    std::string displayName(const std::string& username) const;

    void viewDidLoad() override;
    void loadDataSource() override;
    void doneAction() override;

    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    bool canEditRow(kit::TableView&, kit::IndexPath indexPath) override;
    void didSelectRow(kit::TableView&, kit::IndexPath indexPath) override;
    void didDeselectRow(kit::TableView&, kit::IndexPath indexPath) override;

    bool searchBarShouldBeginEditing(kit::SearchBar& bar) override;
    void searchBarTextDidChange(kit::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(kit::SearchBar& bar) override;
    void searchBarCancelButtonClicked(kit::SearchBar& bar) override;

private:
    std::shared_ptr<kit::TableViewCell> rowCell(kit::TableView& table, const ChooseRecord& record);
    ChooseRecord resultAt(size_t row) const;
    std::optional<kit::IndexPath> mainIndexPathOf(const ChooseRecord& record) const;
    bool isChosen(const ChooseRecord& record) const;
    void choose(const ChooseRecord& record);
    void unchoose(const ChooseRecord& record);
    void showResults(const std::vector<ChooseRecord>& found);
    void selectResult(kit::TableView& results, kit::IndexPath indexPath);
    void deselectResult(kit::TableView& results, kit::IndexPath indexPath);

    std::optional<NickMap> dictNicks_;
    std::vector<ChooseRecord> contactsSource_;
    std::vector<ChooseRecord> selectedContacts_;
    std::optional<std::vector<std::string>> blockSelectedUsernames_;
    std::shared_ptr<EMSearchBar> searchBar_;
    std::shared_ptr<EMSearchDisplayController> searchController_;
    std::shared_ptr<kit::View> footerView_;
    std::shared_ptr<kit::ScrollView> footerScrollView_;
    std::shared_ptr<kit::Button> doneButton_;
};
