#include "sim/messaging/SqlDatabase.h"

#include <sqlite3.h>

namespace sim::messaging {

int64_t SqlRow::integer(size_t i) const {
    const auto& v = cols.at(i);
    if (auto p = std::get_if<int64_t>(&v)) return *p;
    if (auto s = std::get_if<std::string>(&v)) return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

std::string SqlRow::text(size_t i) const {
    const auto& v = cols.at(i);
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto p = std::get_if<int64_t>(&v)) return std::to_string(*p);
    return {};
}

SqlDatabase::SqlDatabase(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqlError("cannot open " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 2000);
    execScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

SqlDatabase::~SqlDatabase() {
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    sqlite3_close(db_);
}

void SqlDatabase::execScript(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw SqlError(msg);
    }
}

// Statements are prepared once per text and kept: the server runs the same
// few texts all its life, and parsing them again was most of a message's cost.
sqlite3_stmt* SqlDatabase::prepare(const std::string& sql, std::initializer_list<SqlValue> params) {
    sqlite3_stmt* st = nullptr;
    if (auto it = statements_.find(sql); it != statements_.end()) {
        st = it->second;
    } else {
        if (sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            throw SqlError(std::string(sqlite3_errmsg(db_)) + " in " + sql);
        if (statements_.size() < kMaxStatements) statements_.emplace(sql, st);
    }
    int i = 1;
    for (const auto& p : params) {
        if (std::holds_alternative<std::nullptr_t>(p)) {
            sqlite3_bind_null(st, i);
        } else if (auto n = std::get_if<int64_t>(&p)) {
            sqlite3_bind_int64(st, i, *n);
        } else {
            const auto& s = std::get<std::string>(p);
            sqlite3_bind_text(st, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
        }
        ++i;
    }
    return st;
}

// A statement back to its cache, ready for its next use; one not kept is finalized.
void SqlDatabase::release(const std::string& sql, sqlite3_stmt* st) {
    if (auto it = statements_.find(sql); it != statements_.end() && it->second == st) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    } else {
        sqlite3_finalize(st);
    }
}

int SqlDatabase::exec(const std::string& sql, std::initializer_list<SqlValue> params) {
    sqlite3_stmt* st = prepare(sql, params);
    int rc = sqlite3_step(st);
    std::string error = rc != SQLITE_DONE && rc != SQLITE_ROW ? sqlite3_errmsg(db_) : "";
    release(sql, st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw SqlError(error + " in " + sql);
    return sqlite3_changes(db_);
}

std::vector<SqlRow> SqlDatabase::query(const std::string& sql, std::initializer_list<SqlValue> params) {
    sqlite3_stmt* st = prepare(sql, params);
    std::vector<SqlRow> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        SqlRow row;
        int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_NULL: row.cols.emplace_back(nullptr); break;
                case SQLITE_INTEGER: row.cols.emplace_back(int64_t(sqlite3_column_int64(st, c))); break;
                default: {
                    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                    row.cols.emplace_back(std::string(p ? p : "", size_t(sqlite3_column_bytes(st, c))));
                }
            }
        }
        rows.push_back(std::move(row));
    }
    std::string error = rc != SQLITE_DONE ? sqlite3_errmsg(db_) : "";
    release(sql, st);
    if (rc != SQLITE_DONE) throw SqlError(error + " in " + sql);
    return rows;
}

int64_t SqlDatabase::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

// Undoing after a failure: the failure may have ended the transaction already
// (SQLite rolls back by itself on some errors), so an undo that finds nothing
// to undo is no new error; the first one is what the caller hears.
void SqlDatabase::undo(const std::string& sql) {
    try {
        exec(sql);
    } catch (const SqlError&) {
    }
}

// Within another transaction, a savepoint: a part that fails undoes itself
// and nothing else.
void SqlDatabase::transaction(const std::function<void()>& fn) {
    const bool nested = depth_ > 0;
    exec(nested ? "SAVEPOINT part" : "BEGIN IMMEDIATE");
    auto undoAll = [&] {
        if (nested) undo("ROLLBACK TO part");
        undo(nested ? "RELEASE part" : "ROLLBACK");
    };
    ++depth_;
    try {
        fn();
    } catch (...) {
        --depth_;
        undoAll();
        throw;
    }
    --depth_;
    try {
        exec(nested ? "RELEASE part" : "COMMIT");
    } catch (...) {
        undoAll();
        throw;
    }
}

}  // namespace sim::messaging
