#pragma once
// What the two group lists share: their row cell, the group behind a search
// result, and the search by subject that fills a search display.

#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"
#include "VyrSDK/MessagingService/UI/contacts/EMSearchDisplayController.h"
#include "platform/im/Group.h"
#include "platform/kit/ui/TableView.h"

struct GroupRows {
    // A free cell of the identifier, or a new one of the default style.
    static std::shared_ptr<BaseTableViewCell> cell(kit::TableView& table, const char* identifier);
    // The group of a result row; null past the results.
    static im::GroupPtr resultAt(const EMSearchDisplayController* display, size_t row);
    // Filters the rows (a copy, so a refill while it runs is safe) by subject
    // and shows the matches in the display, if it is still there then.
    static void searchBySubject(std::vector<im::GroupPtr> rows, const std::string& text,
                                std::weak_ptr<EMSearchDisplayController> display);
};
