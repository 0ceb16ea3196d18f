/*
 * Keeps the messaging service's lasting state in one SQLite database, with one small SQL statement
 * or transaction per method and no caching, so the tables alone hold the truth. A message's body
 * is stored once, and a row per recipient marks it as waiting until that recipient acknowledges
 * it; other events wait in a table of their own, which is emptied as it is read. Methods that
 * change several tables open a transaction themselves, and callers may wrap them in a larger one.
 * Rules such as who may do what are decided before these methods are called. Values reach SQL as
 * bound parameters.
 */
#include "sim/messaging/MessagingStore.h"

#include "sim/messaging/MessagingSchema.h"
#include "sim/messaging/SqlDatabase.h"

namespace sim::messaging {

// Opens the database and brings its schema up to date before any other method can run. Throws
// SqlError when the file's schema is newer than this code knows, leaving that file's tables
// untouched.
MessagingStore::MessagingStore(const std::filesystem::path& file)
    : db_(std::make_unique<SqlDatabase>(file.string())) {
    // SQLite reports user_version 0 for a file that never had it set, so a new database takes the
    // same path as one with an older schema.
    int64_t version = db_->query("PRAGMA user_version").at(0).integer(0);
    if (version > kSchemaVersion)
        throw SqlError(file.string() + " was written by a newer server (schema " + std::to_string(version) +
                       "; this one knows " + std::to_string(kSchemaVersion) + ")");
    // In one transaction, so a script that fails midway leaves no half-made schema for the next
    // start.
    if (version < kSchemaVersion) db_->transaction([&] { db_->execScript(std::string(kSchemaSql)); });
}

MessagingStore::~MessagingStore() = default;

// MessagingState runs each request, and whole batches of them, through here, so the transactions
// opened by methods below are often nested in an outer one. Their changes last only if the outer
// one succeeds too.
void MessagingStore::transaction(const std::function<void()>& fn) { db_->transaction(fn); }

// Collects the first column of every row, in the order the query gives. The SQL must have exactly
// one placeholder; no rows means an empty list.
std::vector<std::string> MessagingStore::texts(const std::string& sql, const std::string& param) {
    std::vector<std::string> out;
    for (const auto& r : db_->query(sql, {param})) out.push_back(r.text(0));
    return out;
}

// True when the query yields at least one row. The arguments are bound by position, so a and b
// must follow the order of the two placeholders, which is not the same in all the tables' queries.
bool MessagingStore::exists(const std::string& sql, const std::string& a, const std::string& b) {
    return !db_->query(sql, {a, b}).empty();
}

// ---- accounts ---------------------------------------------------------------

void MessagingStore::addAccount(const std::string& user, const std::string& password, int64_t created) {
    db_->exec("INSERT INTO accounts(user, password, created) VALUES(?,?,?)", {user, password, created});
}

bool MessagingStore::hasAccount(const std::string& user) {
    return !db_->query("SELECT 1 FROM accounts WHERE user=?", {user}).empty();
}

// No value means there is no such account, which a caller can tell apart from an account with an
// empty password.
std::optional<std::string> MessagingStore::password(const std::string& user) {
    auto rows = db_->query("SELECT password FROM accounts WHERE user=?", {user});
    if (rows.empty()) return std::nullopt;
    return rows[0].text(0);
}

// Removes the account with everything that hangs on its name, in one transaction. Messages it sent
// stay, because other users' inbox rows still refer to them by seq.
void MessagingStore::removeAccount(const std::string& user) {
    // The list of owned groups is read completely before the first one is dropped, so the
    // deletions do not disturb a running query. Each dropGroup opens a transaction nested in this
    // one.
    db_->transaction([&] {
        // Groups the account owned go with it; the members simply lose them.
        for (const auto& gid : texts("SELECT gid FROM chat_groups WHERE owner=?", user)) dropGroup(gid);
        db_->exec("DELETE FROM accounts WHERE user=?", {user});
        // Friendships are kept as one row per direction, so the name has to be cleared from both
        // columns.
        db_->exec("DELETE FROM friends WHERE user=? OR friend=?", {user, user});
        db_->exec("DELETE FROM requests WHERE requester=? OR target=?", {user, user});
        db_->exec("DELETE FROM blocks WHERE user=?", {user});
        // A table name cannot be a bound parameter, so it is joined into the text from this fixed
        // list. A new table with a user column needs an entry here to be cleared with the account.
        for (const char* t : {"members", "invitations", "applications", "group_blocks", "push_ignored", "offline",
                              "pending", "push", "devices"})
            db_->exec(std::string("DELETE FROM ") + t + " WHERE user=?", {user});
    });
}

// ---- contacts ---------------------------------------------------------------

std::vector<std::string> MessagingStore::friendsOf(const std::string& user) {
    return texts("SELECT friend FROM friends WHERE user=? ORDER BY rowid", user);
}

bool MessagingStore::areFriends(const std::string& user, const std::string& other) {
    return exists("SELECT 1 FROM friends WHERE user=? AND friend=?", user, other);
}

// Writes the friendship in both directions: befriending a and b stores (a, b) and (b, a). That
// lets areFriends and friendsOf look at the user column alone. A direction already present is left
// as it is.
void MessagingStore::befriend(const std::string& user, const std::string& other) {
    db_->exec("INSERT OR IGNORE INTO friends VALUES(?,?)", {user, other});
    db_->exec("INSERT OR IGNORE INTO friends VALUES(?,?)", {other, user});
}

void MessagingStore::unfriend(const std::string& user, const std::string& other) {
    db_->exec("DELETE FROM friends WHERE (user=? AND friend=?) OR (user=? AND friend=?)", {user, other, other, user});
}

std::vector<std::string> MessagingStore::requestedBy(const std::string& user) {
    return texts("SELECT target FROM requests WHERE requester=? ORDER BY rowid", user);
}

// Requests from people the user has blocked are left out but not deleted, so they show up again
// after an unblock. The user is bound twice, as target of the request and as owner of the block
// list.
std::vector<FriendRequest> MessagingStore::requestsTo(const std::string& user) {
    std::vector<FriendRequest> out;
    for (const auto& r : db_->query("SELECT requester, message FROM requests WHERE target=? AND requester NOT IN "
                                    "(SELECT blocked FROM blocks WHERE user=?) ORDER BY rowid",
                                    {user, user}))
        out.push_back({r.text(0), r.text(1)});
    return out;
}

// Unlike requestsTo, this also sees a request whose sender is blocked.
bool MessagingStore::hasRequest(const std::string& requester, const std::string& target) {
    return exists("SELECT 1 FROM requests WHERE requester=? AND target=?", requester, target);
}

// A repeated request replaces the earlier one, so only the latest message is kept.
void MessagingStore::putRequest(const std::string& requester, const std::string& target, const std::string& message) {
    db_->exec("INSERT OR REPLACE INTO requests VALUES(?,?,?)", {requester, target, message});
}

// Clears both directions, so when two users have asked each other, neither request is left over
// once one is settled.
void MessagingStore::dropRequests(const std::string& user, const std::string& other) {
    db_->exec("DELETE FROM requests WHERE (requester=? AND target=?) OR (requester=? AND target=?)",
              {user, other, other, user});
}

std::vector<std::string> MessagingStore::blockedBy(const std::string& user) {
    return texts("SELECT blocked FROM blocks WHERE user=? ORDER BY rowid", user);
}

// One direction only: user blocking other says nothing about other blocking user.
bool MessagingStore::blocks(const std::string& user, const std::string& other) {
    return exists("SELECT 1 FROM blocks WHERE user=? AND blocked=?", user, other);
}

void MessagingStore::block(const std::string& user, const std::string& other) {
    db_->exec("INSERT OR IGNORE INTO blocks VALUES(?,?)", {user, other});
}

void MessagingStore::unblock(const std::string& user, const std::string& other) {
    db_->exec("DELETE FROM blocks WHERE user=? AND blocked=?", {user, other});
}

// ---- files ------------------------------------------------------------------

void MessagingStore::addFile(const std::string& key, const std::string& owner, const std::string& name, int64_t size) {
    db_->exec("INSERT INTO files VALUES(?,?,?,?)", {key, owner, name, size});
}

std::optional<std::string> MessagingStore::fileOwner(const std::string& key) {
    auto rows = db_->query("SELECT owner FROM files WHERE key=?", {key});
    if (rows.empty()) return std::nullopt;
    return rows[0].text(0);
}

bool MessagingStore::ownsFile(const std::string& key, const std::string& user) {
    return exists("SELECT 1 FROM files WHERE key=? AND owner=?", key, user);
}

// Looks only at the grants storeMessage writes for recipients. Having uploaded the file does not
// count here; ownsFile answers that.
bool MessagingStore::mayRead(const std::string& key, const std::string& user) {
    return exists("SELECT 1 FROM file_access WHERE key=? AND user=?", key, user);
}

size_t MessagingStore::fileCount() { return size_t(db_->query("SELECT COUNT(*) FROM files").at(0).integer(0)); }

// ---- messages ---------------------------------------------------------------

std::optional<StoredMessage> MessagingStore::message(const std::string& sender, const std::string& id) {
    // Message ids are looked up together with their sender, so two senders may use the same id.
    auto rows = db_->query("SELECT stamp, seq, body FROM messages WHERE sender=? AND msgid=?", {sender, id});
    if (rows.empty()) return std::nullopt;
    // The struct takes seq before stamp, while the query returns stamp first, hence column 1 ahead
    // of column 0.
    return StoredMessage{rows[0].integer(1), rows[0].integer(0), rows[0].text(2)};
}

// Stores the body once, an inbox row per recipient, and read access to each attached file for each
// recipient. With two recipients and three keys that is one message, two inbox rows and six
// grants. Returns the new message's seq, the number clients acknowledge.
int64_t MessagingStore::storeMessage(const std::string& sender, const std::string& id, const std::string& body,
                                     int64_t stamp, const std::vector<std::string>& recipients,
                                     const std::vector<std::string>& keys) {
    int64_t seq = 0;
    db_->transaction([&] {
        db_->exec("INSERT INTO messages(sender, msgid, body, stamp) VALUES(?,?,?,?)", {sender, id, body, stamp});
        // Must be read before the loop, since its inserts can change the last insert id.
        seq = db_->lastInsertId();
        for (const auto& r : recipients) {
            // A recipient listed twice still gets the message once.
            db_->exec("INSERT OR IGNORE INTO offline VALUES(?,?)", {r, seq});
            // A file sent on to somebody who already may read it needs no second grant.
            for (const auto& k : keys) db_->exec("INSERT OR IGNORE INTO file_access VALUES(?,?)", {k, r});
        }
    });
    return seq;
}

// The recipients who have not acknowledged the message yet; empty once all have.
std::vector<std::string> MessagingStore::awaiting(int64_t seq) {
    std::vector<std::string> out;
    for (const auto& r : db_->query("SELECT user FROM offline WHERE seq=? ORDER BY user", {seq}))
        out.push_back(r.text(0));
    return out;
}

// Reads without removing: messages stay until acknowledge. Ordering by seq gives the order in
// which they were stored.
std::vector<StoredMessage> MessagingStore::inbox(const std::string& user) {
    std::vector<StoredMessage> out;
    for (const auto& r : db_->query(
             "SELECT m.body, m.seq FROM offline o JOIN messages m ON m.seq=o.seq WHERE o.user=? ORDER BY o.seq", {user}))
        out.push_back({r.integer(1), 0, r.text(0)});
    return out;
}

size_t MessagingStore::inboxCount(const std::string& user) {
    return size_t(db_->query("SELECT COUNT(*) FROM offline WHERE user=?", {user}).at(0).integer(0));
}

// Deletes only this user's inbox rows; the message and other recipients' rows stay. A seq that is
// not waiting deletes nothing, so acknowledging twice does no harm.
void MessagingStore::acknowledge(const std::string& user, const std::vector<int64_t>& seqs) {
    if (seqs.empty()) return;
    db_->transaction([&] {
        for (int64_t seq : seqs) db_->exec("DELETE FROM offline WHERE user=? AND seq=?", {user, seq});
    });
}

void MessagingStore::keepEvent(const std::string& user, const std::string& event) {
    db_->exec("INSERT INTO pending(user, event) VALUES(?,?)", {user, event});
}

std::vector<std::string> MessagingStore::takeEvents(const std::string& user) {
    std::vector<std::string> out;
    // Reading and deleting belong together: an event is either still stored or handed out. After
    // the commit the returned list is the only copy.
    db_->transaction([&] {
        out = texts("SELECT event FROM pending WHERE user=? ORDER BY id", user);
        db_->exec("DELETE FROM pending WHERE user=?", {user});
    });
    return out;
}

// ---- groups -----------------------------------------------------------------

std::string MessagingStore::nextGroupId() {
    // The counter holds the next free number. Without a row the first id is 100001 and 100002 is
    // stored, so ids of dropped groups are not handed out again. The read and the write are
    // separate statements and rely on the server's lock to keep two callers apart.
    auto rows = db_->query("SELECT value FROM meta WHERE key='next_gid'");
    int64_t next = rows.empty() ? 100001 : rows[0].integer(0);
    db_->exec("INSERT OR REPLACE INTO meta(key, value) VALUES('next_gid', ?)", {std::to_string(next + 1)});
    return std::to_string(next);
}

void MessagingStore::addGroup(const GroupRow& g, int64_t created) {
    // There is no column list, so the values must stay in the order of the table's columns; the
    // other inserts written this way depend on the schema likewise.
    db_->exec("INSERT INTO chat_groups VALUES(?,?,?,?,?,?,?)",
              {g.gid, g.subject, g.description, g.owner, g.style, g.maxUsers, created});
}

std::optional<GroupRow> MessagingStore::group(const std::string& gid) {
    auto rows = db_->query("SELECT subject, description, owner, style, max_users FROM chat_groups WHERE gid=?", {gid});
    if (rows.empty()) return std::nullopt;
    const auto& r = rows[0];
    return GroupRow{gid, r.text(0), r.text(1), r.text(2), r.integer(3), r.integer(4)};
}

// Takes the rows that refer to the group along with it, so no membership or invitation points to a
// group that is gone.
void MessagingStore::dropGroup(const std::string& gid) {
    db_->transaction([&] {
        for (const char* t : {"members", "invitations", "applications", "group_blocks"})
            db_->exec(std::string("DELETE FROM ") + t + " WHERE gid=?", {gid});
        db_->exec("DELETE FROM chat_groups WHERE gid=?", {gid});
    });
}

std::vector<std::string> MessagingStore::groupsOf(const std::string& user) {
    return texts("SELECT gid FROM members WHERE user=? ORDER BY rowid", user);
}

std::vector<std::string> MessagingStore::publicGroups() {
    std::vector<std::string> out;
    // Groups created at the same moment are ordered by gid, so the list comes out the same each
    // time.
    for (const auto& r : db_->query("SELECT gid FROM chat_groups WHERE style>=2 ORDER BY created, gid"))
        out.push_back(r.text(0));
    return out;
}

std::vector<std::string> MessagingStore::members(const std::string& gid) {
    return texts("SELECT user FROM members WHERE gid=? ORDER BY rowid", gid);
}

bool MessagingStore::isMember(const std::string& gid, const std::string& user) {
    return exists("SELECT 1 FROM members WHERE gid=? AND user=?", gid, user);
}

// Joining settles any open invitation and application, whichever way the user came in. Admitting a
// member again changes nothing in the member list.
void MessagingStore::admit(const std::string& gid, const std::string& user) {
    db_->transaction([&] {
        db_->exec("INSERT OR IGNORE INTO members(gid, user) VALUES(?,?)", {gid, user});
        dropInvitation(gid, user);
        dropApplication(gid, user);
    });
}

bool MessagingStore::removeMember(const std::string& gid, const std::string& user) {
    // The count of deleted rows tells whether the user was a member at all.
    return db_->exec("DELETE FROM members WHERE gid=? AND user=?", {gid, user}) > 0;
}

// Also clears the user's group_blocks row, so it does not carry over to a later membership;
// removeMember alone leaves it.
void MessagingStore::leave(const std::string& gid, const std::string& user) {
    db_->transaction([&] {
        removeMember(gid, user);
        setGroupBlocked(gid, user, false);
    });
}

// A second invitation to the same group replaces the first, so inviter names the latest person to
// ask.
void MessagingStore::invite(const std::string& gid, const std::string& user, const std::string& inviter,
                            const std::string& message) {
    db_->exec("INSERT OR REPLACE INTO invitations VALUES(?,?,?,?)", {gid, user, inviter, message});
}

// No value means there is no open invitation, so this doubles as the check for one.
std::optional<std::string> MessagingStore::inviter(const std::string& gid, const std::string& user) {
    auto rows = db_->query("SELECT inviter FROM invitations WHERE gid=? AND user=?", {gid, user});
    if (rows.empty()) return std::nullopt;
    return rows[0].text(0);
}

void MessagingStore::dropInvitation(const std::string& gid, const std::string& user) {
    db_->exec("DELETE FROM invitations WHERE gid=? AND user=?", {gid, user});
}

void MessagingStore::putApplication(const std::string& gid, const std::string& user, const std::string& message) {
    db_->exec("INSERT OR REPLACE INTO applications VALUES(?,?,?)", {gid, user, message});
}

bool MessagingStore::hasApplication(const std::string& gid, const std::string& user) {
    return exists("SELECT 1 FROM applications WHERE gid=? AND user=?", gid, user);
}

void MessagingStore::dropApplication(const std::string& gid, const std::string& user) {
    db_->exec("DELETE FROM applications WHERE gid=? AND user=?", {gid, user});
}

bool MessagingStore::groupBlocked(const std::string& gid, const std::string& user) {
    return exists("SELECT 1 FROM group_blocks WHERE gid=? AND user=?", gid, user);
}

// Setting the state it already has is harmless in both directions.
void MessagingStore::setGroupBlocked(const std::string& gid, const std::string& user, bool blocked) {
    if (blocked)
        db_->exec("INSERT OR IGNORE INTO group_blocks VALUES(?,?)", {gid, user});
    else
        db_->exec("DELETE FROM group_blocks WHERE gid=? AND user=?", {gid, user});
}

// ---- push options -----------------------------------------------------------

bool MessagingStore::pushIgnored(const std::string& user, const std::string& gid) {
    return exists("SELECT 1 FROM push_ignored WHERE user=? AND gid=?", user, gid);
}

// Here user comes before gid, the reverse of group_blocks, in the method's arguments and in the
// row.
void MessagingStore::setPushIgnored(const std::string& user, const std::string& gid, bool ignored) {
    if (ignored)
        db_->exec("INSERT OR IGNORE INTO push_ignored VALUES(?,?)", {user, gid});
    else
        db_->exec("DELETE FROM push_ignored WHERE user=? AND gid=?", {user, gid});
}

std::vector<std::string> MessagingStore::pushIgnoredGroups(const std::string& user) {
    return texts("SELECT gid FROM push_ignored WHERE user=? ORDER BY gid", user);
}

// No value means the user has stored no options, as opposed to options that are all zero.
std::optional<PushRow> MessagingStore::push(const std::string& user) {
    auto rows = db_->query("SELECT nick, style, quiet, start_h, end_h FROM push WHERE user=?", {user});
    if (rows.empty()) return std::nullopt;
    const auto& r = rows[0];
    return PushRow{r.text(0), r.integer(1), r.integer(2) != 0, r.integer(3), r.integer(4)};
}

// Replaces the whole row, so the caller must pass every option, including those that did not
// change.
void MessagingStore::setPush(const std::string& user, const PushRow& o) {
    db_->exec("INSERT OR REPLACE INTO push VALUES(?,?,?,?,?,?)",
              {user, o.nick, o.style, int64_t(o.quiet), o.start, o.end});
}

// REPLACE removes only rows that clash with the table's key, so the schema decides whether a
// second token joins the first or takes its place.
void MessagingStore::bindDevice(const std::string& user, const std::string& token) {
    db_->exec("INSERT OR REPLACE INTO devices VALUES(?,?)", {user, token});
}

}  // namespace sim::messaging
