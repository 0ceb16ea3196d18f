#pragma once
// A thin SQLite wrapper for the server's state: prepared statements with bound
// parameters only (every name and text comes from clients).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sim::messaging {

using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;

struct SqlRow {
    std::vector<SqlValue> cols;
    int64_t integer(size_t i) const;
    std::string text(size_t i) const;
    bool isNull(size_t i) const { return std::holds_alternative<std::nullptr_t>(cols.at(i)); }
};

class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SqlDatabase {
public:
    explicit SqlDatabase(const std::string& path);
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    void execScript(const std::string& sql);
    // Runs one statement; returns the number of changed rows.
    int exec(const std::string& sql, std::initializer_list<SqlValue> params = {});
    std::vector<SqlRow> query(const std::string& sql, std::initializer_list<SqlValue> params = {});
    int64_t lastInsertId() const;
    // Runs fn inside one transaction; rolls back when fn throws. Within
    // another, fn's changes are undone alone when it throws (a savepoint).
    void transaction(const std::function<void()>& fn);

private:
    static constexpr size_t kMaxStatements = 512;
    sqlite3_stmt* prepare(const std::string& sql, std::initializer_list<SqlValue> params);
    void release(const std::string& sql, sqlite3_stmt* st);
    void undo(const std::string& sql);
    sqlite3* db_ = nullptr;
    int depth_ = 0;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace sim::messaging
