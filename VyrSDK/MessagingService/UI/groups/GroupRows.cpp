/*
 * Gives group tables their cells and carries a subject search from a list of groups to a search
 * display. searchBySubject stores its matches as std::any values holding im::GroupPtr and resultAt
 * unpacks that same type, so the two must agree.
 */
#include "VyrSDK/MessagingService/UI/groups/GroupRows.h"

#include <any>
#include <optional>

#include "VyrSDK/MessagingService/UI/contacts/RealtimeSearchUtil.h"

std::shared_ptr<BaseTableViewCell> GroupRows::cell(kit::TableView& table, const char* identifier) {
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(table.dequeueReusableCell(identifier));
    if (!cell) cell = std::make_shared<BaseTableViewCell>(kit::TableViewCellStyle::Default, identifier);
    return cell;
}

im::GroupPtr GroupRows::resultAt(const EMSearchDisplayController* display, size_t row) {
    if (!display || row >= display->resultsSource().size()) return nullptr;
    // The pointer form of any_cast answers null for another held type instead of throwing.
    const auto* g = std::any_cast<im::GroupPtr>(&display->resultsSource()[row]);
    return g ? *g : nullptr;
}

void GroupRows::searchBySubject(std::vector<im::GroupPtr> rows, const std::string& text,
                                std::weak_ptr<EMSearchDisplayController> display) {
    RealtimeSearchUtil::currentUtil().realtimeSearchWithSource<im::GroupPtr>(
        std::move(rows), text, [](const im::GroupPtr& g) -> std::optional<std::string> { return g->subject(); },
        [display = std::move(display)](const std::vector<im::GroupPtr>& found) {
            // The display may go away while a search is running; its late matches are then
            // dropped.
            auto shown = display.lock();
            if (!shown) return;
            shown->setResultsSource(std::vector<std::any>(found.begin(), found.end()));
            shown->searchResultsTableView()->reloadData();
        });
}
