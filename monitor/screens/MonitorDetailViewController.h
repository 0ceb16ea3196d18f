#pragma once
// The group screen: the entries of an organisational node (named after it),
// with a search bar over them. A tapped entry opens the camera list; the bar's
// add button opens device adding.
//
// The search matches each entry against the whole text typed so far, so
// deleting characters brings entries back; an empty text shows them all.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/screens/BaseSearchBarViewController.h"

class MonitorDetailViewController : public BaseSearchBarViewController,
                                    public kit::TableViewDataSource,
                                    public kit::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "searchcell";

    MonitorDetailViewController();

    // Set by the screen that pushes this one.
    std::vector<std::string> datasArray;
    // The entries of the search results; nullopt outside a search.
    std::optional<std::vector<std::string>> filteredPersons;

    void viewDidLoad() override;
    void addAction();
    void makeSubview();

    int numberOfRows(kit::TableView& table, int) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    void didSelectRow(kit::TableView& table, kit::IndexPath indexPath) override;

    void searchDisplayControllerWillBeginSearch(kit::SearchDisplayController&) override;
    bool shouldReloadTableForSearchString(kit::SearchDisplayController&, const std::string& text) override;
    void searchDisplayControllerDidEndSearch(kit::SearchDisplayController&) override;

private:
    const std::vector<std::string>& rows(const kit::TableView& table) const;
    kit::CancelToken layout_;
};
