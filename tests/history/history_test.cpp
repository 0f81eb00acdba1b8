// The device's history on both stores, SQLite and a real PostgreSQL server:
// the same records, queries and failures; texts kept exactly; the command
// line's operations recorded and listed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>

#include "connection.h"
#include "device_commands.h"
#include "hartcomps/history/history.h"
#include "hartcomps/history/history_recorder.h"
#include "link_support.h"
#include "postgres_server.h"
#include "served_io_system.h"
#include "test_support.h"

namespace {

using hartcomps::History;
using hartcomps::HistoryEntry;
using hartcomps::OperationKind;
using testing_support::PostgresServer;
using testing_support::RunCli;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One PostgreSQL server for the whole program, started on first use.
PostgresServer* SharedServer() {
    static std::unique_ptr<PostgresServer> server = [] {
        return PostgresServer::Available() ? std::make_unique<PostgresServer>() : nullptr;
    }();
    return server && server->Ok() ? server.get() : nullptr;
}

// Each test gets an empty history of its store: a new SQLite file, or the
// shared server's database emptied.
class HistoryStore : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::string(GetParam()) == "sqlite") {
            location_ = folder_ / "history.sqlite";
            return;
        }
        if (!PostgresServer::Available()) GTEST_SKIP() << "PostgreSQL is not installed (" << PostgresServer::kBin << ")";
        PostgresServer* server = SharedServer();
        ASSERT_NE(server, nullptr) << "the PostgreSQL server did not start";
        location_ = server->Url();
        hartcomps::OpenPostgres(location_)->Run("DROP TABLE IF EXISTS records, history_schema, fleet_jobs, fleet_runs");
    }

    std::unique_ptr<History> Open() { return hartcomps::OpenHistory(location_); }

    testing_support::TempDir folder_;
    std::string location_;
};

HistoryEntry Entry(OperationKind kind, const std::string& tag, int64_t device_id, const std::string& subject,
                   std::vector<hartcomps::ValueChange> changes = {}, const std::string& document = "") {
    HistoryEntry e;
    e.user = "technician";
    e.host = "bench-pc";
    e.device = {0x6f, 0x2a, device_id, tag, "hart-ip://10.0.0.7"};
    e.record = {kind, subject, "done", std::nullopt, std::move(changes), document};
    return e;
}

TEST_P(HistoryStore, KeepsEveryKindOfRecordAndFindsThemByDeviceKindAndTime) {
    auto history = Open();
    EXPECT_EQ(history->SchemaVersion(), History::kSchemaVersion);
    HistoryEntry write = Entry(OperationKind::kWrite, "TT-202", 1001, "v_pv_damping", {{"v_pv_damping", "1 s", "3 s"}});
    write.record.response_code = 0;
    const int64_t first = history->Add(write);
    history->Add(Entry(OperationKind::kMethod, "TT-202", 1001, "m_remote_calibration",
                       {{"v_zellkonstante", "2 1/cm", "2.1 1/cm"}}));
    history->Add(Entry(OperationKind::kSave, "TT-203", 1002, "b.json", {}, "{\"a\": 1}"));
    history->Add(Entry(OperationKind::kLoad, "TT-202", 1001, "2026-12-01T00:00:00Z"));
    history->Add(Entry(OperationKind::kDiff, "TT-202", 1001, "a | b"));
    history->Add(Entry(OperationKind::kEvent, "TT-203", 1002, "device malfunction set"));

    struct Case {
        hartcomps::HistoryQuery query;
        size_t found;
    };
    const Case cases[] = {
        {{}, 6},
        {{"TT-202", {}, {}, {}}, 4},
        {{"1002", {}, {}, {}}, 2},
        {{"TT-9", {}, {}, {}}, 0},
        {{{}, {}, OperationKind::kMethod, {}}, 1},
        {{"TT-203", {}, OperationKind::kSave, {}}, 1},
        {{{}, "2000-01-01", {}, {}}, 6},
        {{{}, "2999-01-01", {}, {}}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(history->List(c.query).size(), c.found)
            << "device " << c.query.device.value_or("-") << " since " << c.query.since.value_or("-");
    }
    const auto all = history->List({});
    for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].id, all[i].id) << "in the order recorded";

    const auto found = history->Find(first);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->record.kind, OperationKind::kWrite);
    EXPECT_EQ(found->record.response_code, 0);
    ASSERT_EQ(found->record.changes.size(), 1u);
    EXPECT_EQ(found->record.changes[0].before, "1 s");
    EXPECT_EQ(found->record.changes[0].after, "3 s");
    EXPECT_EQ(found->device.device_id, 1001);
    EXPECT_EQ(found->at.size(), std::string("2026-12-15T01:02:03.456Z").size());
    EXPECT_FALSE(history->Find(first + 1000));
}

TEST_P(HistoryStore, KeepsQuotesBackslashesSemicolonsAndNonAsciiExactly) {
    const std::string texts[] = {
        "O'Brien \"quoted\"",
        R"(C:\path\to\file \\ end\)",
        "a; DROP TABLE records; --",
        "Leitfähigkeit µS/cm – 導電率 ✓",
        "$1 ?1 :name %s\t\ttabs",
    };
    {
        auto history = Open();
        for (const auto& text : texts) {
            history->Add(Entry(OperationKind::kWrite, text, 7, text, {{text, text, text}}, text));
        }
    }
    auto history = Open();  // again: the schema is there, nothing migrates
    for (const auto& text : texts) {
        const auto found = history->List({text, {}, {}, {}});
        ASSERT_EQ(found.size(), 1u) << text;
        EXPECT_EQ(found[0].device.tag, text);
        EXPECT_EQ(found[0].record.subject, text);
        EXPECT_EQ(found[0].record.document, text);
        EXPECT_EQ(found[0].record.changes.at(0).before, text);
    }
    EXPECT_EQ(history->List({}).size(), std::size(texts)) << "the records table is still there";

    // As the command line lists them.
    const auto listed = RunCli({"history", "--history", location_, "--json", "--device", texts[3]});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto json = nlohmann::json::parse(listed.out);
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["device"]["tag"], texts[3]);
    const auto csv = RunCli({"history", "--history", location_, "--csv", "--device", texts[0]});
    EXPECT_TRUE(Contains(csv.out, "\"O'Brien \"\"quoted\"\"\"")) << csv.out;
}

TEST_P(HistoryStore, RefusesASchemaNewerThanThisProgram) {
    Open()->Database().Run("UPDATE history_schema SET version = $1", {std::to_string(History::kSchemaVersion + 1)});
    EXPECT_THROW(Open(), hartcomps::HistoryError);
}

// write, a calibration, save, load and diff on the simulated analyser, each
// recorded with its values before and after.
TEST_P(HistoryStore, RecordsWhatTheCommandLineDoesToTheDevice) {
    const std::string h = location_;
    const std::string saved = folder_ / "saved.json";
    const std::string state = folder_ / "analyser.json";
    ASSERT_EQ(RunCli({"write", "v_pv_damping", "3", "--history", h, "--state", state}).status, 0);
    const auto calibration = RunCli({"run", "m_remote_calibration", "--device", "process_conductivity=13.5", "--answers",
                                     "1,1,2.0,12.88,1,ok,1,ok,0,ok", "--history", h, "--state", state});
    ASSERT_EQ(calibration.status, 0) << calibration.out << calibration.err;
    ASSERT_EQ(RunCli({"save", saved, "--history", h, "--state", state}).status, 0);
    ASSERT_EQ(RunCli({"write", "v_pv_damping", "5", "--history", h, "--state", state}).status, 0);
    EXPECT_EQ(RunCli({"diff", saved, "--history", h, "--state", state}).status, 1);
    const auto load = RunCli({"load", saved, "--history", h, "--state", state});
    ASSERT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(RunCli({"read", "tag", "--history", h}).status, 2) << "read records nothing: it takes no --history";

    auto history = Open();
    const auto all = history->List({});
    std::vector<std::string> kinds;
    for (const auto& e : all) kinds.push_back(hartcomps::OperationKindName(e.record.kind));
    // The load writes the damping back: its write is recorded, then the load.
    EXPECT_EQ(kinds, (std::vector<std::string>{"write", "method", "save", "write", "diff", "write", "load"}));
    EXPECT_EQ(all[0].record.changes.at(0).before, "2 s");
    EXPECT_EQ(all[0].record.changes.at(0).after, "3 s");
    EXPECT_EQ(all[0].user, hartcomps::OsUser());
    EXPECT_NE(all[0].device.device_id, 0);

    const auto& method = all[1].record;
    const auto cell = std::find_if(method.changes.begin(), method.changes.end(),
                                   [](const hartcomps::ValueChange& c) { return c.variable == "v_zellkonstante"; });
    ASSERT_NE(cell, method.changes.end()) << "the calibration's cell constant";
    EXPECT_NE(cell->before, cell->after);
    EXPECT_TRUE(Contains(all[2].record.document, "zorqlt-configuration/1")) << "the snapshot itself";
    EXPECT_TRUE(Contains(all[6].record.document, "v_pv_damping")) << "the plan and report";

    const auto calibrations = RunCli({"history", "calibrations", "--history", h, "--plot", folder_ / "drift.svg"});
    ASSERT_EQ(calibrations.status, 0) << calibrations.err;
    EXPECT_TRUE(Contains(calibrations.out, "as found " + cell->before + ", as left " + cell->after)) << calibrations.out;
    std::ifstream svg(folder_ / "drift.svg");
    EXPECT_TRUE(svg.good());

    const auto shown = RunCli({"history", "show", std::to_string(all[2].id), "--history", h});
    EXPECT_TRUE(Contains(shown.out, "zorqlt-configuration/1")) << shown.out;
    const auto snapshots = RunCli({"history", "diff", std::to_string(all[2].id), std::to_string(all[2].id),
                                   "--history", h});
    EXPECT_EQ(snapshots.status, 0) << snapshots.out << snapshots.err;
    EXPECT_EQ(RunCli({"history", "diff", std::to_string(all[0].id), std::to_string(all[2].id), "--history", h}).status,
              2)
        << "a write is no snapshot";
    const auto writes = RunCli({"history", "--kind", "write", "--history", h, "--device", all[0].device.tag});
    EXPECT_EQ(testing_support::SplitLines(writes.out).size(), 6u) << writes.out;  // three writes, each with its change
    EXPECT_FALSE(all[0].device.tag.empty()) << "the device's tag was read for its records";
}

TEST_P(HistoryStore, ASubDevicesRecordCarriesItsGatewayPath) {
    testing_support::ServedIoSystem gateway({"--devices", "3"});
    ASSERT_FALSE(gateway.link.empty()) << "the I/O system did not start";
    const auto write = RunCli(gateway.With({"write", "v_pv_damping", "3", "--sub-device", "2", "--history", location_}));
    ASSERT_EQ(write.status, 0) << write.err;
    const auto all = Open()->List({});
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].device.path, gateway.link + " LF-102 (index 2, card 0, channel 1)");
    EXPECT_EQ(all[0].device.tag, "LF-102");
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryStore, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

TEST(HistoryLocation, RefusesAPasswordInTheUrlWithAHint) {
    for (const std::string url : {"postgresql://plant:secret@db.example/zorqlt", "postgres://u:@h/d",
                                  "postgresql://h/d?sslmode=require&password=secret"}) {
        const auto result = RunCli({"write", "tag", "X", "--history", url});
        EXPECT_EQ(result.status, 2) << url;
        EXPECT_TRUE(Contains(result.err, "PGPASSWORD")) << result.err;
        EXPECT_FALSE(Contains(result.err, "secret")) << "the password is never shown";
    }
    EXPECT_EQ(hartcomps::HistoryLocation(std::string("postgresql://plant@db.example/zorqlt?service=x")),
              "postgresql://plant@db.example/zorqlt?service=x");
    EXPECT_EQ(hartcomps::HistoryLocation(std::string("off")), std::nullopt);
}

TEST(HistoryLocation, DefaultsToTheUsersDataFolder) {
    const char* kept = std::getenv("XDG_DATA_HOME");
    const std::string before = kept ? kept : "";
    unsetenv("ZORQLT_HISTORY");
    setenv("XDG_DATA_HOME", "/data/of/user", 1);
    EXPECT_EQ(hartcomps::HistoryLocation(std::nullopt), "/data/of/user/zorqlt/history.sqlite");
    setenv("ZORQLT_HISTORY", "off", 1);
    EXPECT_EQ(hartcomps::HistoryLocation(std::nullopt), std::nullopt);
    if (kept) setenv("XDG_DATA_HOME", before.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

// A history that cannot be opened: a clear error, and the device untouched.
TEST(HistoryFailures, AHistoryThatCannotBeOpenedStopsTheCommandBeforeTheDevice) {
    testing_support::TempDir folder;
    const std::string state = folder / "analyser.json";
    const std::string cases[] = {"/proc/no/such/folder/history.sqlite",
                                 "postgresql:///postgres?host=/nonexistent&port=1&connect_timeout=2"};
    for (const auto& location : cases) {
        const auto result = RunCli({"write", "v_pv_damping", "4", "--history", location, "--state", state});
        EXPECT_EQ(result.status, 1) << location;
        EXPECT_TRUE(Contains(result.err, "zorqlt: history: ")) << result.err;
        EXPECT_FALSE(std::filesystem::exists(state)) << "nothing was sent to the analyser";
    }
}

// The database stops after the history was opened: the write is done and
// said so, the record is not, exit 1; what was recorded before stays.
TEST(HistoryFailures, ADatabaseStoppedMidRunIsAClearErrorAfterTheWrite) {
    if (!PostgresServer::Available()) GTEST_SKIP() << "PostgreSQL is not installed";
    PostgresServer server;
    ASSERT_TRUE(server.Ok()) << "see " << server.Log();
    ASSERT_EQ(RunCli({"write", "v_pv_damping", "2", "--history", server.Url()}).status, 0);

    const cli::Options options = cli::ParseOptions({"write", "v_pv_damping", "3", "--history", server.Url()});
    std::ostringstream out, err;
    cli::Connection connection(options, out);
    server.Stop();
    EXPECT_EQ(cli::WriteOn(connection, options, out, err), 1);
    EXPECT_TRUE(Contains(out.str(), "v_pv_damping = 3")) << "the write is reported as done: " << out.str();
    EXPECT_TRUE(Contains(err.str(), "written, but not recorded in the history: PostgreSQL")) << err.str();

    ASSERT_TRUE(server.Start());
    EXPECT_EQ(hartcomps::OpenHistory(server.Url())->List({}).size(), 1u) << "the first write's record is kept";
}

// kill -9 while a save reads the device: no snapshot, partial or whole.
TEST(HistoryFailures, ASaveKilledLeavesNoPartialSnapshot) {
    testing_support::TempDir folder;
    const std::string h = folder / "history.sqlite";
    testing_support::Child save({ZORQLT_BINARY, "save", folder / "saved.json", "--line-timing", "--history", h}, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // inside the reads (about 0.5 s each)
    save.Stop(SIGKILL);
    EXPECT_FALSE(std::filesystem::exists(folder / "saved.json"));
    EXPECT_TRUE(hartcomps::OpenHistory(h)->List({{}, {}, OperationKind::kSave, {}}).empty());
}

}  // namespace
