#pragma once
// A screen whose view is a table it feeds itself: it is the table's data
// source and delegate, and a subclass answers for the rows. Each time the
// screen is about to appear, the row selected when it went away (a pushed
// detail screen) is deselected, animated, unless told otherwise.

#include <memory>

#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/ViewController.h"

namespace kit {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain);

    // Loads the view.
    std::shared_ptr<TableView> tableView();
    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool c) { clearsSelection_ = c; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // No rows until a subclass says otherwise.
    int numberOfRows(TableView&, int) override { return 0; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override { return nullptr; }

private:
    TableViewStyle style_;
    bool clearsSelection_ = true;
};

}  // namespace kit
