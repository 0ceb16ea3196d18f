#pragma once
// The messaging server's stored state in one SQLite file: the tables of
// schema.sql and one typed query for each question the rules ask. Values from
// clients are bound as parameters, never spliced into the SQL text.
//
// Opening applies the schema to a new store (or one from before versions)
// and refuses, with SqlError, a store a newer server wrote.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim::messaging {

class SqlDatabase;

struct GroupRow {
    std::string gid;
    std::string subject;
    std::string description;
    std::string owner;
    int64_t style = 0;  // 0 private, 1 members invite, 2 public by application, 3 public and open
    int64_t maxUsers = 0;
};

struct PushRow {
    std::string nick;
    int64_t style = 0;
    bool quiet = false;  // no disturbing between start and end
    int64_t start = -1;
    int64_t end = -1;
};

struct StoredMessage {
    int64_t seq = 0;    // its number in the inboxes
    int64_t stamp = 0;
    std::string body;   // the message as sent, JSON
};

struct FriendRequest {
    std::string requester;
    std::string message;
};

class MessagingStore {
public:
    explicit MessagingStore(const std::filesystem::path& file);
    ~MessagingStore();
    MessagingStore(const MessagingStore&) = delete;
    MessagingStore& operator=(const MessagingStore&) = delete;

    // Runs fn in one transaction (within the caller's, when there is one).
    void transaction(const std::function<void()>& fn);

    // ---- accounts
    void addAccount(const std::string& user, const std::string& password, int64_t created);
    bool hasAccount(const std::string& user);
    std::optional<std::string> password(const std::string& user);
    // The account and all that is the user's; the groups it owned go with it.
    void removeAccount(const std::string& user);

    // ---- contacts, friend requests, block lists
    std::vector<std::string> friendsOf(const std::string& user);
    bool areFriends(const std::string& user, const std::string& other);
    void befriend(const std::string& user, const std::string& other);
    void unfriend(const std::string& user, const std::string& other);
    // The users `user` asked to be friends with, oldest first.
    std::vector<std::string> requestedBy(const std::string& user);
    // The open requests to `user`, oldest first, but those from users it blocks.
    std::vector<FriendRequest> requestsTo(const std::string& user);
    bool hasRequest(const std::string& requester, const std::string& target);
    void putRequest(const std::string& requester, const std::string& target, const std::string& message);
    // Both ways.
    void dropRequests(const std::string& user, const std::string& other);
    std::vector<std::string> blockedBy(const std::string& user);
    bool blocks(const std::string& user, const std::string& other);
    void block(const std::string& user, const std::string& other);
    void unblock(const std::string& user, const std::string& other);

    // ---- attachment files
    void addFile(const std::string& key, const std::string& owner, const std::string& name, int64_t size);
    std::optional<std::string> fileOwner(const std::string& key);
    bool ownsFile(const std::string& key, const std::string& user);
    // Given by a message the user received.
    bool mayRead(const std::string& key, const std::string& user);
    size_t fileCount();

    // ---- messages and inboxes
    std::optional<StoredMessage> message(const std::string& sender, const std::string& id);
    // The message, into each recipient's inbox with read access to its files,
    // in one transaction; returns its number.
    int64_t storeMessage(const std::string& sender, const std::string& id, const std::string& body, int64_t stamp,
                         const std::vector<std::string>& recipients, const std::vector<std::string>& keys);
    // The users whose inbox still holds message seq, by name.
    std::vector<std::string> awaiting(int64_t seq);
    std::vector<StoredMessage> inbox(const std::string& user);  // seq and body only, oldest first
    size_t inboxCount(const std::string& user);
    void acknowledge(const std::string& user, const std::vector<int64_t>& seqs);

    // ---- other events kept for users who are not signed in
    void keepEvent(const std::string& user, const std::string& event);
    // Taken out of the store, oldest first.
    std::vector<std::string> takeEvents(const std::string& user);

    // ---- groups
    // Counts up in the store (call it within the creating transaction).
    std::string nextGroupId();
    void addGroup(const GroupRow& group, int64_t created);
    std::optional<GroupRow> group(const std::string& gid);
    // The group with its members, invitations, applications and blocks.
    void dropGroup(const std::string& gid);
    std::vector<std::string> groupsOf(const std::string& user);  // in the order joined
    std::vector<std::string> publicGroups();                     // oldest first
    std::vector<std::string> members(const std::string& gid);    // in the order joined
    bool isMember(const std::string& gid, const std::string& user);
    // A member from now on; its invitation and application are settled.
    void admit(const std::string& gid, const std::string& user);
    // false when it was no member.
    bool removeMember(const std::string& gid, const std::string& user);
    // No member any more, and its block of the group gone.
    void leave(const std::string& gid, const std::string& user);
    void invite(const std::string& gid, const std::string& user, const std::string& inviter,
                const std::string& message);
    std::optional<std::string> inviter(const std::string& gid, const std::string& user);
    void dropInvitation(const std::string& gid, const std::string& user);
    void putApplication(const std::string& gid, const std::string& user, const std::string& message);
    bool hasApplication(const std::string& gid, const std::string& user);
    void dropApplication(const std::string& gid, const std::string& user);
    // A member who blocked a group gets none of its messages.
    bool groupBlocked(const std::string& gid, const std::string& user);
    void setGroupBlocked(const std::string& gid, const std::string& user, bool blocked);

    // ---- push options
    bool pushIgnored(const std::string& user, const std::string& gid);
    void setPushIgnored(const std::string& user, const std::string& gid, bool ignored);
    std::vector<std::string> pushIgnoredGroups(const std::string& user);  // by id
    std::optional<PushRow> push(const std::string& user);
    void setPush(const std::string& user, const PushRow& options);
    void bindDevice(const std::string& user, const std::string& token);

private:
    std::vector<std::string> texts(const std::string& sql, const std::string& param);
    bool exists(const std::string& sql, const std::string& a, const std::string& b);

    std::unique_ptr<SqlDatabase> db_;
};

}  // namespace sim::messaging
