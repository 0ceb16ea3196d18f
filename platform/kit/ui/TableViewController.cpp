/*
 * Builds a screen-sized table, points it back at the controller as data source and delegate, and
 * empties its selection before an appearance unless that is switched off.
 */
#include "platform/kit/ui/TableViewController.h"

#include "platform/kit/ui/Screen.h"

namespace kit {

TableViewController::TableViewController(TableViewStyle style) : style_(style) {}

// Null when a subclass's loadView set a view that is not a TableView, which is why viewWillAppear
// checks the result.
std::shared_ptr<TableView> TableViewController::tableView() { return std::dynamic_pointer_cast<TableView>(view()); }

void TableViewController::loadView() {
    auto table = std::make_shared<TableView>(Screen::main().bounds(), style_);
    table->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    auto self = std::dynamic_pointer_cast<TableViewController>(sharedController());
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    setView(table);
}

void TableViewController::viewWillAppear(bool animated) {
    if (!clearsSelection_) return;
    auto table = tableView();
    if (!table) return;
    for (const IndexPath& ip : table->indexPathsForSelectedRows()) table->deselectRow(ip, animated);
}

}  // namespace kit
