#include <sqlite3.h>

#include <filesystem>

#include "hartcomps/history/history.h"
#include "hartcomps/history/sql_database.h"

namespace hartcomps {

namespace {

// How long a statement waits for another process's lock.
constexpr int kBusyMilliseconds = 5000;

class SqliteDatabase final : public SqlDatabase {
public:
    explicit SqliteDatabase(const std::string& path) : path_(path) {
        // A folder that cannot be made is not reported here: opening the file then fails and gives
        // the message.
        std::error_code ignored;
        const auto folder = std::filesystem::path(path).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually hands back a connection even when opening fails; it holds the message
            // and must still be closed.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw HistoryError(path + ": " + why);
        }
        sqlite3_busy_timeout(db_, kBusyMilliseconds);
        // In WAL mode a commit survives the process (kill -9) without a sync
        // of its own; the log is synced at checkpoints.
        Run("PRAGMA journal_mode=WAL", {});
        Run("PRAGMA synchronous=NORMAL", {});
    }
    ~SqliteDatabase() override { sqlite3_close(db_); }

    std::vector<SqlRow> Run(const std::string& sql, const std::vector<SqlValue>& parameters) override {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
            Fail();
        }
        std::vector<SqlRow> rows;
        int step = SQLITE_OK;
        // Parameters are numbered from 1. The first bind that fails ends this loop and also skips
        // the stepping loop, so the statement is finalized and the failure reported below.
        for (size_t i = 0; i < parameters.size() && step == SQLITE_OK; ++i) {
            const int at = static_cast<int>(i + 1);
            step = parameters[i] ? sqlite3_bind_text(statement, at, parameters[i]->data(),
                                                     static_cast<int>(parameters[i]->size()), SQLITE_TRANSIENT)
                                 : sqlite3_bind_null(statement, at);
        }
        while (step == SQLITE_OK || step == SQLITE_ROW) {
            step = sqlite3_step(statement);
            if (step != SQLITE_ROW) break;
            SqlRow row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                // The text is fetched before its length: the fetch may convert the value, and the
                // length is then that of the text. The integer 42 becomes "42" with 2 bytes.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                row.push_back(text ? SqlValue(std::string(text, sqlite3_column_bytes(statement, c))) : std::nullopt);
            }
            rows.push_back(std::move(row));
        }
        // Finalized before any throw, as an open statement would keep sqlite3_close from closing
        // the connection.
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE) Fail();
        return rows;
    }

    // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait until the first
    // write.
    void BeginExclusive() override { Run("BEGIN IMMEDIATE", {}); }
    const char* IdColumn() const override { return "INTEGER PRIMARY KEY"; }
    bool Postgres() const override { return false; }

private:
    [[noreturn]] void Fail() { throw HistoryError(path_ + ": " + sqlite3_errmsg(db_)); }

    std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlDatabase> OpenSqlite(const std::string& path) { return std::make_unique<SqliteDatabase>(path); }

}  // namespace hartcomps
