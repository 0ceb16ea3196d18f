/*
 * Serves a list of text entries to two tables, the main one and the search results, from this one
 * controller. rows() decides from the table that asks whether it reads datasArray or
 * filteredPersons, and both the row count and the cells go through it, so they stay in step. A
 * search starts from a copy of the whole list, replaces it whenever the text changes and drops it
 * at the end. Nothing here reloads the main table, so a later change to datasArray needs a reload
 * by whoever makes it.
 */
#include "monitor/screens/MonitorDetailViewController.h"

#include "monitor/screens/AutoAddDeviceViewController.h"
#include "monitor/screens/MonitorListTableViewController.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/text/Strings.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableViewCell.h"

MonitorDetailViewController::MonitorDetailViewController() { setHidesBottomBarWhenPushed(true); }

void MonitorDetailViewController::viewDidLoad() {
    BaseSearchBarViewController::viewDidLoad();
    auto table = tableView();
    // Both casts start from sharedController(), so the two tables are given this same object under
    // its two interfaces.
    auto asSource = std::dynamic_pointer_cast<kit::TableViewDataSource>(sharedController());
    auto asDelegate = std::dynamic_pointer_cast<kit::TableViewDelegate>(sharedController());
    table->setDataSource(asSource);
    table->setDelegate(asDelegate);
    if (auto results = strongSearchDisplayController()->searchResultsTableView()) {
        results->setDataSource(asSource);
        results->setDelegate(asDelegate);
    }

    auto bg = std::make_shared<kit::ImageView>(kit::Image::named("bg"));
    bg->setFrame(view()->bounds());
    // Index 0 puts the picture beneath the other subviews; the table's clear background, set
    // below, lets it show through.
    view()->insertSubview(bg, 0);

    table->setSeparatorColor(kit::Color::rgb255(230, 230, 230));
    table->setBackgroundColor(kit::Color::clear());
    table->setContentOffset({0, 44});

    auto add = std::make_shared<kit::BarButtonItem>(
        kit::BarButtonSystemItem::Add,
        kit::weakCallback(*this, [](MonitorDetailViewController& s, kit::BarButtonItem&) { s.addAction(); }));
    // The bar's orange tint would put an orange "+" on the orange bar: white as the other bar buttons.
    add->setTintColor(kit::Color::white());
    navigationItem().setRightBarButtonItem(add);

    // The view's height is read when makeSubview runs, 0.1 seconds later and after viewDidLoad has
    // returned, not at this point.
    layout_ = kit::RunLoop::main().after(0.1, kit::weakCallback(*this, &MonitorDetailViewController::makeSubview));
}

void MonitorDetailViewController::makeSubview() {
    tableView()->setFrame(kit::Rect(0, 0, 320, view()->bounds().height()));
}

void MonitorDetailViewController::addAction() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<AutoAddDeviceViewController>(), true);
}

const std::vector<std::string>& MonitorDetailViewController::rows(const kit::TableView& table) const {
    // Static because the function returns a reference: a results table that asks outside a search
    // gets this empty list, where a local one would dangle.
    static const std::vector<std::string> none;
    if (&table == tableView().get()) return datasArray;
    return filteredPersons ? *filteredPersons : none;
}

int MonitorDetailViewController::numberOfRows(kit::TableView& table, int) { return int(rows(table).size()); }

std::shared_ptr<kit::TableViewCell> MonitorDetailViewController::cellForRow(kit::TableView& table,
                                                                           kit::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kCellIdentifier);
    cell->textLabel()->setBackgroundColor(kit::Color::clear());
    cell->setBackgroundColor(kit::Color::rgb255(250, 250, 250, 0.4));
    cell->setAccessoryView(std::make_shared<kit::ImageView>(kit::Image::named("ico_arrow")));
    cell->textLabel()->setFont(kit::Font::system(15));
    const auto& entries = rows(table);
    const std::string entry = size_t(indexPath.row) < entries.size() ? entries[size_t(indexPath.row)] : "";
    // The number is the row's place in the table that asks, not in datasArray: an entry "Gate" at
    // row 5 of the whole list reads "Gate[5]", and as the only search result "Gate[0]". An index
    // past the end leaves just the bracketed number.
    cell->textLabel()->setText(entry + "[" + std::to_string(indexPath.row) + "]");
    return cell;
}

void MonitorDetailViewController::didSelectRow(kit::TableView& table, kit::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    auto list = std::make_shared<MonitorListTableViewController>();
    list->setTitle(title());
    if (auto nav = navigationController()) nav->pushViewController(list, true);
}

void MonitorDetailViewController::searchDisplayControllerWillBeginSearch(kit::SearchDisplayController&) {
    filteredPersons = datasArray;
}

bool MonitorDetailViewController::shouldReloadTableForSearchString(kit::SearchDisplayController&,
                                                                   const std::string& text) {
    // From the whole list each time: a shorter text must find what a longer one dropped.
    std::vector<std::string> found;
    for (const auto& entry : datasArray)
        if (kit::containsIgnoringCaseAndDiacritics(entry, text)) found.push_back(entry);
    filteredPersons = std::move(found);
    return true;
}

void MonitorDetailViewController::searchDisplayControllerDidEndSearch(kit::SearchDisplayController&) {
    filteredPersons.reset();
}
