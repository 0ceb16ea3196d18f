#pragma once
// Runs a search over a screen: while the search bar is being edited it is
// active, dims the screen's content below the bar and, once there is search
// text, shows its own results table there. The results table asks the
// screen's results data source and delegate, which tell it from the screen's
// own table by the table argument. Each change of the search text asks the
// display delegate whether to reload the results (default yes). The cancel
// button ends the search: text cleared, keyboard away, results gone.

#include <memory>
#include <string>

#include "platform/kit/ui/SearchBar.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/ViewController.h"

namespace kit {

class SearchDisplayController;

class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void searchDisplayControllerWillBeginSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerDidBeginSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerWillEndSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerDidEndSearch(SearchDisplayController&) {}
    virtual bool shouldReloadTableForSearchString(SearchDisplayController&, const std::string& /*text*/) { return true; }
};

class SearchDisplayController : public SearchBarDelegate, public std::enable_shared_from_this<SearchDisplayController> {
public:
    // Call start() once the controller is held by a shared pointer (make() does both).
    SearchDisplayController(std::shared_ptr<SearchBar> searchBar, std::weak_ptr<ViewController> contentsController);
    static std::shared_ptr<SearchDisplayController> make(std::shared_ptr<SearchBar> searchBar,
                                                         std::weak_ptr<ViewController> contentsController);
    ~SearchDisplayController() override;
    void start();

    std::shared_ptr<SearchBar> searchBar() const { return searchBar_; }
    std::shared_ptr<ViewController> searchContentsController() const { return contents_.lock(); }
    std::shared_ptr<TableView> searchResultsTableView() const { return results_; }

    SearchDisplayDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(std::weak_ptr<SearchDisplayDelegate> d) { delegate_ = std::move(d); }
    void setSearchResultsDataSource(std::weak_ptr<TableViewDataSource> d) { results_->setDataSource(std::move(d)); }
    void setSearchResultsDelegate(std::weak_ptr<TableViewDelegate> d) { results_->setDelegate(std::move(d)); }
    const std::string& searchResultsTitle() const { return resultsTitle_; }
    void setSearchResultsTitle(std::string t) { resultsTitle_ = std::move(t); }

    bool isActive() const { return active_; }
    void setActive(bool active, bool animated = false);
    // Whether the results table is on screen (active with search text).
    bool showsResults() const { return results_->superviewPtr() != nullptr && !results_->isHidden(); }
    // The dimming cover shown while active without search text (a tap on it ends the search).
    std::shared_ptr<View> dimmingView() const { return dimming_; }

    // ---- the search bar's events
    void searchBarTextDidBeginEditing(SearchBar&) override;
    void searchBarTextDidChange(SearchBar&, const std::string& text) override;
    void searchBarCancelButtonClicked(SearchBar&) override;

private:
    void place();
    void refreshVisibility();
    std::shared_ptr<SearchBar> searchBar_;
    std::weak_ptr<ViewController> contents_;
    std::weak_ptr<SearchDisplayDelegate> delegate_;
    std::shared_ptr<TableView> results_;
    std::shared_ptr<View> dimming_;
    std::string resultsTitle_;
    bool active_ = false;
};

}  // namespace kit
