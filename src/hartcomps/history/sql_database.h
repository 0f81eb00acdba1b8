// The little the history needs of a SQL database, for SQLite and PostgreSQL
// alike: statements whose values are parameters ($1, $2, ... each used once,
// in order), rows as texts, transactions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hartcomps {

using SqlValue = std::optional<std::string>;  // nothing: NULL
using SqlRow = std::vector<SqlValue>;

class SqlDatabase {
public:
    virtual ~SqlDatabase() = default;
    // Runs `sql` with `parameters`; the rows it returns. Throws HistoryError.
    virtual std::vector<SqlRow> Run(const std::string& sql, const std::vector<SqlValue>& parameters = {}) = 0;
    // A transaction that holds the schema's lock until it ends.
    virtual void BeginExclusive() = 0;
    // The column type of an id that numbers itself.
    virtual const char* IdColumn() const = 0;
    virtual bool Postgres() const = 0;
    void Begin() { Run("BEGIN"); }
    void Commit() { Run("COMMIT"); }
    void Rollback() { Run("ROLLBACK"); }
};

// A SQLite file, made with its folder when missing (WAL, a busy time-out).
std::unique_ptr<SqlDatabase> OpenSqlite(const std::string& path);
// A PostgreSQL database; `url` holds no password.
std::unique_ptr<SqlDatabase> OpenPostgres(const std::string& url);

// A transaction that rolls back when it ends without Commit().
class SqlTransaction {
public:
    SqlTransaction(SqlDatabase& database, bool exclusive);
    ~SqlTransaction();
    void Commit();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

private:
    SqlDatabase& database_;
    bool open_ = true;
};

}  // namespace hartcomps
