/*
 * Turns stored and incoming messages into table rows, and works out how a new page or a deletion
 * changes the list on screen. Stateful work meets in addChatToMessage, which loadPage reaches
 * through sortChatSource and rowsForNewMessage calls directly, so the last time row, the
 * handed-out ids and the model cache move together. The static helpers take rows and return rows,
 * counts or positions without touching that state.
 */
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatRows.h"

#include <algorithm>
#include <climits>

#include "VyrSDK/MessagingService/UI/conversations/NSDateCategory.h"
#include "platform/kit/runtime/Date.h"

void ChatRows::addChatToMessage(const im::MessagePtr& message, std::vector<ChatRow>& out) {
    const int64_t stamp = message->timestamp();
    // The gap must exceed 60000 ms: after a time row at 100000 a message at 160000 gets none, one
    // at 160001 does. The second test covers a message older than the last time row.
    if (stamp - chatTagMs_ > kTimeRowGapMs || stamp - chatTagMs_ < -kTimeRowGapMs) {
        out.push_back({NSDateCategory::formattedTime(
                           NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(static_cast<double>(stamp))),
                       nullptr});
        chatTagMs_ = stamp;
    }
    // A page read again reuses the models it built before (no second read of their
    // thumbnails); a new delivery state always comes with a new model (replace()).
    const std::string id = message->messageId();
    auto& model = models_[id];
    if (!model) model = MessageModelManager::modelWithMessage(message, client_);
    out.push_back({"", model});
    known_.insert(id);
}

std::vector<ChatRow> ChatRows::rowsForNewMessage(const im::MessagePtr& message) {
    std::vector<ChatRow> rows;
    if (!knows(message->messageId())) addChatToMessage(message, rows);
    return rows;
}

MessageModelPtr ChatRows::replace(const im::MessagePtr& message) {
    auto model = MessageModelManager::modelWithMessage(message, client_);
    if (auto it = models_.find(model->messageId); it != models_.end()) it->second = model;
    return model;
}

std::vector<ChatRow> ChatRows::sortChatSource(const std::vector<im::MessagePtr>& messages) {
    chatTagMs_ = 0;
    known_.clear();
    std::vector<ChatRow> rows;
    for (const auto& m : messages)
        if (m) addChatToMessage(m, rows);
    return rows;
}

std::optional<std::vector<ChatRow>> ChatRows::loadPage(int shown) {
    const auto latest = conversation_->latestMessage();
    // One millisecond past the newest message, so that this message itself still lies below the
    // bound.
    const int64_t bound = latest ? latest->timestamp() + 1 : kit::Date::now().milliseconds() + 1;
    auto messages = conversation_->loadMessages(shown + kPageSize, bound);
    // With 20 shown, 40 are asked for: 25 coming back make a new list of 25, while 20 mean there
    // is nothing older to add.
    if (static_cast<int>(messages.size()) <= shown) return std::nullopt;
    return sortChatSource(messages);
}

void ChatRows::forget(const std::string& id) {
    known_.erase(id);
    models_.erase(id);
}

void ChatRows::reset() {
    chatTagMs_ = 0;
    known_.clear();
    models_.clear();
}

int ChatRows::messageCount(const std::vector<ChatRow>& rows) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const ChatRow& r) { return !r.isTime(); }));
}

std::optional<std::string> ChatRows::topMessageId(const std::vector<ChatRow>& rows) {
    for (const auto& r : rows)
        if (!r.isTime()) return r.model->messageId;
    return std::nullopt;
}

std::vector<ChatRow> ChatRows::mergePage(std::vector<ChatRow> page, const std::vector<ChatRow>& shown) {
    std::set<std::string> inPage;
    // Keeps this lowest value when the page holds no messages, so shown messages then pass the age
    // test below.
    int64_t newest = INT64_MIN;
    for (const auto& r : page)
        if (!r.isTime()) {
            inPage.insert(r.model->messageId);
            if (r.model->message) newest = std::max(newest, r.model->message->timestamp());
        }
    for (const auto& r : shown)
        if (!r.isTime() && !inPage.count(r.model->messageId) && r.model->message &&
            r.model->message->timestamp() >= newest)
            page.push_back(r);
    return page;
}

std::optional<size_t> ChatRows::rowAboveMessage(const std::vector<ChatRow>& rows, const std::string& id) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].isTime() || rows[i].model->messageId != id) continue;
        size_t top = i;
        if (top > 0 && rows[top - 1].isTime()) --top;
        // In time, A, time, B, the search for B starts at 3, steps over its time row to 2 and ends
        // on A at 1.
        if (top > 0) --top;
        return top;
    }
    return std::nullopt;
}

std::vector<size_t> ChatRows::rowsToDelete(const std::vector<ChatRow>& rows, size_t i) {
    std::vector<size_t> gone{i};
    const bool timeBefore = i > 0 && rows[i - 1].isTime();
    const bool timeOrEndAfter = i + 1 >= rows.size() || rows[i + 1].isTime();
    // In time, A, time, B, deleting A at 1 gives 0 and 1; in time, A, B it gives 1 alone, as B
    // still needs the time row.
    if (timeBefore && timeOrEndAfter) gone.insert(gone.begin(), i - 1);
    return gone;
}
