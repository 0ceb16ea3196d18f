#include "platform/kit/storage/ManagedStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string_view>

#include "platform/kit/runtime/Log.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/Archiver.h"
#include "platform/kit/storage/FileManager.h"

namespace kit {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS records (id INTEGER PRIMARY KEY AUTOINCREMENT, entity TEXT NOT NULL, "
    "attributes BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS records_entity ON records(entity);";

std::mutex gDefaultMutex;
std::shared_ptr<ManagedContext> gDefault;

struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    explicit operator bool() const { return s != nullptr; }
};

bool matches(const Dictionary& attributes, const Dictionary& where) {
    for (const auto& [key, wanted] : where) {
        auto it = attributes.find(key);
        if (it == attributes.end() || !(it->second == wanted)) return false;
    }
    return true;
}

}  // namespace

std::optional<Value> ManagedObject::value(const std::string& attribute) const {
    auto it = attributes_.find(attribute);
    if (it == attributes_.end()) return std::nullopt;
    return it->second;
}

void ManagedObject::setValue(const std::string& attribute, std::optional<Value> value) {
    if (value)
        attributes_[attribute] = std::move(*value);
    else
        attributes_.erase(attribute);
    dirty_ = true;
}

namespace {

enum class OpenResult { Ok, Damaged, Failed };

// Opens the file and checks that it is a whole store of ours: a file that is
// no database, a damaged one, or one whose table has another shape is
// Damaged; a file that cannot be opened at all (a missing folder, no
// permission) Failed.
OpenResult openStore(const std::string& path, sqlite3** out) {
    *out = nullptr;
    bool isDirectory = false;
    if (FileManager::fileExists(path, &isDirectory) && isDirectory) {
        kit::log("store %s is a folder", path.c_str());
        return OpenResult::Damaged;
    }
    // Made owner-only before SQLite creates it: its journal files take the same mode.
    if (int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        kit::log("store %s cannot be opened: %s", path.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return OpenResult::Failed;
    }
    auto damaged = [&](int code) {
        int primary = code & 0xFF;
        return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_ERROR;
    };
    char* err = nullptr;
    int rc = sqlite3_exec(db, kSchema, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        kit::log("store %s is not usable: %s", path.c_str(), err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        sqlite3_close(db);
        return damaged(rc) ? OpenResult::Damaged : OpenResult::Failed;
    }
    // A table of another shape, or pages cut off or overwritten.
    bool whole = false;
    {
        Statement shape(db, "SELECT id, entity, attributes FROM records LIMIT 0");
        // The whole check, not the quick one: an index that disagrees with its
        // table passes the quick check and then fails every later delete.
        Statement check(db, "PRAGMA integrity_check(1)");
        const unsigned char* verdict = nullptr;
        if (shape && check && sqlite3_step(check.s) == SQLITE_ROW) verdict = sqlite3_column_text(check.s, 0);
        whole = verdict && std::string_view(reinterpret_cast<const char*>(verdict)) == "ok";
        rc = sqlite3_errcode(db);
        // Records are found again by id: it must be the row's own key, not a
        // column that an altered declaration leaves empty.
        Statement key(db, "SELECT upper(type), pk FROM pragma_table_info('records') WHERE name = 'id'");
        const unsigned char* type = nullptr;
        if (whole && key && sqlite3_step(key.s) == SQLITE_ROW) type = sqlite3_column_text(key.s, 0);
        whole = whole && type && std::string_view(reinterpret_cast<const char*>(type)) == "INTEGER" &&
                sqlite3_column_int(key.s, 1) == 1;
    }
    if (!whole) {
        kit::log("store %s is damaged: %s", path.c_str(), sqlite3_errmsg(db));
        sqlite3_close(db);
        return rc == SQLITE_OK || rc == SQLITE_ROW || damaged(rc) ? OpenResult::Damaged : OpenResult::Failed;
    }
    // A file can pass the check and still refuse every insert (an altered
    // entry of a table SQLite keeps for itself, a header that says the file
    // is of a later format): one insert, rolled back. A file or folder we may
    // not write refuses it too, and is not damaged for that.
    rc = sqlite3_exec(db, "BEGIN; INSERT INTO records (entity, attributes) VALUES ('', x'');", nullptr, nullptr, nullptr);
    std::string why = sqlite3_errmsg(db);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    const std::string folder = path.substr(0, path.find_last_of('/') + 1) + ".";
    bool refusedByItsFormat = (rc & 0xFF) == SQLITE_READONLY && ::euidaccess(path.c_str(), W_OK) == 0 &&
                              ::euidaccess(folder.c_str(), W_OK) == 0;
    if (rc != SQLITE_OK && (damaged(rc) || refusedByItsFormat)) {
        kit::log("store %s is damaged: %s", path.c_str(), why.c_str());
        sqlite3_close(db);
        return OpenResult::Damaged;
    }
    *out = db;
    return OpenResult::Ok;
}

}  // namespace

std::shared_ptr<ManagedContext> ManagedContext::open(const std::string& path) {
    sqlite3* db = nullptr;
    OpenResult result = openStore(path, &db);
    if (result == OpenResult::Damaged) {
        // Kept for a person to look at; its journals go with it, so none is
        // played back into the new store.
        auto aside = FileManager::moveAside(path);
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            if (FileManager::fileExists(path + suffix)) FileManager::moveAside(path + suffix);
        kit::log("store %s starts empty (%s)", path.c_str(),
                 aside ? ("the damaged one is kept as " + *aside).c_str() : "the damaged one could not be moved aside");
        if (aside) result = openStore(path, &db);
    }
    if (result != OpenResult::Ok) return nullptr;
    return std::shared_ptr<ManagedContext>(new ManagedContext(path, db));
}

bool ManagedContext::setupDefaultStore(const std::string& name) {
    std::string folder = AppHome::libraryPath() + "/Application Support";
    FileManager::createDirectory(folder);
    auto context = open(folder + "/" + name + ".sqlite");
    std::lock_guard<std::mutex> lock(gDefaultMutex);
    gDefault = context;
    return context != nullptr;
}

std::shared_ptr<ManagedContext> ManagedContext::defaultContext() {
    std::lock_guard<std::mutex> lock(gDefaultMutex);
    return gDefault;
}

void ManagedContext::resetDefaultStore() {
    std::lock_guard<std::mutex> lock(gDefaultMutex);
    gDefault.reset();
}

ManagedContext::~ManagedContext() { sqlite3_close(db_); }

std::shared_ptr<ManagedObject> ManagedContext::insertNewObject(const std::string& entity) {
    auto object = std::make_shared<ManagedObject>(entity, 0);
    inserted_.push_back(object);
    return object;
}

void ManagedContext::deleteObject(const std::shared_ptr<ManagedObject>& object) {
    if (!object || object->deleted_) return;
    object->deleted_ = true;
    auto pending = std::find(inserted_.begin(), inserted_.end(), object);
    if (pending != inserted_.end()) {
        inserted_.erase(pending);  // never stored: nothing to delete in the file
        return;
    }
    deleted_.push_back(object);
}

std::shared_ptr<ManagedObject> ManagedContext::registered(const std::string& entity, int64_t id,
                                                          Dictionary attributes) {
    auto it = registered_.find(id);
    if (it != registered_.end()) return it->second;
    auto object = std::make_shared<ManagedObject>(entity, id);
    object->attributes_ = std::move(attributes);
    registered_[id] = object;
    return object;
}

std::vector<std::shared_ptr<ManagedObject>> ManagedContext::fetch(const std::string& entity,
                                                                  const Dictionary& where) {
    std::vector<std::shared_ptr<ManagedObject>> out;
    Statement st(db_, "SELECT id, attributes FROM records WHERE entity = ? ORDER BY id");
    if (!st) return out;
    sqlite3_bind_text(st.s, 1, entity.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st.s) == SQLITE_ROW) {
        int64_t id = sqlite3_column_int64(st.s, 0);
        auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(st.s, 1));
        size_t size = static_cast<size_t>(sqlite3_column_bytes(st.s, 1));
        Dictionary attributes;
        if (registered_.find(id) == registered_.end()) {
            auto value = Archiver::unarchiveValue(std::span<const uint8_t>(blob, size));
            if (!value || !value->isDictionary()) continue;  // a damaged row is skipped, not guessed at
            attributes = value->asDictionary();
        }
        auto object = registered(entity, id, std::move(attributes));
        if (!object->deleted_ && matches(object->attributes_, where)) out.push_back(object);
    }
    for (const auto& object : inserted_)
        if (object->entity_ == entity && matches(object->attributes_, where)) out.push_back(object);
    return out;
}

size_t ManagedContext::deleteAll(const std::string& entity, const Dictionary& where) {
    auto found = fetch(entity, where);
    for (const auto& object : found) deleteObject(object);
    return found.size();
}

bool ManagedContext::hasChanges() const {
    if (!inserted_.empty() || !deleted_.empty()) return true;
    for (const auto& [id, object] : registered_)
        if (object->dirty_) return true;
    return false;
}

bool ManagedContext::save() {
    if (!hasChanges()) return true;
    auto fail = [&](const char* what) {
        kit::log("store %s: %s failed: %s", path_.c_str(), what, sqlite3_errmsg(db_));
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("begin");
    std::vector<std::pair<std::shared_ptr<ManagedObject>, int64_t>> newIds;
    for (const auto& object : inserted_) {
        auto bytes = Archiver::archivedData(Value(object->attributes_));
        if (!bytes) return fail("archive");
        Statement st(db_, "INSERT INTO records (entity, attributes) VALUES (?, ?)");
        sqlite3_bind_text(st.s, 1, object->entity_.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(st.s, 2, bytes->data(), static_cast<int>(bytes->size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st.s) != SQLITE_DONE) return fail("insert");
        newIds.emplace_back(object, sqlite3_last_insert_rowid(db_));
    }
    for (const auto& [id, object] : registered_) {
        if (!object->dirty_ || object->deleted_) continue;
        auto bytes = Archiver::archivedData(Value(object->attributes_));
        if (!bytes) return fail("archive");
        Statement st(db_, "UPDATE records SET attributes = ? WHERE id = ?");
        sqlite3_bind_blob(st.s, 1, bytes->data(), static_cast<int>(bytes->size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st.s, 2, id);
        if (sqlite3_step(st.s) != SQLITE_DONE) return fail("update");
    }
    for (const auto& object : deleted_) {
        Statement st(db_, "DELETE FROM records WHERE id = ?");
        sqlite3_bind_int64(st.s, 1, object->id_);
        if (sqlite3_step(st.s) != SQLITE_DONE) return fail("delete");
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("commit");
    // Only now, with the file written, does the memory side follow.
    for (auto& [object, id] : newIds) {
        object->id_ = id;
        object->dirty_ = false;
        registered_[id] = object;
    }
    inserted_.clear();
    for (const auto& object : deleted_) registered_.erase(object->id_);
    deleted_.clear();
    for (auto& [id, object] : registered_) object->dirty_ = false;
    return true;
}

}  // namespace kit
