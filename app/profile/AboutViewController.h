#pragma once
// The about page: the logo and the fixed version "V1.0", the maker's hotline
// and the product's web site. A tap on the hotline dials it (dashes dropped)
// and comes back; a tap on the site opens it by plain HTTP. Nothing else on
// the page opens anything.

#include <memory>

#include "app/base/BaseViewController.h"
#include "platform/kit/ui/TableView.h"

class AboutViewController : public BaseViewController,
                            public kit::TableViewDataSource,
                            public kit::TableViewDelegate {
public:
    static constexpr const char* kHotline = "400-606-8890";
    static constexpr const char* kWebHost = "www.tarnix.com";

    const std::shared_ptr<kit::TableView>& tableView() const { return table_; }

    void viewDidLoad() override;
    int numberOfRows(kit::TableView&, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath indexPath) override;
    void didSelectRow(kit::TableView&, kit::IndexPath indexPath) override;

private:
    std::shared_ptr<kit::TableView> table_;
};
