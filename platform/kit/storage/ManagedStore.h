#pragma once
// A small object store over SQLite, in the manner of the phone's object-graph
// layer: a context hands out records (objects of a named entity with optional
// attributes), tracks insertions, changes and deletions in memory, and writes
// them all to its file on save. Fetches see unsaved changes. A record fetched
// twice is the same object, so a list can hold records and delete them later.
//
// One context per store file; main thread only (as the screens use it).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/kit/runtime/Value.h"

struct sqlite3;

namespace kit {

class ManagedContext;

class ManagedObject {
public:
    ManagedObject(std::string entity, int64_t id) : entity_(std::move(entity)), id_(id) {}
    const std::string& entityName() const { return entity_; }
    // Absent attributes are nil.
    std::optional<Value> value(const std::string& attribute) const;
    void setValue(const std::string& attribute, std::optional<Value> value);
    const Dictionary& attributes() const { return attributes_; }
    // 0 until the record was first saved.
    int64_t objectId() const { return id_; }
    bool isDeleted() const { return deleted_; }

private:
    friend class ManagedContext;
    std::string entity_;
    int64_t id_;
    Dictionary attributes_;
    bool dirty_ = false;
    bool deleted_ = false;
};

class ManagedContext {
public:
    // Opens or creates the store file (mode 0600). A file that is not a whole
    // store of ours (no database, damaged pages, a table of another shape, a
    // folder in its place) is moved aside to "<file>.damaged" and a new empty
    // store starts, with a log line. nullptr (with a log line) when no store
    // can be opened there.
    static std::shared_ptr<ManagedContext> open(const std::string& path);
    // The application's store named `name` ("%@.sqlite" under Library/Application Support).
    static bool setupDefaultStore(const std::string& name);
    static std::shared_ptr<ManagedContext> defaultContext();
    static void resetDefaultStore();

    ~ManagedContext();
    ManagedContext(const ManagedContext&) = delete;
    ManagedContext& operator=(const ManagedContext&) = delete;

    const std::string& path() const { return path_; }
    std::shared_ptr<ManagedObject> insertNewObject(const std::string& entity);
    void deleteObject(const std::shared_ptr<ManagedObject>& object);
    // Records of `entity` whose attributes equal every pair of `where` (an empty
    // one matches all), stored and pending alike, minus deleted ones; stored
    // records in the order of the file, then pending insertions.
    std::vector<std::shared_ptr<ManagedObject>> fetch(const std::string& entity, const Dictionary& where = {});
    // Deletes every match of fetch(entity, where); returns how many.
    size_t deleteAll(const std::string& entity, const Dictionary& where);
    bool hasChanges() const;
    // Writes every pending insertion, change and deletion in one transaction and
    // returns when the file has them; false (nothing written) on failure.
    bool save();

private:
    ManagedContext(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}
    std::shared_ptr<ManagedObject> registered(const std::string& entity, int64_t id, Dictionary attributes);

    std::string path_;
    sqlite3* db_ = nullptr;
    std::map<int64_t, std::shared_ptr<ManagedObject>> registered_;
    std::vector<std::shared_ptr<ManagedObject>> inserted_;
    std::vector<std::shared_ptr<ManagedObject>> deleted_;
};

}  // namespace kit
