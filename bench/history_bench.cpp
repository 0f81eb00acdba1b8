// The device's history: what recording one write costs on SQLite (the
// default store: WAL, synced at checkpoints), and `history --device`
// over 100 000 records of 100 devices on SQLite and on a PostgreSQL server
// of its own (skipped without PostgreSQL).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "hartcomps/history/history.h"
#include "hartcomps/history/history_recorder.h"
#include "hartcomps/model/host_model.h"
#include "postgres_server.h"
#include "zorqlt.h"

namespace {

// Times two uses of a history: appending one record, and listing the records of one device among
// many. Both list benchmarks go through ListOneDevice, which fills the store before its timed
// loop, so they differ only in what OpenHistory is given: a file path or a server URL.
constexpr int kRecords = 100000;
constexpr int kDevices = 100;
// Fill always builds whole statements, so kRecords must stay a multiple of this: 100000 / 500
// gives 200 statements. Each binds 500 * 13 = 6500 parameters, and PostgreSQL takes at most 65535.
constexpr int kRowsAStatement = 500;

std::string TemporaryFile(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()))).string();
}

void RecordWrite(benchmark::State& state) {
    const std::string path = TemporaryFile("zorqlt-bench-history.sqlite");
    {
        auto history = hartcomps::OpenHistory(path);
        hartcomps::HostModel host(zorqlt::CreateDDDataModel);
        hartcomps::HistoryRecorder recorder(*history, host, "the simulated analyser in this process");
        const hartcomps::OperationRecord write{hartcomps::OperationKind::kWrite, "v_pv_damping", "done", 0,
                                               {{"v_pv_damping", "1 s", "3 s"}}, ""};
        for (auto _ : state) recorder.Record(write);
    }
    // The block above has ended, so the history is destroyed before its files go. A missing -wal
    // or -shm file is no error to remove.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}
BENCHMARK(RecordWrite)->Unit(benchmark::kMillisecond);

// 100 000 records, a thousand for each of 100 devices, added in batches.
void Fill(hartcomps::History& history) {
    hartcomps::SqlDatabase& database = history.Database();
    // One transaction spans all the statements, so they are not committed one by one.
    hartcomps::SqlTransaction transaction(database, false);
    for (int first = 0; first < kRecords; first += kRowsAStatement) {
        std::string sql =
            "INSERT INTO records (at, os_user, os_host, kind, manufacturer_id, device_type, device_id, tag, path, "
            "subject, outcome, changes, document) VALUES ";
        std::vector<hartcomps::SqlValue> parameters;
        for (int i = first; i < first + kRowsAStatement; ++i) {
            sql += i == first ? "(" : ", (";
            // Devices take turns, so the rows of one lie spread over the whole table: record 4242
            // goes to device 42, with id 1042 and tag TT-42.
            const int device = i % kDevices;
            // The values must keep the order of the column list above.
            for (const std::string& value :
                 {hartcomps::HistoryTimeNow(), std::string("bench"), std::string("host"), std::string("write"),
                  std::string("111"), std::string("42"), std::to_string(1000 + device),
                  "TT-" + std::to_string(device), std::string("-"), std::string("v_pv_damping"),
                  std::string("done"), std::string("[]"), std::string("")}) {
                parameters.push_back(value);
                // The value is already pushed, so the size is its 1-based placeholder number; the
                // second row starts at $14.
                sql += (sql.back() == '(' ? "$" : ", $") + std::to_string(parameters.size());
            }
            sql += ")";
        }
        database.Run(sql, parameters);
    }
    transaction.Commit();
}

void ListOneDevice(benchmark::State& state, hartcomps::History& history) {
    Fill(history);
    size_t found = 0;
    for (auto _ : state) {
        found = history.List({"TT-42", {}, {}, {}}).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["records_listed"] = static_cast<double>(found);
}

void ListDeviceSqlite(benchmark::State& state) {
    const std::string path = TemporaryFile("zorqlt-bench-list.sqlite");
    {
        auto history = hartcomps::OpenHistory(path);
        ListOneDevice(state, *history);
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}
// A fixed count keeps the library from calling the function again with more iterations, which
// would repeat the fill each time.
BENCHMARK(ListDeviceSqlite)->Unit(benchmark::kMillisecond)->Iterations(20);

void ListDevicePostgres(benchmark::State& state) {
    if (!testing_support::PostgresServer::Available()) {
        state.SkipWithError("PostgreSQL is not installed");
        return;
    }
    testing_support::PostgresServer server;
    if (!server.Ok()) {
        state.SkipWithError("the PostgreSQL server did not start");
        return;
    }
    // Declared after the server, so the history is destroyed first, while the server still exists.
    auto history = hartcomps::OpenHistory(server.Url());
    ListOneDevice(state, *history);
}
BENCHMARK(ListDevicePostgres)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
