/*
 * Stores operation records and reads them back through an SqlDatabase that may be SQLite or
 * PostgreSQL. HistoryLocation chooses the place, OpenHistory opens the matching store, and the
 * History constructor migrates its schema before a record can be added or read. Add, List and Find
 * turn entries into text parameters and rows back into entries, with the value changes held as
 * JSON in one column. SqlTransaction wraps the migration and rolls it back when left without
 * Commit.
 */
#include "hartcomps/history/history.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

namespace hartcomps {

namespace {

using Json = nlohmann::ordered_json;

// Each version's statements; "ID" stands for the store's self-numbering id column.
const std::vector<std::vector<std::string>> kMigrations = {
    {
        "CREATE TABLE records (id ID, at TEXT NOT NULL, os_user TEXT NOT NULL, os_host TEXT NOT NULL, "
        "kind TEXT NOT NULL, manufacturer_id BIGINT NOT NULL, device_type BIGINT NOT NULL, "
        "device_id BIGINT NOT NULL, tag TEXT NOT NULL, path TEXT NOT NULL, subject TEXT NOT NULL, "
        "outcome TEXT NOT NULL, response_code INTEGER, changes TEXT NOT NULL, document TEXT NOT NULL)",
        "CREATE INDEX records_by_device_id ON records (device_id, id)",
        "CREATE INDEX records_by_tag ON records (tag, id)",
        "CREATE INDEX records_by_time ON records (at)",
    },
    {
        "CREATE TABLE fleet_jobs (id ID, link TEXT NOT NULL, operation TEXT NOT NULL, every_ms BIGINT NOT NULL, "
        "due_ms BIGINT NOT NULL, lease_owner TEXT, lease_until_ms BIGINT)",
        "CREATE INDEX fleet_jobs_by_due ON fleet_jobs (due_ms)",
        "CREATE TABLE fleet_runs (job BIGINT NOT NULL, period BIGINT NOT NULL, worker TEXT NOT NULL, "
        "at TEXT NOT NULL, outcome TEXT NOT NULL, PRIMARY KEY (job, period))",
    },
};

// Swaps the two letters and keeps the space and comma around them, so "(id ID, at" gets the
// store's column type after "id". The search is case-sensitive, and a statement without the mark,
// such as an index over "(device_id, id)", comes back unchanged.
std::string WithIdColumn(std::string sql, const char* id_column) {
    const auto at = sql.find(" ID,");
    if (at != std::string::npos) sql.replace(at + 1, 2, id_column);
    return sql;
}

int64_t WholeColumn(const SqlValue& value) { return value ? std::strtoll(value->c_str(), nullptr, 10) : 0; }
std::string TextColumn(const SqlValue& value) { return value.value_or(""); }

std::string ChangesText(const std::vector<ValueChange>& changes) {
    Json list = Json::array();
    for (const auto& c : changes) list.push_back({{"variable", c.variable}, {"before", c.before}, {"after", c.after}});
    return list.dump();
}

std::vector<ValueChange> ChangesOf(const std::string& text) {
    std::vector<ValueChange> changes;
    // The false makes a parse failure return a value that is no array instead of throwing, so
    // unreadable text gives an entry without changes.
    const Json list = Json::parse(text, nullptr, false);
    if (!list.is_array()) return changes;
    for (const auto& c : list) {
        changes.push_back({c.value("variable", ""), c.value("before", ""), c.value("after", "")});
    }
    return changes;
}

constexpr const char* kColumns =
    "SELECT id, at, os_user, os_host, kind, manufacturer_id, device_type, device_id, tag, path, subject, outcome, "
    "response_code, changes, document FROM records";

// The indexes follow the column order of kColumns, so the two have to change together. A kind
// whose name is not known reads as kEvent.
HistoryEntry EntryOf(const SqlRow& row) {
    HistoryEntry e;
    e.id = WholeColumn(row[0]);
    e.at = TextColumn(row[1]);
    e.user = TextColumn(row[2]);
    e.host = TextColumn(row[3]);
    e.record.kind = OperationKindNamed(TextColumn(row[4])).value_or(OperationKind::kEvent);
    e.device = {WholeColumn(row[5]), WholeColumn(row[6]), WholeColumn(row[7]), TextColumn(row[8]), TextColumn(row[9])};
    e.record.subject = TextColumn(row[10]);
    e.record.outcome = TextColumn(row[11]);
    if (row[12]) e.record.response_code = static_cast<int>(WholeColumn(row[12]));
    e.record.changes = ChangesOf(TextColumn(row[13]));
    e.record.document = TextColumn(row[14]);
    return e;
}

// At most 18 digits, because every such number fits a signed 64-bit column; one of 19 digits may
// not.
bool AllDigits(const std::string& text) {
    if (text.empty() || text.size() > 18) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The URL without anything after a password; throws when it holds one.
void RefusePassword(const std::string& url) {
    const std::string hint =
        "--history: a password in the URL is refused (it would show in the process list and the shell's "
        "history); give it in PGPASSWORD, ~/.pgpass or a service file (postgresql:///DB?service=NAME)";
    const size_t start = url.find("://") + 3;
    const size_t end = url.find_first_of("/?", start);
    const std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The last @ ends the user part, so one inside a password is counted with it. In
    // "user:word@db:5432" the colon before the @ is refused, while "user@db:5432" passes because
    // its colon belongs to the port.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos) throw HistoryError(hint);
    const size_t query = url.find('?');
    if (query != std::string::npos) {
        // The added & lets the first parameter match like the later ones, and keeps a longer name
        // that ends in password from matching.
        const std::string parameters = "&" + url.substr(query + 1);
        if (parameters.find("&password=") != std::string::npos) throw HistoryError(hint);
    }
}

bool IsPostgresUrl(const std::string& location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

}  // namespace

SqlTransaction::SqlTransaction(SqlDatabase& database, bool exclusive) : database_(database) {
    if (exclusive) {
        database_.BeginExclusive();
    } else {
        database_.Begin();
    }
}

// Rolls back unless Commit was called, also when an exception leaves the scope. A rollback error
// must not escape, since a throwing destructor ends the program.
SqlTransaction::~SqlTransaction() {
    if (!open_) return;
    try {
        database_.Rollback();
    } catch (const HistoryError&) {
        // The connection is gone: so is the transaction.
    }
}

void SqlTransaction::Commit() {
    // Cleared first, so a commit that throws is not followed by a rollback.
    open_ = false;
    database_.Commit();
}

History::History(std::unique_ptr<SqlDatabase> database) : database_(std::move(database)) { Migrate(); }

void History::Migrate() {
    // Begun exclusively before the version is read, so that two programs opening the store at once
    // do not both run the same statements. A throw below undoes the tables made so far.
    SqlTransaction transaction(*database_, true);
    database_->Run("CREATE TABLE IF NOT EXISTS history_schema (version INTEGER NOT NULL)");
    int version = SchemaVersion();
    if (version > kSchemaVersion) {
        throw HistoryError("the history's schema is version " + std::to_string(version) + ", newer than this " +
                           "program's " + std::to_string(kSchemaVersion) + ": use a newer zorqlt");
    }
    // Entry n of kMigrations takes version n to n + 1: a new store has no version row, reads 0 and
    // runs both entries, while one at version 1 runs only the second. Entries already passed are
    // not run again, so a schema change needs a new entry and a higher kSchemaVersion.
    for (; version < kSchemaVersion; ++version) {
        for (const auto& statement : kMigrations[static_cast<size_t>(version)]) {
            database_->Run(WithIdColumn(statement, database_->IdColumn()));
        }
    }
    database_->Run("DELETE FROM history_schema");
    database_->Run("INSERT INTO history_schema (version) VALUES ($1)", {std::to_string(kSchemaVersion)});
    transaction.Commit();
}

int History::SchemaVersion() {
    const auto rows = database_->Run("SELECT MAX(version) FROM history_schema");
    return rows.empty() ? 0 : static_cast<int>(WholeColumn(rows[0][0]));
}

// A time given in the entry is kept and an empty one becomes now; the entry's own id is ignored,
// as the database numbers the row.
int64_t History::Add(HistoryEntry e) {
    const OperationRecord& r = e.record;
    const auto rows = database_->Run(
        "INSERT INTO records (at, os_user, os_host, kind, manufacturer_id, device_type, device_id, tag, path, "
        "subject, outcome, response_code, changes, document) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14) RETURNING id",
        {e.at.empty() ? HistoryTimeNow() : e.at, e.user, e.host, OperationKindName(r.kind),
         std::to_string(e.device.manufacturer_id), std::to_string(e.device.device_type),
         std::to_string(e.device.device_id), e.device.tag, e.device.path, r.subject, r.outcome,
         r.response_code ? SqlValue(std::to_string(*r.response_code)) : std::nullopt, ChangesText(r.changes),
         r.document});
    if (rows.empty() || rows[0].empty()) throw HistoryError("the record was not given an id");
    return WholeColumn(rows[0][0]);
}

std::vector<HistoryEntry> History::List(const HistoryQuery& query) {
    std::string sql = kColumns;
    std::vector<SqlValue> parameters;
    // Each ? becomes the number of the parameter just added. Every condition brings at least one
    // value, so no parameters yet means no WHERE yet. Device "1234" with since "2026" gives "WHERE
    // (device_id = $1 OR tag = $2) AND at >= $3".
    const auto where = [&](const std::string& condition, std::vector<std::string> values) {
        const bool first = parameters.empty();
        std::string text = condition;
        for (auto& value : values) {
            parameters.push_back(std::move(value));
            const auto mark = text.find('?');
            text.replace(mark, 1, "$" + std::to_string(parameters.size()));
        }
        sql += (first ? " WHERE " : " AND ") + text;
    };
    if (query.device) {
        if (AllDigits(*query.device)) {
            where("(device_id = ? OR tag = ?)", {*query.device, *query.device});
        } else {
            where("tag = ?", {*query.device});
        }
    }
    // Compared as text: the times have a fixed width, and a prefix such as "2026-12" sorts before
    // the times that begin with it.
    if (query.since) where("at >= ?", {*query.since});
    if (query.kind) where("kind = ?", {OperationKindName(*query.kind)});
    if (query.subject) where("subject = ?", {*query.subject});
    sql += " ORDER BY id";
    std::vector<HistoryEntry> entries;
    for (const auto& row : database_->Run(sql, parameters)) entries.push_back(EntryOf(row));
    return entries;
}

std::optional<HistoryEntry> History::Find(int64_t id) {
    const auto rows = database_->Run(std::string(kColumns) + " WHERE id = $1", {std::to_string(id)});
    if (rows.empty()) return std::nullopt;
    return EntryOf(rows[0]);
}

// The first source that is set wins. An option is taken even when empty and then refused, while
// empty variables and a relative XDG_DATA_HOME are passed over. The checks at the end apply to
// ZORQLT_HISTORY too.
std::optional<std::string> HistoryLocation(const std::optional<std::string>& option) {
    std::string location;
    if (option) {
        location = *option;
    } else if (const char* setting = std::getenv("ZORQLT_HISTORY"); setting && *setting) {
        location = setting;
    } else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        location = std::string(data) + "/zorqlt/history.sqlite";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        location = std::string(home) + "/.local/share/zorqlt/history.sqlite";
    } else {
        throw HistoryError("no place for the history: neither XDG_DATA_HOME nor HOME is set (--history FILE or off)");
    }
    if (location == "off") return std::nullopt;
    if (location.empty()) throw HistoryError("--history wants off, a postgresql:// URL or a file");
    if (IsPostgresUrl(location)) RefusePassword(location);
    return location;
}

std::unique_ptr<History> OpenHistory(const std::string& location) {
    if (IsPostgresUrl(location)) return std::make_unique<History>(OpenPostgres(location));
    return std::make_unique<History>(OpenSqlite(location));
}

std::string HistoryTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    // The zero padding keeps text order equal to time order, which List relies on: 7 ms is written
    // .007, not .7.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

}  // namespace hartcomps
