// The device's history: every operation a host did to a device (writes,
// method runs, saved, loaded and compared configurations, status events),
// with the time, the user and host, and the device. One schema for both
// stores: a SQLite file (the default, one host) and a PostgreSQL database
// (a plant's hosts sharing one). The schema carries its version and is
// brought up to date on first use; every statement takes its values as
// parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hartcomps/access/operation_record.h"
#include "hartcomps/history/sql_database.h"

namespace hartcomps {

// A history that cannot be opened, read or written.
struct HistoryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RecordedDevice {
    int64_t manufacturer_id = 0;
    int64_t device_type = 0;
    int64_t device_id = 0;
    std::string tag;
    std::string path;  // the link (and gateway path) it was reached through
};

struct HistoryEntry {
    int64_t id = 0;
    std::string at;  // UTC, ISO 8601 with milliseconds
    std::string user;
    std::string host;
    RecordedDevice device;
    OperationRecord record;
};

struct HistoryQuery {
    std::optional<std::string> device;  // a tag, or a device ID
    std::optional<std::string> since;   // UTC, ISO 8601 (a prefix of one)
    std::optional<OperationKind> kind;
    std::optional<std::string> subject;
};

class History {
public:
    // Brings the schema up to date (in one transaction).
    explicit History(std::unique_ptr<SqlDatabase> database);

    // Adds the entry (its id and time are set here); the id.
    int64_t Add(HistoryEntry entry);
    // In the order they were recorded.
    std::vector<HistoryEntry> List(const HistoryQuery& query);
    std::optional<HistoryEntry> Find(int64_t id);
    int SchemaVersion();

    SqlDatabase& Database() { return *database_; }

    // The schema this program writes.
    static constexpr int kSchemaVersion = 2;

private:
    void Migrate();
    std::unique_ptr<SqlDatabase> database_;
};

// Where the history is, from --history (or else ZORQLT_HISTORY): "off",
// a postgresql:// URL, or a SQLite file; by default
// $XDG_DATA_HOME/zorqlt/history.sqlite (~/.local/share/zorqlt/...).
// Nothing: "off". A URL with a password in it is refused (HistoryError).
std::optional<std::string> HistoryLocation(const std::optional<std::string>& option);

// Opens the history at `location` (HistoryLocation): throws HistoryError.
std::unique_ptr<History> OpenHistory(const std::string& location);

// The time now, UTC, as the history keeps it: 2026-12-15T01:02:03.456Z.
std::string HistoryTimeNow();

}  // namespace hartcomps
