// Commands on a link that loses chosen replies and then recovers, or dies:
// what was read is kept and named, nothing unread is shown or sent, a load
// stops quickly, and each ends with the status the README's table gives.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "faulty_relay.h"
#include "link_support.h"
#include "test_support.h"

namespace {

using testing_support::FaultyRelay;
using testing_support::RunCli;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The replies numbered from `first` to `last` (each send is tried 3 times).
std::set<int> Replies(int first, int last) {
    std::set<int> numbers;
    for (int n = first; n <= last; ++n) numbers.insert(n);
    return numbers;
}

// From the `first` reply on, none comes: the link has died.
std::set<int> DiesAt(int first) { return Replies(first, first + 200); }

// A server behind a relay that loses the replies numbered `lost`, or every
// request of the commands `commands` (the others answer).
class LossyDevice {
public:
    explicit LossyDevice(const std::set<int>& lost, const std::set<int>& commands = {})
        : server_(testing_support::LinkKind::HartIpTcp, {}),
          relay_(commands.empty() ? FaultyRelay(Port(server_.link), lost)
                                  : FaultyRelay(Port(server_.link), commands, FaultyRelay::Fault::kLoseRequest)) {}

    // `args` run against the device through the relay, replies awaited 100 ms.
    testing_support::CliResult Run(std::vector<std::string> args) const {
        args.insert(args.end(), {"--link", relay_.Link(), "--timeout", "100"});
        return RunCli(args);
    }
    // `args` run against the device directly.
    testing_support::CliResult Direct(std::vector<std::string> args) const {
        args.insert(args.end(), {"--link", server_.link});
        return RunCli(args);
    }

private:
    static uint16_t Port(const std::string& link) {
        return static_cast<uint16_t>(std::stoi(link.substr(link.rfind(':') + 1)));
    }
    testing_support::AnalyserServer server_;
    FaultyRelay relay_;
};

class FlakyLink : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir_); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    const std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() /
        ("zorqlt-flaky-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
};

// The variables named on a line of standard error "... (N): a b c".
std::vector<std::string> NamedOn(const std::string& err, const std::string& line_start) {
    std::vector<std::string> names;
    const size_t at = err.find(line_start);
    if (at == std::string::npos) return names;
    const size_t colon = err.find("): ", at);
    std::istringstream words(err.substr(colon + 3, err.find('\n', colon) - colon - 3));
    for (std::string word; words >> word;) names.push_back(word);
    return names;
}

// One row of the table: a command, which replies the link loses, the status
// the README's table gives, and what it must and must never print.
struct Row {
    const char* what;
    std::vector<std::string> args;  // FILE stands for a file of the test's folder
    std::set<int> lost;             // the numbers of the replies lost
    std::set<int> commands;         // or the commands none of whose requests arrive
    int status;
    std::vector<std::string> says;   // on standard output or error
    std::vector<std::string> never;  // on either
};

TEST_F(FlakyLink, EachCommandEndsAsTheExitStatusTableSaysWhicheverReplyIsLost) {
    const std::vector<Row> rows = {
        {"save, command 12 (the message) lost", {"save", "FILE"}, {}, {12}, 1, {": incomplete\n", "(1): message"}, {}},
        {"save, the link dies", {"save", "FILE"}, DiesAt(4), {}, 1, {": incomplete\n", "could not be read"}, {}},
        {"save, the identity lost", {"save", "FILE"}, Replies(1, 3), {}, 1, {"no device answered command 0"}, {"saved"}},
        {"menu, command 12 lost", {"menu"}, {}, {12}, 1, {"Message = unknown  (variable message; not read"}, {}},
        {"menu, the link dies", {"menu"}, DiesAt(4), {}, 1, {" = unknown  (variable ", "could not be read"}, {}},
        {"load, the write's command lost", {"load", "FILE"}, {}, {34}, 1, {"no device answered command 34"}, {}},
        {"load, the link dies", {"load", "FILE"}, DiesAt(6), {}, 1, {"the link was lost"}, {"loaded"}},
        {"run, the cell constant's read lost",
         {"run", "m_zellkonstante", "--answers", "2.0,ok"},
         Replies(2, 4),
         {},
         1,
         {"Cell constant (now unknown)", "[end] m_zellkonstante: communication failed"},
         {"0.0000", "completed"}},
        {"run, the link dies", {"run", "m_zellkonstante", "--answers", "2.0,ok"}, DiesAt(2), {}, 1, {}, {"completed"}},
        {"watch, a sample lost then restored",
         {"watch", "--count", "8", "--period", "100ms"},
         Replies(20, 22),
         {},
         0,
         {"communication: no device answered", "communication restored"},
         {}},
        {"watch, silent at the start",
         {"watch", "--count", "4", "--period", "100ms"},
         Replies(1, 6),
         {},
         0,
         {"no values", "communication restored"},
         {}},
        {"watch, the link dies", {"watch", "--count", "3", "--period", "100ms"}, DiesAt(5), {}, 1, {"no values"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        LossyDevice device(row.lost, row.commands);
        if (row.args.front() == "load") {  // a file that differs from the device in one value
            ASSERT_EQ(device.Direct({"save", Path("a.json")}).status, 0);
            ASSERT_EQ(RunCli({"write", "--offline", "--file", Path("a.json"), "v_pv_damping", "5"}).status, 0);
        }
        std::vector<std::string> args;
        for (const auto& arg : row.args) args.push_back(arg == "FILE" ? Path("a.json") : arg);
        const auto started = std::chrono::steady_clock::now();
        const auto result = device.Run(args);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(result.status, row.status) << result.out << result.err;
        EXPECT_LT(took, std::chrono::seconds(10));
        for (const auto& part : row.says) EXPECT_TRUE(Contains(result.out + result.err, part)) << part << "\n" << result.out << result.err;
        for (const auto& part : row.never) EXPECT_FALSE(Contains(result.out + result.err, part)) << part << "\n" << result.out << result.err;
        if (row.args.front() == "save" && Contains(result.out, "saved")) {
            // Every variable named as missing is listed in the file, and the file holds no value for it.
            const std::string file = FileText(Path("a.json"));
            const auto missing = NamedOn(result.err, "could not be read from the device (");
            EXPECT_FALSE(missing.empty()) << result.err;
            for (const auto& name : missing) {
                EXPECT_TRUE(Contains(file, "    \"" + name + "\"")) << name << "\n" << file;
                EXPECT_FALSE(Contains(file, "\"" + name + "\": {")) << name;
            }
        }
    }
}

// A load whose link dies part-way: it stops in seconds, names what became
// of each value, and the device holds no value older than before the load
// for any variable it did not report as written.
TEST_F(FlakyLink, ALoadOnADyingLinkStopsQuicklyAndLeavesNoOlderValueBehind) {
    LossyDevice device(DiesAt(45));  // from the first write on (command 18: tag and descriptor)
    ASSERT_EQ(device.Direct({"save", Path("before.json")}).status, 0);
    ASSERT_EQ(device.Direct({"write", "tag", "NEW-TAG", "descriptor", "NEW DESCRIPTOR", "v_pv_damping", "5"}).status, 0);
    ASSERT_EQ(device.Direct({"save", Path("target.json")}).status, 0);
    ASSERT_EQ(device.Direct({"load", Path("before.json")}).status, 0);

    const auto started = std::chrono::steady_clock::now();
    const auto load = device.Run({"load", Path("target.json")});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(load.status, 1) << load.out << load.err;
    for (const char* part : {"the link was lost: the load stopped", "written: ", "not written: ", "unknown (sent"}) {
        EXPECT_TRUE(Contains(load.err, part)) << part << "\n" << load.err;
    }
    EXPECT_TRUE(Contains(load.err, "unknown (sent, no answer came): tag, descriptor\n")) << load.err;
    // Tag and descriptor go in one command 18: the device holds both new or both old.
    ASSERT_EQ(device.Direct({"save", Path("after.json")}).status, 0);
    const std::string after = FileText(Path("after.json"));
    EXPECT_EQ(Contains(after, "NEW-TAG"), Contains(after, "NEW DESCRIPTOR")) << after;
}

// The lines of a run's transcript that say what the method sent.
std::string Sends(const std::string& out) {
    std::istringstream lines(out);
    std::string sends;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[device] send", 0) == 0) sends += line + "\n";
    }
    return sends;
}

// The method sends what it needs read first: with reads on demand the same
// commands and request bytes go out as after an upload.
TEST_F(FlakyLink, AnEditActionRunWithReadsOnDemandSendsWhatAnUploadWouldHaveRead) {
    const auto on_demand = RunCli({"run", "m_edit_pv_unit"});
    EXPECT_EQ(on_demand.status, 0) << on_demand.out << on_demand.err;
    EXPECT_TRUE(Contains(on_demand.out, "[end] m_edit_pv_unit: completed")) << on_demand.out;
    const auto uploaded = RunCli({"run", "m_edit_pv_unit", "--upload"});
    EXPECT_EQ(Sends(on_demand.out), Sends(uploaded.out));
}

// Every method with the answers of its documented runs ends alike and sends the
// same commands with reads on demand as after an upload.
TEST_F(FlakyLink, MethodsSendTheSameWithReadsOnDemandAsAfterAnUpload) {
    const std::vector<std::vector<std::string>> runs = {
        {"m_remote_calibration", "--device", "process_conductivity=13.5", "--answers", "1,1,2.0,12.88,1,ok,1,ok,0,ok"},
        {"m_remote_calibration", "--device", "process_conductivity=0.5", "--answers", "0,ok,ok,2,ok,0,ok"},
        {"m_diagnosecode_anzeige", "--device", "v_diagnosecode=37", "--answers", "ok,cancel"},
        {"m_verriegelung_method", "--device", "v_verriegelung=9999", "--answers", "ok"},
        {"m_zellkonstante", "--answers", "2.0,ok"},
        {"m_set_default", "--answers", "3,ok,ok"},
        {"m_software_version_anzeige", "--answers", "ok"},
    };
    for (auto args : runs) {
        args.insert(args.begin(), "run");
        args.emplace_back("--fast");
        const auto on_demand = RunCli(args);
        args.emplace_back("--upload");
        const auto uploaded = RunCli(args);
        EXPECT_EQ(on_demand.status, uploaded.status) << args[1] << on_demand.out << uploaded.out;
        EXPECT_EQ(Sends(on_demand.out), Sends(uploaded.out)) << args[1];
    }
}

}  // namespace
