#pragma once
// A search display whose results table needs no data-source or delegate code
// in the owning screen: the screen fills resultsSource with the matching items
// and supplies the rows through hooks; a missing hook falls back to a default
// (an empty BaseTableViewCell, not editable, 50 points high, taps do nothing).
// The controller never changes resultsSource itself: the screen refills it and
// reloads searchResultsTableView when its filter reports new results.

#include <any>
#include <functional>
#include <memory>
#include <vector>

#include "platform/kit/ui/IndexPath.h"
#include "platform/kit/ui/SearchDisplayController.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TableViewCell.h"

class EMSearchDisplayController : public kit::SearchDisplayController,
                                  public kit::TableViewDataSource,
                                  public kit::TableViewDelegate {
public:
    static constexpr const char* kResultsTitle = "搜索结果";
    static constexpr const char* kDefaultCellIdentifier = "ContactListCell";
    static constexpr double kDefaultRowHeight = 50;

    using CellHook = std::function<std::shared_ptr<kit::TableViewCell>(kit::TableView&, kit::IndexPath)>;
    using CanEditHook = std::function<bool(kit::TableView&, kit::IndexPath)>;
    using HeightHook = std::function<double(kit::TableView&, kit::IndexPath)>;
    using RowHook = std::function<void(kit::TableView&, kit::IndexPath)>;

    // The controller answers its own results table; use this, not the constructor.
    static std::shared_ptr<EMSearchDisplayController> make(std::shared_ptr<kit::SearchBar> searchBar,
                                                           std::weak_ptr<kit::ViewController> contentsController);
    EMSearchDisplayController(std::shared_ptr<kit::SearchBar> searchBar,
                              std::weak_ptr<kit::ViewController> contentsController);

    // One row per item, in order; the items are whatever the screen searches.
    std::vector<std::any>& resultsSource() { return resultsSource_; }
    const std::vector<std::any>& resultsSource() const { return resultsSource_; }
    void setResultsSource(std::vector<std::any> items) { resultsSource_ = std::move(items); }
    kit::TableViewCellEditingStyle editingStyle() const { return editingStyle_; }
    void setEditingStyle(kit::TableViewCellEditingStyle s) { editingStyle_ = s; }

    // Written once by the screen right after making the controller; the hooks
    // should hold the screen weakly (the screen holds the controller).
    CellHook cellForRowAtIndexPathCompletion;
    CanEditHook canEditRowAtIndexPath;
    HeightHook heightForRowAtIndexPathCompletion;
    RowHook didSelectRowAtIndexPathCompletion;
    RowHook didDeselectRowAtIndexPathCompletion;

    // ---- the results table
    int numberOfRows(kit::TableView&, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    bool canEditRow(kit::TableView& table, kit::IndexPath indexPath) override;
    kit::TableViewCellEditingStyle editingStyleForRow(kit::TableView&, kit::IndexPath) override { return editingStyle_; }
    double heightForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    void didSelectRow(kit::TableView& table, kit::IndexPath indexPath) override;
    void didDeselectRow(kit::TableView& table, kit::IndexPath indexPath) override;

private:
    std::vector<std::any> resultsSource_;
    kit::TableViewCellEditingStyle editingStyle_ = kit::TableViewCellEditingStyle::Delete;
};
