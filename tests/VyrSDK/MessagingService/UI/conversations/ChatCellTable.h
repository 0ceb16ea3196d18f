/*
 * Serves a table from one list of rows and keeps what its cells send back. Each row goes through
 * heightForRow and cellForRow, which both branch on whether it holds a string or a model, so the
 * two must agree on the kinds. A message cell is taken from the reuse queue or made, then given
 * its model; taps come back through routerEvent into events. Set dictNicks before the first
 * layout, because a cell gets the dictionary when it is made.
 */
#pragma once
// A table controller standing for the chat screen in cell tests: rows are time
// texts or message models, cells are made and reused as the chat screen does,
// and every router event that reaches it is recorded.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VyrSDK/MessagingService/UI/conversations/EMChatTimeCell.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"
#include "platform/kit/ui/TableViewController.h"

namespace chattest {

using ChatRow = std::variant<std::string, MessageModelPtr>;

// Status 2 is the delivered state in the cell tests, so a model shows neither spinner nor resend
// button until a test sets 1 or 3.
inline MessageModelPtr chatModel(int type, bool own, const std::string& sender, bool group = false) {
    auto m = std::make_shared<MessageModel>();
    m->type = type;
    m->isSender = own;
    m->isChatGroup = group;
    m->status = 2;
    m->username = sender;
    return m;
}

// The resend event fills cell and leaves message null; the bubble and head events fill message.
struct RoutedEvent {
    std::string name;
    MessageModelPtr message;
    std::shared_ptr<EMChatViewCell> cell;
};

class ChatCellTableController : public kit::TableViewController {
public:
    std::vector<ChatRow> rows;
    std::optional<EMUserInfoLoader::NickDictionary> dictNicks;
    std::vector<RoutedEvent> events;
    // Counts message cells alone; a new time cell does not raise it.
    int cellsMade = 0;

    void viewDidLoad() override {
        tableView()->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
        tableView()->setBackgroundColor(kit::Color::rgba(0.936, 0.932, 0.907));
    }
    int numberOfRows(kit::TableView&, int) override { return int(rows.size()); }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override {
        const ChatRow& row = rows[size_t(indexPath.row)];
        if (const auto* text = std::get_if<std::string>(&row)) {
            auto cell = table.dequeueReusableCell(EMChatTimeCell::kIdentifier);
            if (!cell) cell = std::make_shared<EMChatTimeCell>();
            cell->textLabel()->setText(*text);
            return cell;
        }
        const auto& model = std::get<MessageModelPtr>(row);
        const std::string identifier = EMChatViewCell::cellIdentifierForMessageModel(model);
        // The cast gives null both for an empty queue and for a cell of another class, and either
        // way a new cell is made.
        auto cell = std::dynamic_pointer_cast<EMChatViewCell>(table.dequeueReusableCell(identifier));
        if (!cell) {
            cell = EMChatViewCell::initWithMessageModel(model, identifier);
            cell->setBackgroundColor(kit::Color::clear());
            cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
            cell->setDictNicks(dictNicks);
            ++cellsMade;
        }
        // Runs for new and reused cells alike, so a reused cell drops the previous row's message.
        cell->setMessageModel(model);
        return cell;
    }
    double heightForRow(kit::TableView& table, kit::IndexPath indexPath) override {
        const ChatRow& row = rows[size_t(indexPath.row)];
        if (std::holds_alternative<std::string>(row)) return EMChatTimeCell::kHeight;
        return EMChatViewCell::tableViewHeightForRow(table, indexPath, std::get<MessageModelPtr>(row));
    }
    void routerEvent(const std::string& name, const kit::RouterUserInfo& info) override {
        events.push_back({name, kit::routerInfoValue<MessageModelPtr>(info, kRouterEventMessageKey),
                          kit::routerInfoValue<std::shared_ptr<EMChatViewCell>>(info, kRouterEventResendCellKey)});
    }
};

}  // namespace chattest
