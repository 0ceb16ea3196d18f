/*
 * Keeps a user's conversations, messages, contacts, blocked users, groups and settings in one
 * SQLite file under the user's folder. The constructor opens and checks that file, setting a
 * damaged one aside for a new one; after that the public methods take mu_ and send their SQL
 * through run(), which takes no lock itself. A message is a row whose columns serve the queries
 * and whose JSON record holds the whole message, so a write must change both together. The newest
 * message and the unread count of a conversation are cached in memory, and whatever alters its
 * messages goes through changedLocked() to keep those caches true.
 */
#include "platform/im/LocalStore.h"

#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/im/PrivateFiles.h"
#include "platform/im/ValueJson.h"
#include "platform/im/WireJson.h"
#include "platform/kit/runtime/Log.h"

namespace im {

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {
// Runs at each open, so each statement has to be harmless on a store that already has its tables.
// The journal mode comes first, outside a transaction, because SQLite cannot switch to WAL inside
// one. Messages are keyed by sender and id together: two senders may use the same id without one
// row replacing the other.
const char* kSchema = R"SQL(
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS conversations(chatter TEXT, is_group INTEGER, PRIMARY KEY(chatter, is_group));
CREATE TABLE IF NOT EXISTS messages(id TEXT, sender TEXT, chatter TEXT, is_group INTEGER, stamp INTEGER,
                                    is_read INTEGER, outgoing INTEGER, record TEXT, PRIMARY KEY(sender, id));
CREATE INDEX IF NOT EXISTS messages_by_chat ON messages(chatter, is_group, stamp);
CREATE TABLE IF NOT EXISTS contacts(user TEXT PRIMARY KEY, follow INTEGER, pending INTEGER);
CREATE TABLE IF NOT EXISTS blocked(user TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS groups_(id TEXT PRIMARY KEY, record TEXT);
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT);
)SQL";

// Invalid UTF-8 in a string is written as the replacement character; with the library's default
// handler, dump() would throw and the whole row could not be saved.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Compiles the statement without running it. SQLite resolves table and column names while
// compiling, so success means that the table exists and has these columns. Finalizing the null
// statement that a failure leaves is a no-op.
bool prepares(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    sqlite3_finalize(st);
    return rc == SQLITE_OK;
}

// Stores made before messages were known by their sender keyed them by id
// alone. Their rows move to a table keyed by (sender, id), the sender read
// from each record (none for a record that is not one), in their order.
std::optional<std::string> keyMessagesBySender(sqlite3* db) {
    if (prepares(db, "SELECT sender FROM messages") ||
        !prepares(db, "SELECT id, chatter, is_group, stamp, is_read, outgoing, record FROM messages"))
        return std::nullopt;  // keyed already, or a shape the check below refuses
    // The rowid is carried over because loadMessages() breaks ties between equal stamps by it. A
    // record {"from":"ann"} gives the sender 'ann'; text that is not JSON, or a "from" that is not
    // a string, gives ''. Dropping the old table drops its index too, which frees the name
    // messages_by_chat for the new one.
    const char* move = R"SQL(
BEGIN;
CREATE TABLE messages_by_sender(id TEXT, sender TEXT, chatter TEXT, is_group INTEGER, stamp INTEGER,
                                is_read INTEGER, outgoing INTEGER, record TEXT, PRIMARY KEY(sender, id));
INSERT INTO messages_by_sender(rowid, id, sender, chatter, is_group, stamp, is_read, outgoing, record)
  SELECT rowid, id,
         CASE WHEN json_valid(record) AND json_type(record, '$.from') = 'text' THEN json_extract(record, '$.from')
              ELSE '' END,
         chatter, is_group, stamp, is_read, outgoing, record
  FROM messages ORDER BY rowid;
DROP TABLE messages;
ALTER TABLE messages_by_sender RENAME TO messages;
CREATE INDEX messages_by_chat ON messages(chatter, is_group, stamp);
COMMIT;
)SQL";
    char* err = nullptr;
    if (sqlite3_exec(db, move, nullptr, nullptr, &err) == SQLITE_OK) return std::nullopt;
    std::string why = err ? err : "failed";
    sqlite3_free(err);
    // sqlite3_exec stops at the first statement that fails, so the transaction begun above may
    // still be open; undoing it leaves the old table as it was.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return "its messages cannot be keyed by sender: " + why;
}

}  // namespace

namespace {

// Opens and checks the store file; empty when it is usable, else why not.
std::optional<std::string> tryOpen(const fs::path& file, sqlite3*& db) {
    // Two results come back without a reason: a usable store with db set, and a file that could
    // not be made with db still null. The constructor tells them apart by the handle.
    db = nullptr;
    std::error_code ec;
    if (fs::exists(file, ec) && !fs::is_regular_file(file, ec)) return std::string("not a file");
    if (!touchPrivateFile(file)) {
        // Not even an empty file can be made: nothing to set aside.
        return std::nullopt;
    }
    // The reason is already a string of its own when the handle closes; the text of sqlite3_errmsg
    // belongs to the connection and would be gone by then.
    auto fail = [&](const std::string& why) -> std::optional<std::string> {
        sqlite3_close(db);
        db = nullptr;
        return why;
    };
    // There is no create flag, as the file exists by now, and SQLite takes an empty file for an
    // empty database. NOMUTEX leaves out SQLite's own locking of the connection, so two threads
    // must not use it at once: that is what mu_ is for. A failed open usually still yields a
    // handle, which has the message and needs closing.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return fail(db ? sqlite3_errmsg(db) : "cannot open");
    // Set before the first statement, so that the schema and the checks too wait up to two seconds
    // for a lock held by another connection before they fail as busy.
    sqlite3_busy_timeout(db, 2000);
    char* err = nullptr;
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : "schema failed";
        sqlite3_free(err);
        return fail(why);
    }
    std::string verdict;
    // With a limit of 1 the check yields a single row: "ok", or the first problem found, which
    // then becomes the reason. Returning 0 tells SQLite to go on.
    auto collect = [](void* out, int, char** values, char**) {
        if (values[0]) *static_cast<std::string*>(out) = values[0];
        return 0;
    };
    // The whole check: an index that disagrees with its table passes the quick
    // one, and every later write to that table then fails.
    if (sqlite3_exec(db, "PRAGMA integrity_check(1)", collect, &verdict, &err) != SQLITE_OK) {
        std::string why = err ? err : "check failed";
        sqlite3_free(err);
        return fail(why);
    }
    if (verdict != "ok") return fail(verdict);
    // The place of this step matters: it moves rows only once the file has passed the integrity
    // check, and it comes before the shape check, which asks for the sender column that an older
    // table lacks.
    if (auto why = keyMessagesBySender(db)) return fail(*why);
    // A table of another shape passes both: CREATE TABLE IF NOT EXISTS keeps it.
    for (const char* shape : {"SELECT chatter, is_group FROM conversations",
                              "SELECT id, sender, chatter, is_group, stamp, is_read, outgoing, record FROM messages",
                              "SELECT user, follow, pending FROM contacts", "SELECT user FROM blocked",
                              "SELECT id, record FROM groups_", "SELECT key, value FROM settings"}) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, shape, -1, &st, nullptr);
        sqlite3_finalize(st);
        if (rc != SQLITE_OK) return fail(std::string("a table of another shape: ") + sqlite3_errmsg(db));
    }
    // A file can pass all that and still refuse every write (a header that
    // names a later format opens read-only): one write, rolled back. The
    // caller has made sure the file and its folder may be written.
    int rc = sqlite3_exec(db, "BEGIN; INSERT OR REPLACE INTO settings VALUES('', '');", nullptr, nullptr, nullptr);
    // Read before the rollback, which would replace the connection's last error with its own
    // outcome.
    std::string why = sqlite3_errmsg(db);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // The low byte is the primary code, shared by its extended forms: 1032, a read-only error with
    // a detail, is 4 * 256 + 8, and the mask leaves 8, SQLITE_READONLY. Other failures, such as a
    // busy or full disk, do not condemn the file, since setting it aside would not help and would
    // take the user's messages out of reach.
    int primary = rc & 0xff;
    if (primary == SQLITE_READONLY || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_ERROR)
        return fail("it refuses writes: " + why);
    return std::nullopt;
}

bool isReadOnlyError(sqlite3* db) {
    int code = db ? sqlite3_errcode(db) & 0xff : 0;
    return code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM;
}

}  // namespace

// Throws when no usable store can be had, so a constructed object has passed the checks or
// replaced what failed them. Missing permissions are tested before tryOpen(), whose trial write
// could otherwise make an intact but read-only file look damaged and have it set aside.
LocalStore::LocalStore(fs::path userDir) : userDir_(std::move(userDir)) {
    if (!makePrivateFolder(userDir_ / "files"))
        throw std::runtime_error("cannot make the local store's folder " + userDir_.string());
    narrowFolder(userDir_);
    narrowFolder(userDir_ / "files");
    fs::path file = userDir_ / "store.sqlite";
    std::error_code ec;
    if (::access(userDir_.c_str(), W_OK) != 0 ||
        (fs::is_regular_file(file, ec) && ::access(file.c_str(), W_OK) != 0))
        throw std::runtime_error("the local store in " + userDir_.string() + " is read-only");
    auto why = tryOpen(file, db_);
    // No reason and no handle: the file itself could not be made, so there is nothing to set
    // aside.
    if (!why && !db_) throw std::runtime_error("cannot create the local store in " + userDir_.string());
    if (why) {
        // A damaged store must not keep the user out: it is set aside, with
        // its journal, for whoever wants to look at it, and a new one is made.
        auto stamp = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
        fs::path aside = file;
        aside += ".damaged-" + stamp;
        // Two damaged stores within one second would get the same name, and the rename would
        // overwrite the first. The second takes a number instead: ".damaged-1700000000", then
        // ".damaged-1700000000-1".
        for (int n = 1; fs::exists(aside, ec); ++n) {
            aside = file;
            aside += ".damaged-" + stamp + "-" + std::to_string(n);
        }
        fs::rename(file, aside, ec);
        if (ec) throw std::runtime_error("the local store is damaged (" + *why + ") and cannot be set aside");
        // SQLite finds a journal by the database's name plus a suffix. Moved along, the journals
        // still belong to the old file, whose latest commits may be only in the "-wal" one; left
        // behind, they would lie beside the new database under the names it uses.
        for (const char* journal : {"-wal", "-shm", "-journal"}) {
            fs::path j = file;
            j += journal;
            fs::path ja = aside;
            ja += journal;
            if (fs::exists(j, ec)) fs::rename(j, ja, ec);
        }
        recovery_ = "the local store was damaged (" + *why + "); set aside as " + aside.filename().string();
        kit::logLine("messaging: " + *recovery_);
        if (auto again = tryOpen(file, db_)) {
            bool readOnly = isReadOnlyError(db_);
            sqlite3_close(db_);
            db_ = nullptr;
            throw std::runtime_error((readOnly ? "the local store cannot be written: " : "the local store cannot be made: ") +
                                     *again);
        }
    }
}

// The statements go first: sqlite3_close refuses to close a connection that still has unfinalized
// ones, and would leave it open.
LocalStore::~LocalStore() {
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    sqlite3_close(db_);
}

// Runs one statement and returns its rows as text, a NULL as an empty string. Statements are
// compiled once and kept by their exact SQL text, so values belong in params: SQL with values
// built in would fill the cache with texts used once. The caller holds mu_, as the connection and
// the cached statements are shared. An error from SQLite is thrown, after the statement has been
// made ready for its next use.
std::vector<std::vector<std::string>> LocalStore::run(const std::string& sql, std::initializer_list<Param> params) {
    constexpr size_t kMaxStatements = 64;  // the store's statements are fixed texts: a bound, not a working limit
    sqlite3_stmt* st = nullptr;
    bool keep = false;
    if (auto it = statements_.find(sql); it != statements_.end()) {
        st = it->second;
        keep = true;
    } else {
        // Once 64 statements are kept, a further text still works, but it is compiled for this
        // call alone and finalized at its end.
        keep = statements_.size() < kMaxStatements;
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, keep ? SQLITE_PREPARE_PERSISTENT : 0, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(db_));
        }
        if (keep) statements_.emplace(sql, st);
    }
    // SQLite numbers its parameters from 1, hence the increment before the first bind. A parameter
    // that is neither an integer nor a string is bound as NULL.
    int i = 0;
    for (const auto& p : params) {
        ++i;
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not
        // depend on how long the caller's parameters live.
        if (auto n = std::get_if<int64_t>(&p)) sqlite3_bind_int64(st, i, *n);
        else if (auto s = std::get_if<std::string>(&p)) sqlite3_bind_text(st, i, s->data(), int(s->size()), SQLITE_TRANSIENT);
        else sqlite3_bind_null(st, i);
    }
    std::vector<std::vector<std::string>> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // The text is asked for before its length: for an integer column this call makes the
            // conversion to text, and the byte count then refers to the converted form. Building
            // the string from that length also keeps any zero bytes inside the value.
            auto t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            row.emplace_back(t ? std::string(t, size_t(sqlite3_column_bytes(st, c))) : std::string());
        }
        out.push_back(std::move(row));
    }
    // Copied before the reset or finalize below, as later calls on the connection can change its
    // message.
    const std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
    // Reset, it holds no read of the store open; its bindings go with the next ones.
    if (keep) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    } else {
        sqlite3_finalize(st);
    }
    if (rc != SQLITE_DONE) throw std::runtime_error("store: " + error);
    return out;
}

// Rows touched by the latest INSERT, UPDATE or DELETE on this connection. Read it straight after
// that statement, under the same lock, or another write's count comes back. An INSERT OR IGNORE
// that met an existing key counts 0, which is how callers tell new rows from known ones.
int LocalStore::changes() { return sqlite3_changes(db_); }

// Runs the body between BEGIN and COMMIT, with mu_ held by the caller. The body must use run() and
// not the public methods, which would lock mu_ again, and transactions do not nest: a second BEGIN
// is an error in SQLite. Whatever the body throws reaches the caller after the rollback, so caches
// are updated after this returns, not inside the body.
void LocalStore::inTransaction(const std::function<void()>& body) {
    run("BEGIN");
    try {
        body();
        run("COMMIT");
    } catch (...) {
        // Left open, the transaction would take in every later write and
        // drop them all when the store closes.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Makes a path under the user's folder independent of where that folder lies. With the folder
// /data/ann, /data/ann/files/a.jpg becomes "@/files/a.jpg", while /data/bob/b.jpg would be
// "../bob/b.jpg" and is kept whole. absolute() reverses it.
std::string LocalStore::relative(const std::string& path) const {
    if (path.empty()) return {};
    fs::path p(path);
    auto rel = p.lexically_relative(userDir_);
    if (!rel.empty() && *rel.begin() != "..") return "@/" + rel.generic_string();
    return path;  // a file outside the user's folder (an unsent source) stays absolute
}

// Only the "@/" mark is resolved against the present folder; an empty string or a path stored
// whole comes back unchanged.
std::string LocalStore::absolute(const std::string& rel) const {
    if (rel.rfind("@/", 0) != 0) return rel;
    return (userDir_ / rel.substr(2)).string();
}

// The keys written here are those messageFromRecord() reads, so a new field has to be added to
// both. The body casts are deliberately not alternatives: a video body passes the file, visual and
// video tests in turn and collects the fields of all three.
json LocalStore::recordOf(const Message& m) const {
    json bodies = json::array();
    for (const auto& b : m.bodies()) {
        json o = {{"type", bodyTypeName(b->type())}};
        if (auto t = std::dynamic_pointer_cast<TextBody>(b)) o["text"] = t->text();
        if (auto f = std::dynamic_pointer_cast<FileBody>(b)) {
            o["name"] = f->displayName();
            o["local"] = relative(f->localPath());
            o["remote"] = f->remotePath();
            o["state"] = int(f->attachmentDownloadState());
        }
        if (auto v = std::dynamic_pointer_cast<VisualBody>(b)) {
            o["w"] = v->size().width;
            o["h"] = v->size().height;
            o["tw"] = v->thumbnailSize().width;
            o["th"] = v->thumbnailSize().height;
            o["thumbLocal"] = relative(v->thumbnailLocalPath());
            o["thumbRemote"] = v->thumbnailRemotePath();
            o["thumbState"] = int(v->thumbnailDownloadState());
        }
        if (auto v = std::dynamic_pointer_cast<VideoBody>(b)) o["duration"] = v->duration();
        if (auto v = std::dynamic_pointer_cast<VoiceBody>(b)) o["duration"] = v->duration();
        if (auto l = std::dynamic_pointer_cast<LocationBody>(b)) {
            o["lat"] = l->latitude();
            o["lon"] = l->longitude();
            o["address"] = l->address();
        }
        bodies.push_back(o);
    }
    json r = {{"id", m.messageId()},       {"from", m.from()},
              {"to", m.to()},              {"chatter", m.conversationChatter()},
              {"group", m.isGroup()},      {"groupSender", m.groupSenderName()},
              {"timestamp", m.timestamp()}, {"read", m.isRead()},
              {"state", int(m.deliveryState())}, {"outgoing", m.isOutgoing()},
              {"bodies", bodies}};
    if (auto ext = m.ext()) r["ext"] = valueToJson(kit::Value(*ext));
    return r;
}

// The reverse of recordOf(). Absent fields get defaults: a record without "read" counts as read,
// and one without "outgoing" as incoming. Bodies of an unknown type are left out while the rest of
// the message is still returned.
MessagePtr LocalStore::messageFromRecord(const json& r) const {
    auto m = std::make_shared<Message>();
    // Records are read back as untrusted: a field of the wrong type counts as absent.
    auto text = [](const json& o, const char* k) { return wire::text(o, k); };
    auto num = [](const json& o, const char* k) { return wire::number(o, k); };
    m->setMessageId(text(r, "id"));
    m->setFrom(text(r, "from"));
    m->setTo(text(r, "to"));
    m->setConversationChatter(text(r, "chatter"));
    m->setIsGroup(wire::boolean(r, "group", false));
    m->setGroupSenderName(text(r, "groupSender"));
    m->setTimestamp(wire::integer(r, "timestamp", 0, 0, INT64_MAX));
    m->setIsRead(wire::boolean(r, "read", true));
    m->setDeliveryState(DeliveryState(wire::integer(r, "state", 0, 0, 3)));
    m->setOutgoing(wire::boolean(r, "outgoing", false));
    // The extension is taken only if it is an object nested no deeper than wire::kMaxDepth;
    // otherwise the message comes back without one.
    if (auto ext = wire::find(r, "ext"); ext && ext->is_object() && wire::depthWithin(*ext, wire::kMaxDepth))
        m->setExt(jsonToValue(*ext).asDictionary());
    std::vector<BodyPtr> bodies;
    for (const auto& o : wire::array(r, "bodies")) {
        std::string type = text(o, "type");
        auto fill = [&](FileBody& f) {
            f.setDisplayName(text(o, "name"));
            f.setLocalPath(absolute(text(o, "local")));
            f.setRemotePath(text(o, "remote"));
            f.setAttachmentDownloadState(DownloadState(wire::integer(o, "state", 1, 0, 3)));
        };
        auto fillVisual = [&](VisualBody& v) {
            fill(v);
            v.setSize(Size{num(o, "w"), num(o, "h")});
            v.setThumbnailSize(Size{num(o, "tw"), num(o, "th")});
            v.setThumbnailLocalPath(absolute(text(o, "thumbLocal")));
            v.setThumbnailRemotePath(text(o, "thumbRemote"));
            v.setThumbnailDownloadState(DownloadState(wire::integer(o, "thumbState", 1, 0, 3)));
        };
        if (type == "text") {
            bodies.push_back(std::make_shared<TextBody>(text(o, "text")));
        } else if (type == "image") {
            auto b = std::make_shared<ImageBody>();
            fillVisual(*b);
            bodies.push_back(b);
        } else if (type == "video") {
            auto b = std::make_shared<VideoBody>();
            fillVisual(*b);
            b->setDuration(wire::count(o, "duration", 0, 86400));
            bodies.push_back(b);
        } else if (type == "voice") {
            auto b = std::make_shared<VoiceBody>();
            fill(*b);
            b->setDuration(wire::count(o, "duration", 0, 86400));
            bodies.push_back(b);
        } else if (type == "location") {
            bodies.push_back(std::make_shared<LocationBody>(num(o, "lat"), num(o, "lon"), text(o, "address")));
        }
    }
    m->setBodies(std::move(bodies));
    return m;
}

// Called with mu_ held after a change to a conversation's messages; `unread` is the difference it
// makes to the unread count. The cached newest message is dropped, and the counter in changes_
// moves on so that a latestMessage() reading at that moment does not cache what it found. A count
// not cached yet is left alone: unreadCount() will take it from the table, where the change
// already is.
void LocalStore::changedLocked(const Key& conversation, int unread) {
    latest_.erase(conversation);
    ++changes_[conversation];
    if (unread == 0) return;
    if (auto it = unread_.find(conversation); it != unread_.end()) it->second = std::max(0, it->second + unread);
}

// Inserts the message, or updates the row with the same sender and id. The earlier row is read
// first because the unread count moves by the difference between its read mark and the new one.
void LocalStore::saveMessage(const Message& m) {
    std::lock_guard<std::mutex> l(mu_);
    // Built under the lock: a writer that changed the message after an earlier
    // save took its copy commits after it, with both changes.
    json r = recordOf(m);
    const std::string sender = m.from(), id = m.messageId();
    // An update keeps the row's conversation and side; only its read mark may move its unread count.
    auto before = run("SELECT chatter, is_group, is_read, outgoing FROM messages WHERE sender=? AND id=?", {sender, id});
    // An upsert rather than a REPLACE, which would delete the row and give it a new rowid, and
    // with it another place among messages of the same stamp.
    run("INSERT INTO messages(id, sender, chatter, is_group, stamp, is_read, outgoing, record) VALUES(?,?,?,?,?,?,?,?) "
        "ON CONFLICT(sender, id) DO UPDATE SET stamp=excluded.stamp, is_read=excluded.is_read, record=excluded.record",
        {id, sender, m.conversationChatter(), int64_t(m.isGroup()), m.timestamp(), int64_t(m.isRead()),
         int64_t(m.isOutgoing()), dump(r)});
    if (before.empty()) {
        changedLocked({m.conversationChatter(), m.isGroup()}, !m.isRead() && !m.isOutgoing() ? 1 : 0);
        return;
    }
    const auto& row = before[0];
    const bool incoming = row[3] != "1";
    // Only incoming messages count as unread. An unread one saved as read has was 1 and now 0, so
    // the count moves by -1; saved again as read it is 0 and 0, and nothing moves. For an outgoing
    // row both are 0 whatever its mark.
    const int was = incoming && row[2] != "1" ? 1 : 0, now = incoming && !m.isRead() ? 1 : 0;
    changedLocked({row[0], row[1] == "1"}, now - was);
}

// Leaves an existing row untouched and reports through `fresh` whether one was added. The caller
// holds mu_ and brings the caches up to date, which insertReceived() must put off until its
// commit.
void LocalStore::insertLocked(const Message& m, const std::string& record, bool& fresh) {
    run("INSERT OR IGNORE INTO messages(id, sender, chatter, is_group, stamp, is_read, outgoing, record) "
        "VALUES(?,?,?,?,?,?,?,?)",
        {m.messageId(), m.from(), m.conversationChatter(), int64_t(m.isGroup()), m.timestamp(), int64_t(m.isRead()),
         int64_t(m.isOutgoing()), record});
    fresh = changes() > 0;
}

// Stores a message only if its sender and id are not known yet; a repeated delivery returns false
// and changes neither the row nor the unread count.
bool LocalStore::insertMessageIfNew(const Message& m) {
    const std::string record = dump(recordOf(m));
    std::lock_guard<std::mutex> l(mu_);
    bool fresh = false;
    insertLocked(m, record, fresh);
    if (fresh) changedLocked({m.conversationChatter(), m.isGroup()}, !m.isRead() && !m.isOutgoing() ? 1 : 0);
    return fresh;
}

// The result matches the input by position. If a batch holds A, A again and B, none of them stored
// before, it is true, false, true: the second A meets the row that the first has just made.
// Conversations the store lacks are added in the same transaction.
std::vector<bool> LocalStore::insertReceived(const std::vector<MessagePtr>& messages) {
    std::vector<std::string> records;
    records.reserve(messages.size());
    for (const auto& m : messages) records.push_back(dump(recordOf(*m)));
    std::vector<bool> fresh(messages.size(), false);
    std::lock_guard<std::mutex> l(mu_);
    // One commit for the whole batch: a flood is stored at the disk's pace of
    // commits times the batch, not one commit per message.
    inTransaction([&] {
        for (size_t i = 0; i < messages.size(); ++i) {
            const Message& m = *messages[i];
            run("INSERT OR IGNORE INTO conversations(chatter, is_group) VALUES(?,?)",
                {m.conversationChatter(), int64_t(m.isGroup())});
            bool isNew = false;
            insertLocked(m, records[i], isNew);
            fresh[i] = isNew;
        }
    });
    // Only after the commit: had the batch been rolled back, the exception would have left the
    // caches as they were, matching the table.
    for (size_t i = 0; i < messages.size(); ++i)
        if (fresh[i]) {
            const Message& m = *messages[i];
            changedLocked({m.conversationChatter(), m.isGroup()}, !m.isRead() && !m.isOutgoing() ? 1 : 0);
        }
    return fresh;
}

// Returns up to `count` messages older than beforeMs, oldest first. The inner query takes the
// newest ones and the outer turns them round: with stamps 10, 20, 30 and 40, a count of 2 before
// 40 picks 30 and 20 and returns 20, 30. The bound is exclusive. A negative count is raised to 0,
// since SQLite reads a negative LIMIT as no limit. Parsing happens after the lock is released.
std::vector<MessagePtr> LocalStore::loadMessages(const std::string& chatter, bool isGroup, int count, int64_t beforeMs) {
    std::vector<std::vector<std::string>> found;
    {
        std::lock_guard<std::mutex> l(mu_);
        found = run("SELECT record FROM (SELECT record, stamp, rowid AS r FROM messages WHERE chatter=? AND is_group=? "
                    "AND stamp<? ORDER BY stamp DESC, rowid DESC LIMIT ?) ORDER BY stamp, r",
                    {chatter, int64_t(isGroup), beforeMs, int64_t(std::max(0, count))});
    }
    std::vector<MessagePtr> out;
    for (const auto& row : found) {
        json r = json::parse(row[0], nullptr, false);
        if (!r.is_discarded()) out.push_back(messageFromRecord(r));
    }
    return out;
}

// An empty conversation is cached too, as a null pointer. On a hit, callers get the cached object
// itself, not a copy, so a change one of them makes is seen by the others.
MessagePtr LocalStore::latestMessage(const std::string& chatter, bool isGroup) {
    const Key key{chatter, isGroup};
    uint64_t seen;
    {
        std::lock_guard<std::mutex> l(mu_);
        if (auto it = latest_.find(key); it != latest_.end()) return it->second;
        // The counter is noted before the lock is let go, which loadMessages() needs since it
        // takes mu_ itself. If it was 4 here and a save makes it 5 in between, the message read is
        // still returned but not cached.
        seen = changes_[key];
    }
    auto list = loadMessages(chatter, isGroup, 1, INT64_MAX);
    MessagePtr latest = list.empty() ? nullptr : list.back();
    std::lock_guard<std::mutex> l(mu_);
    // Kept only when nothing changed the conversation since it was read.
    if (changes_[key] == seen) latest_[key] = latest;
    return latest;
}

MessagePtr LocalStore::message(const std::string& sender, const std::string& id) {
    std::vector<std::vector<std::string>> found;
    {
        std::lock_guard<std::mutex> l(mu_);
        found = run("SELECT record FROM messages WHERE sender=? AND id=?", {sender, id});
    }
    if (found.empty()) return nullptr;
    json r = json::parse(found[0][0], nullptr, false);
    return r.is_discarded() ? nullptr : messageFromRecord(r);
}

// Counts in the table at the first request for a conversation; from then on the cached number is
// kept in step by changedLocked().
int LocalStore::unreadCount(const std::string& chatter, bool isGroup) {
    const Key key{chatter, isGroup};
    std::lock_guard<std::mutex> l(mu_);
    if (auto it = unread_.find(key); it != unread_.end()) return it->second;
    int count = std::atoi(run("SELECT COUNT(*) FROM messages WHERE chatter=? AND is_group=? AND is_read=0 AND outgoing=0",
                              {chatter, int64_t(isGroup)})[0][0].c_str());
    unread_[key] = count;
    return count;
}

// The callback runs after the commit but with mu_ still held, so it must not call back into the
// store, which would lock the same mutex again.
int LocalStore::markAllRead(const std::string& chatter, bool isGroup,
                            const std::function<void(const std::string&, const std::string&)>& marked) {
    std::lock_guard<std::mutex> l(mu_);
    auto rows = run("SELECT sender, id, record FROM messages WHERE chatter=? AND is_group=? AND is_read=0",
                    {chatter, int64_t(isGroup)});
    if (rows.empty()) return 0;
    inTransaction([&] {
        for (const auto& row : rows) {
            json r = json::parse(row[2], nullptr, false);
            if (r.is_discarded()) continue;
            // The mark is kept twice, in the column that the counts use and in the record that
            // messages are rebuilt from. Changing one alone would make a message read in one place
            // and unread in the other.
            r["read"] = true;
            run("UPDATE messages SET is_read=1, record=? WHERE sender=? AND id=?", {dump(r), row[0], row[1]});
        }
    });
    if (marked)
        for (const auto& row : rows) marked(row[0], row[1]);
    // A record that is not one keeps its mark: it counts as it did.
    const Key key{chatter, isGroup};
    changedLocked(key);
    // Forgotten rather than set to 0, so that the next unreadCount() asks the table, where rows
    // that kept their mark still count.
    unread_.erase(key);
    return int(rows.size());
}

bool LocalStore::removeMessage(const std::string& chatter, bool isGroup, const std::string& id) {
    std::lock_guard<std::mutex> l(mu_);
    // Counted before the delete, while the rows still exist. The id is matched without a sender,
    // so several rows can go at once: two unread incoming messages with the same id lower the
    // count by 2.
    int unread = std::atoi(run("SELECT COUNT(*) FROM messages WHERE chatter=? AND is_group=? AND id=? AND is_read=0 "
                               "AND outgoing=0",
                               {chatter, int64_t(isGroup), id})[0][0]
                               .c_str());
    run("DELETE FROM messages WHERE chatter=? AND is_group=? AND id=?", {chatter, int64_t(isGroup), id});
    const bool removed = changes() > 0;
    if (removed) changedLocked({chatter, isGroup}, -unread);
    return removed;
}

int LocalStore::removeAllMessages(const std::string& chatter, bool isGroup) {
    std::lock_guard<std::mutex> l(mu_);
    run("DELETE FROM messages WHERE chatter=? AND is_group=?", {chatter, int64_t(isGroup)});
    const int removed = changes();
    const Key key{chatter, isGroup};
    changedLocked(key);
    // With no messages left the count is known to be 0, so it is stored outright and the next
    // request needs no query.
    unread_[key] = 0;
    return removed;
}

// True only when the conversation was not there before; an existing one keeps its row and so its
// place in conversations().
bool LocalStore::ensureConversation(const std::string& chatter, bool isGroup) {
    std::lock_guard<std::mutex> l(mu_);
    run("INSERT OR IGNORE INTO conversations(chatter, is_group) VALUES(?,?)", {chatter, int64_t(isGroup)});
    return changes() > 0;
}

std::vector<std::pair<std::string, bool>> LocalStore::conversations() {
    std::lock_guard<std::mutex> l(mu_);
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& row : run("SELECT chatter, is_group FROM conversations ORDER BY rowid"))
        out.emplace_back(row[0], row[1] == "1");
    return out;
}

// The conversation and its messages go in one transaction, so a failure leaves both. The result
// tells whether the conversation was listed, not whether messages were deleted. If they are kept,
// the caches stay valid and are not touched.
bool LocalStore::removeConversation(const std::string& chatter, bool isGroup, bool deleteMessages) {
    std::lock_guard<std::mutex> l(mu_);
    bool removed = false;
    inTransaction([&] {
        run("DELETE FROM conversations WHERE chatter=? AND is_group=?", {chatter, int64_t(isGroup)});
        removed = changes() > 0;
        if (deleteMessages) run("DELETE FROM messages WHERE chatter=? AND is_group=?", {chatter, int64_t(isGroup)});
    });
    if (deleteMessages) {
        const Key key{chatter, isGroup};
        changedLocked(key);
        unread_[key] = 0;
    }
    return removed;
}

std::vector<Contact> LocalStore::contacts() {
    std::lock_guard<std::mutex> l(mu_);
    std::vector<Contact> out;
    for (const auto& row : run("SELECT user, follow, pending FROM contacts ORDER BY rowid"))
        out.push_back(Contact{row[0], int(std::strtol(row[1].c_str(), nullptr, 10)), row[2] == "1"});
    return out;
}

// Emptying and refilling in one transaction means that an insert that fails brings the old list
// back. For a user listed twice the later entry wins, and takes the later place, as REPLACE gives
// it a new rowid.
void LocalStore::replaceContacts(const std::vector<Contact>& list) {
    std::lock_guard<std::mutex> l(mu_);
    inTransaction([&] {
        run("DELETE FROM contacts");
        for (const auto& c : list)
            run("INSERT OR REPLACE INTO contacts VALUES(?,?,?)", {c.username, int64_t(c.followState), int64_t(c.isPendingApproval)});
    });
}

// A contact already stored keeps its follow state and pending mark; only replaceContacts()
// overwrites them.
void LocalStore::addContactIfAbsent(const Contact& c) {
    std::lock_guard<std::mutex> l(mu_);
    run("INSERT OR IGNORE INTO contacts VALUES(?,?,?)", {c.username, int64_t(c.followState), int64_t(c.isPendingApproval)});
}

void LocalStore::removeContact(const std::string& user) {
    std::lock_guard<std::mutex> l(mu_);
    run("DELETE FROM contacts WHERE user=?", {user});
}

std::vector<std::string> LocalStore::blocked() {
    std::lock_guard<std::mutex> l(mu_);
    std::vector<std::string> out;
    for (const auto& row : run("SELECT user FROM blocked ORDER BY rowid")) out.push_back(row[0]);
    return out;
}

// A repeated name is ignored, so it keeps the place of its first appearance in blocked().
void LocalStore::replaceBlocked(const std::vector<std::string>& list) {
    std::lock_guard<std::mutex> l(mu_);
    inTransaction([&] {
        run("DELETE FROM blocked");
        for (const auto& u : list) run("INSERT OR IGNORE INTO blocked VALUES(?)", {u});
    });
}

std::vector<json> LocalStore::groups() {
    std::lock_guard<std::mutex> l(mu_);
    std::vector<json> out;
    for (const auto& row : run("SELECT record FROM groups_ ORDER BY rowid")) {
        json g = json::parse(row[0], nullptr, false);
        if (!g.is_discarded()) out.push_back(std::move(g));
    }
    return out;
}

void LocalStore::replaceGroups(const std::vector<json>& list) {
    std::lock_guard<std::mutex> l(mu_);
    inTransaction([&] {
        run("DELETE FROM groups_");
        for (const auto& g : list) run("INSERT OR REPLACE INTO groups_ VALUES(?,?)", {wire::text(g, "id"), dump(g)});
    });
}

// Only updates: a group that is not in the table stays out of it, so the description of a group
// the user does not have can be passed here without joining the user's list. addGroup() is the one
// that adds.
void LocalStore::saveGroup(const json& g) {
    std::lock_guard<std::mutex> l(mu_);
    run("UPDATE groups_ SET record=? WHERE id=?", {dump(g), wire::text(g, "id")});
}

// For a group already stored only the record changes; the row, and with it the group's place in
// groups(), stays.
void LocalStore::addGroup(const json& g) {
    std::lock_guard<std::mutex> l(mu_);
    run("INSERT INTO groups_ VALUES(?,?) ON CONFLICT(id) DO UPDATE SET record=excluded.record", {wire::text(g, "id"), dump(g)});
}

void LocalStore::removeGroup(const std::string& id) {
    std::lock_guard<std::mutex> l(mu_);
    run("DELETE FROM groups_ WHERE id=?", {id});
}

// A value that does not parse counts as not set. A stored JSON null is different: it comes back as
// a null value, not as an empty optional.
std::optional<json> LocalStore::setting(const std::string& key) {
    std::lock_guard<std::mutex> l(mu_);
    auto found = run("SELECT value FROM settings WHERE key=?", {key});
    if (found.empty()) return std::nullopt;
    json v = json::parse(found[0][0], nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

void LocalStore::setSetting(const std::string& key, const json& value) {
    std::lock_guard<std::mutex> l(mu_);
    run("INSERT OR REPLACE INTO settings VALUES(?,?)", {key, dump(value)});
}

}  // namespace im
