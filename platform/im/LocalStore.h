#pragma once
// The signed-in user's local store: one SQLite file in the user's folder with
// conversations, messages, contacts, the blocked list, groups and small
// settings (push options, ignored groups). Message records keep attachment
// paths relative to the user's folder. Thread-safe (one lock).
//
// A message is known by its sender and its id: two senders may use one id.
// Conversations are known by their name and kind (a user may be named like a
// group's id). Each conversation's unread count is kept as messages come and
// go (counted once, at its first use), and its latest message is kept parsed
// until the conversation changes, so neither a flood of messages nor a list of
// conversations reads the store again and again.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/im/Contact.h"
#include "platform/im/Message.h"

struct sqlite3;
struct sqlite3_stmt;

namespace im {

class LocalStore {
public:
    // Opens (creating) userDir/store.sqlite, owner-only. A store that is
    // damaged (not a database, truncated, failing its check, a folder in its
    // place) is renamed to store.sqlite.damaged-<time> and a new one made;
    // recovery() then says so. Throws std::runtime_error when the folder or
    // the store cannot be written (read-only): nothing is renamed then.
    explicit LocalStore(std::filesystem::path userDir);
    ~LocalStore();
    const std::filesystem::path& userDir() const { return userDir_; }
    const std::optional<std::string>& recovery() const { return recovery_; }

    // Messages (keyed by sender and id). Records are built by messageFromRecord.
    // A save writes the message as it is when the store's lock is taken, so of
    // two writers of one live message the later commit carries both changes.
    void saveMessage(const Message& m);
    bool insertMessageIfNew(const Message& m);
    // Received messages in one transaction, each with its conversation made:
    // for each, whether it is new here (false: it was here already). Throws
    // when the store fails; nothing of the batch is stored then.
    std::vector<bool> insertReceived(const std::vector<MessagePtr>& messages);
    std::vector<MessagePtr> loadMessages(const std::string& chatter, bool isGroup, int count, int64_t beforeMs);
    // The newest message of the conversation; the same record until the conversation changes.
    MessagePtr latestMessage(const std::string& chatter, bool isGroup);
    MessagePtr message(const std::string& sender, const std::string& id);
    int unreadCount(const std::string& chatter, bool isGroup);
    // `marked` hears each message marked read (sender, id), under the store's
    // lock: a save of the live message after it then keeps the mark.
    int markAllRead(const std::string& chatter, bool isGroup,
                    const std::function<void(const std::string&, const std::string&)>& marked = nullptr);
    // Every message of that id in the conversation.
    bool removeMessage(const std::string& chatter, bool isGroup, const std::string& id);
    int removeAllMessages(const std::string& chatter, bool isGroup);

    // Conversations: (chatter, isGroup) in the order they were made.
    bool ensureConversation(const std::string& chatter, bool isGroup);  // true when made now
    std::vector<std::pair<std::string, bool>> conversations();
    bool removeConversation(const std::string& chatter, bool isGroup, bool deleteMessages);

    std::vector<Contact> contacts();
    void replaceContacts(const std::vector<Contact>& list);
    void removeContact(const std::string& user);
    // Adds the record unless the list already holds that user (one step: a
    // concurrent replaceContacts is never undone).
    void addContactIfAbsent(const Contact& contact);
    std::vector<std::string> blocked();
    void replaceBlocked(const std::vector<std::string>& list);

    std::vector<nlohmann::json> groups();  // the user's groups, as last known
    void replaceGroups(const std::vector<nlohmann::json>& list);
    void saveGroup(const nlohmann::json& group);  // updates a known group only
    void addGroup(const nlohmann::json& group);
    void removeGroup(const std::string& id);

    std::optional<nlohmann::json> setting(const std::string& key);
    void setSetting(const std::string& key, const nlohmann::json& value);

    // Record conversion (paths relative to / under the user's folder).
    nlohmann::json recordOf(const Message& m) const;
    MessagePtr messageFromRecord(const nlohmann::json& r) const;

private:
    using Param = std::variant<std::nullptr_t, int64_t, std::string>;
    using Key = std::pair<std::string, bool>;  // a conversation: chatter, isGroup
    // Runs one statement with bound parameters; rows come back as texts.
    std::vector<std::vector<std::string>> run(const std::string& sql, std::initializer_list<Param> params = {});
    int changes();
    // BEGIN, body, COMMIT; rolled back (and rethrown) when any step throws.
    void inTransaction(const std::function<void()>& body);
    std::string relative(const std::string& path) const;
    std::string absolute(const std::string& rel) const;
    // The lock held: a message of the conversation changed (its latest record goes),
    // and its unread count moves by `unread` (when it is being kept).
    void changedLocked(const Key& conversation, int unread = 0);
    void insertLocked(const Message& m, const std::string& record, bool& fresh);

    std::filesystem::path userDir_;
    std::mutex mu_;
    sqlite3* db_ = nullptr;
    // The statements run, prepared once by their text (the conversation list asks each
    // conversation's latest message: compiling the statement was most of each read).
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    std::optional<std::string> recovery_;
    // Per conversation (the lock): unread counts once counted, the latest
    // record once parsed, and a count of changes that tells a parse made
    // outside the lock whether it is still the latest.
    std::map<Key, int> unread_;
    std::map<Key, MessagePtr> latest_;
    std::map<Key, uint64_t> changes_;
};

}  // namespace im
