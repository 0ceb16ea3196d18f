#pragma once
// A screen whose list is headed by a search bar: background image, the list
// filling the view, the search bar as its header and a search display over it.

#include <memory>

#include "app/base/BaseViewController.h"
#include "platform/kit/ui/SearchBar.h"
#include "platform/kit/ui/SearchDisplayController.h"
#include "platform/kit/ui/TableView.h"

class BaseSearchBarViewController : public BaseViewController,
                                    public kit::SearchBarDelegate,
                                    public kit::SearchDisplayDelegate {
public:
    std::shared_ptr<kit::TableView> tableView() const { return tableView_; }
    std::shared_ptr<kit::SearchBar> searchBar() const { return searchBar_; }
    std::shared_ptr<kit::SearchDisplayController> strongSearchDisplayController() const { return searchDisplay_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    std::shared_ptr<kit::TableView> tableView_;
    std::shared_ptr<kit::SearchBar> searchBar_;
    std::shared_ptr<kit::SearchDisplayController> searchDisplay_;
};
