#pragma once
// The signed-in user's local store: one SQLite file in the user's folder with
// conversations, messages, contacts, the blocked list, groups and small
// settings (push options, ignored groups). Message records keep attachment
// paths relative to the user's folder. Thread-safe (one lock).

#include <filesystem>
#include <functional>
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

    // Messages. Records are built by messageFromRecord.
    void saveMessage(const Message& m);
    bool insertMessageIfNew(const Message& m);
    std::vector<MessagePtr> loadMessages(const std::string& chatter, bool isGroup, int count, int64_t beforeMs);
    MessagePtr latestMessage(const std::string& chatter, bool isGroup);
    MessagePtr message(const std::string& id);
    int unreadCount(const std::string& chatter, bool isGroup);
    int markAllRead(const std::string& chatter, bool isGroup);
    bool removeMessage(const std::string& chatter, bool isGroup, const std::string& id);
    int removeAllMessages(const std::string& chatter, bool isGroup);

    // Conversations: (chatter, isGroup) in the order they were made.
    bool ensureConversation(const std::string& chatter, bool isGroup);  // true when made now
    std::vector<std::pair<std::string, bool>> conversations();
    bool removeConversation(const std::string& chatter, bool deleteMessages);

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
    // Runs one statement with bound parameters; rows come back as texts.
    std::vector<std::vector<std::string>> run(const std::string& sql, std::initializer_list<Param> params = {});
    int changes();
    // BEGIN, body, COMMIT; rolled back (and rethrown) when any step throws.
    void inTransaction(const std::function<void()>& body);
    std::string relative(const std::string& path) const;
    std::string absolute(const std::string& rel) const;

    std::filesystem::path userDir_;
    std::mutex mu_;
    sqlite3* db_ = nullptr;
    // The statements run, prepared once by their text (the conversation list asks each
    // conversation's latest message: compiling the statement was most of each read).
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    std::optional<std::string> recovery_;
};

}  // namespace im
