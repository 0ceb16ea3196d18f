#pragma once
// The rows of the chat screen's message table, built without the table: a
// time row before each message that lies more than 60 s from the last time
// row, the message models (reused when a page is read again), and the pages of
// older messages a pull brings.
//
// Threads: a ChatRows object belongs to the screen's serial queue alone; it is
// handed a snapshot of what the main thread shows (the number of messages, the
// top message's id). The static functions are pure: they work on the rows the
// main thread holds and change nothing else.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/conversations/MessageModel.h"
#include "platform/im/Conversation.h"

namespace im {
class Client;
}

// One row of the message table: a time text, or a message.
struct ChatRow {
    std::string time;
    MessageModelPtr model;
    bool isTime() const { return model == nullptr; }
};

class ChatRows {
public:
    static constexpr int kPageSize = 20;
    static constexpr int64_t kTimeRowGapMs = 60 * 1000;

    ChatRows(std::shared_ptr<im::Client> client, im::ConversationPtr conversation)
        : client_(std::move(client)), conversation_(std::move(conversation)) {}

    // A time row when due, then the message's row.
    void addChatToMessage(const im::MessagePtr& message, std::vector<ChatRow>& out);
    // The rows of a message not handed out yet (none for one a page already brought).
    std::vector<ChatRow> rowsForNewMessage(const im::MessagePtr& message);
    // The model for a message's new state; kept for the next page when the message has a row.
    MessageModelPtr replace(const im::MessagePtr& message);
    // A whole list built afresh: the first message always gets its time row.
    std::vector<ChatRow> sortChatSource(const std::vector<im::MessagePtr>& messages);
    // The newest `shown` + one page of messages as rows, or nothing when the conversation
    // holds no more than the `shown` messages already on screen.
    std::optional<std::vector<ChatRow>> loadPage(int shown);
    bool knows(const std::string& id) const { return known_.count(id) > 0; }
    void forget(const std::string& id);
    // The next message starts a list of its own.
    void reset();

    // ---- pure, on the main thread's rows
    // The number of rows that show a message (time rows left out).
    static int messageCount(const std::vector<ChatRow>& rows);
    // The id of the topmost message.
    static std::optional<std::string> topMessageId(const std::vector<ChatRow>& rows);
    // A page read in place of `shown`: messages shown now that the page does not hold and
    // that are not older than its newest (appended while it was read) stay, below it.
    static std::vector<ChatRow> mergePage(std::vector<ChatRow> page, const std::vector<ChatRow>& shown);
    // After a page: the row to bring to the top, the one just above what was at the top before.
    static std::optional<size_t> rowAboveMessage(const std::vector<ChatRow>& rows, const std::string& id);
    // The rows that go when the message of row `i` is deleted: it, and its time row when no
    // message is left under that; in ascending order.
    static std::vector<size_t> rowsToDelete(const std::vector<ChatRow>& rows, size_t i);

private:
    std::shared_ptr<im::Client> client_;
    im::ConversationPtr conversation_;
    // The time of the last time row put into a list, and the ids of the messages rows were
    // handed out for (a message a page already brought is not appended again when its event
    // comes after).
    int64_t chatTagMs_ = 0;
    std::set<std::string> known_;
    std::map<std::string, MessageModelPtr> models_;
};
