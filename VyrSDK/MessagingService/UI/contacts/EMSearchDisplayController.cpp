/*
 * Makes a search controller the data source and delegate of its own results table. make builds it,
 * starts it and then connects it; after that the table's questions about cells, editing, heights
 * and taps go to the screen's hooks, or to a fixed default where a hook is not set. The row count
 * comes from resultsSource_ instead, so the hooks must cope with each index below its size.
 */
#include "VyrSDK/MessagingService/UI/contacts/EMSearchDisplayController.h"

#include <cmath>

#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"

EMSearchDisplayController::EMSearchDisplayController(std::shared_ptr<kit::SearchBar> searchBar,
                                                     std::weak_ptr<kit::ViewController> contentsController)
    : kit::SearchDisplayController(std::move(searchBar), std::move(contentsController)) {
    setSearchResultsTitle(kResultsTitle);
}

std::shared_ptr<EMSearchDisplayController> EMSearchDisplayController::make(
    std::shared_ptr<kit::SearchBar> searchBar, std::weak_ptr<kit::ViewController> contentsController) {
    auto controller = std::make_shared<EMSearchDisplayController>(std::move(searchBar), std::move(contentsController));
    controller->start();
    // Connecting needs a shared_ptr to the controller itself, which does not exist yet while the
    // constructor runs; hence the factory.
    controller->setSearchResultsDataSource(std::static_pointer_cast<kit::TableViewDataSource>(controller));
    controller->setSearchResultsDelegate(std::static_pointer_cast<kit::TableViewDelegate>(controller));
    return controller;
}

int EMSearchDisplayController::numberOfRows(kit::TableView&, int section) {
    return section == 0 ? int(resultsSource_.size()) : 0;
}

// The default cell is returned as it is, with no text set from the item.
std::shared_ptr<kit::TableViewCell> EMSearchDisplayController::cellForRow(kit::TableView& table,
                                                                          kit::IndexPath indexPath) {
    if (cellForRowAtIndexPathCompletion) {
        if (auto cell = cellForRowAtIndexPathCompletion(table, indexPath)) return cell;
        // A hook that made no cell gets the default one rather than a hole in the table.
    }
    auto cell = table.dequeueReusableCell(kDefaultCellIdentifier);
    if (!cell) cell = std::make_shared<BaseTableViewCell>(kit::TableViewCellStyle::Default, kDefaultCellIdentifier);
    return cell;
}

bool EMSearchDisplayController::canEditRow(kit::TableView& table, kit::IndexPath indexPath) {
    // Without a hook no row is editable, whatever editingStyle_ holds.
    return canEditRowAtIndexPath && canEditRowAtIndexPath(table, indexPath);
}

double EMSearchDisplayController::heightForRow(kit::TableView& table, kit::IndexPath indexPath) {
    if (!heightForRowAtIndexPathCompletion) return kDefaultRowHeight;
    // A hook's -1 or NaN becomes 50, while 0 is kept.
    const double h = heightForRowAtIndexPathCompletion(table, indexPath);
    // A negative or undefined height would break the table's geometry.
    return std::isfinite(h) && h >= 0 ? h : kDefaultRowHeight;
}

void EMSearchDisplayController::didSelectRow(kit::TableView& table, kit::IndexPath indexPath) {
    // Calling an empty std::function would throw std::bad_function_call, hence the test.
    if (didSelectRowAtIndexPathCompletion) didSelectRowAtIndexPathCompletion(table, indexPath);
}

void EMSearchDisplayController::didDeselectRow(kit::TableView& table, kit::IndexPath indexPath) {
    if (didDeselectRowAtIndexPathCompletion) didDeselectRowAtIndexPathCompletion(table, indexPath);
}
