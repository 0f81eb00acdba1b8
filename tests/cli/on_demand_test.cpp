// Reads on demand: what each command costs in transactions, and that it shows
// what the full upload shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "hartcomps/link/capture.h"
#include "hartcomps/model/class_flags.h"
#include "hartcomps/access/configuration.h"
#include "connection.h"
#include "describe.h"
#include "hartcomps/model/menus.h"
#include "node.h"
#include "options.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"
#include "test_support.h"

namespace {

using testing_support::RunCli;

class OnDemand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zorqlt-on-demand-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // The transactions of one command line: the requests its capture holds.
    int64_t Transactions(std::vector<std::string> args) {
        const std::string capture = Path("capture.pcap");
        args.insert(args.end(), {"--capture", capture});
        const auto result = RunCli(args);
        EXPECT_EQ(result.status, 0) << result.err;
        const int64_t requests = hartcomps::CapturedRequests(capture);
        std::filesystem::remove(capture);
        return requests;
    }

    std::filesystem::path dir_;
};

TEST_F(OnDemand, CommandsSendOnlyWhatTheyNeed) {
    const struct {
        std::vector<std::string> args;
        int64_t at_most;
    } cases[] = {
        {{"read", "tag"}, 2},              // the identity, the command that carries the tag
        {{"read", "v_zellkonstante"}, 4},  //
        {{"write", "tag", "X"}, 3},        // the identity, what command 18 carries, the write
    };
    for (const auto& c : cases) EXPECT_LE(Transactions(c.args), c.at_most) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(Transactions({"read", "tag", "--upload"}), 35);  // the full upload; the tag came with it
}

// The fewest commands that bring what the items need (as computed after a
// full upload) besides what the identity brings, and the identity itself.
int64_t MinimumCover(const std::vector<std::string>& items) {
    std::ostringstream out, err;
    const auto full_options = cli::ParseOptions({"menu", "--upload"});
    cli::Connection full(full_options, out);
    EXPECT_TRUE(full.Connect(err)) << err.str();
    std::vector<std::shared_ptr<hartcomps::ItemImpl>> found;
    for (const auto& name : items) {
        if (auto item = full.host.Find(name, host::KIND_VARIABLE)) found.push_back(item);
        if (full.host.Find(name, host::KIND_MENU)) {
            for (const auto& shown : hartcomps::ItemsInMenu(full.host, name)) found.push_back(shown);
        }
    }
    const auto needed = full.access.Needs(found);

    const auto bare_options = cli::ParseOptions({"menu", "--no-upload"});
    cli::Connection bare(bare_options, out);
    EXPECT_TRUE(bare.Connect(err)) << err.str();
    std::vector<std::string> wanted;
    for (const auto& name : needed) {
        if (!bare.device.HoldsFromDevice(name) && bare.access.ReadRoute(name)) wanted.push_back(name);
    }
    return 1 + static_cast<int64_t>(bare.access.ReadCommands(wanted).size());
}

TEST_F(OnDemand, MenuAndSaveSendTheMinimumCover) {
    EXPECT_EQ(Transactions({"menu", "mn_grundfunktionen"}), MinimumCover({"mn_grundfunktionen"}));
    std::ostringstream out;
    const auto options = cli::ParseOptions({"save", "x.json"});
    cli::Connection connection(options, out);
    EXPECT_EQ(Transactions({"save", Path("saved.json")}),
              MinimumCover(hartcomps::ConfigurationVariables(connection.host, connection.access)));
}

// Values that follow the link rather than the settings: v_dummy, which the
// description classes as stored, follows the measurement; the device status
// is that of the last reply (a reset is reported until enough replies went
// out); the array index is the one the host's last command used.
const std::set<std::string> kFollowTheLink = {"v_dummy", "device_status", "variable_array_index"};

bool FollowsTheLink(hartcomps::HostModel& host, const std::string& variable) {
    const auto* def = hartcomps::ComputedVariable(host, variable);
    return kFollowTheLink.contains(variable) ||
           (def && def->class_set && def->class_set->IsSet(hartcomps::ClassFlags::kDynamic));
}

// The analyser's process moves with every transaction it answers, so the
// values that follow it (the dynamic variables) and those above are left out
// of comparisons of runs that send different numbers of commands: "NAME = ~".
std::string WithoutDynamicValues(hartcomps::HostModel& host, const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(" = ");
        for (const auto& item : host.model->items->InOrder()) {
            const auto [name, kind] = hartcomps::KeyOf(item->Id());
            if (kind != host::KIND_VARIABLE || at == std::string::npos) continue;
            const std::string variable(name);
            const bool shown = line.find("(variable " + variable + ")") != std::string::npos ||
                               line.find("(variable " + variable + ";") != std::string::npos ||
                               line.rfind(variable + " = ", 0) == 0;
            if (shown && FollowsTheLink(host, variable)) {
                const size_t end = line.find("  (", at);
                line = line.substr(0, at) + " = ~" + (end == std::string::npos ? "" : line.substr(end));
                break;
            }
        }
        out += line + "\n";
    }
    return out;
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST_F(OnDemand, ShowsWhatTheFullUploadShows) {
    std::ostringstream out;
    const auto options = cli::ParseOptions({"menu"});
    cli::Connection listing(options, out);
    std::vector<std::string> menus, variables;
    for (const auto& item : listing.host.model->items->InOrder()) {
        const auto [name, kind] = hartcomps::KeyOf(item->Id());
        if (kind == host::KIND_MENU) menus.emplace_back(name);
        if (kind == host::KIND_VARIABLE && listing.access.ReadRoute(std::string(name))) variables.emplace_back(name);
    }
    ASSERT_GT(menus.size(), 10u);
    const auto same = [&](const std::vector<std::string>& args) {
        const auto on_demand = RunCli(args);
        const auto uploaded = RunCli(With(args, {"--upload"}));
        EXPECT_EQ(on_demand.status, uploaded.status) << args[0] << " " << args[1];
        EXPECT_EQ(WithoutDynamicValues(listing.host, on_demand.out), WithoutDynamicValues(listing.host, uploaded.out))
            << args[0] << " " << args[1];
        EXPECT_EQ(on_demand.err, uploaded.err) << args[0] << " " << args[1];
    };
    for (const auto& menu : menus) same({"menu", menu});
    for (const auto& variable : variables) same({"read", variable});

    // The files differ only in when they were read, and in what follows the link.
    const auto saved = [&](const std::vector<std::string>& more) {
        const std::string path = Path("saved.json");
        const auto result = RunCli(With({"save", path}, more));
        EXPECT_EQ(result.status, 0) << result.err;
        std::ifstream in(path);
        auto file = nlohmann::ordered_json::parse(in);
        file.erase("read_at");
        for (auto& [name, entry] : file["variables"].items()) {
            if (FollowsTheLink(listing.host, name)) entry.erase("value");
        }
        return file.dump(2);
    };
    EXPECT_EQ(saved({}), saved({"--upload"}));
}

// Every item's definition, computed for what a command reads for it, is the
// one computed after the full upload (and the reads of what the upload left
// out); the value of an item that follows the link aside.
TEST_F(OnDemand, DefinitionsFollowTheValuesRead) {
    std::ostringstream out, err;
    const auto full_options = cli::ParseOptions({"read", "tag", "--upload"});
    const auto demand_options = cli::ParseOptions({"read", "tag"});
    const auto described = [](cli::Connection& connection, const std::string& name, int32_t kind) {
        const auto item = connection.host.Find(name, kind);
        std::string text;
        try {
            connection.host.Recompute(item);
            text = cli::TextOf(cli::DescribeItem(connection.host, *item));
        } catch (const std::exception& e) {
            return std::string("error ") + e.what();
        }
        if (kind == host::KIND_VARIABLE && FollowsTheLink(connection.host, name)) {
            const size_t at = text.find("\nvalue: ");
            if (at != std::string::npos) text.erase(at, text.find('\n', at + 1) - at);
        }
        return text;
    };
    cli::Connection listing(demand_options, out);
    for (const auto& item : listing.host.model->items->InOrder()) {
        const auto [id_name, kind] = hartcomps::KeyOf(item->Id());
        const std::string name(id_name);
        if (kind != host::KIND_VARIABLE && kind != host::KIND_METHOD) continue;
        cli::Connection full(full_options, out), demand(demand_options, out);
        ASSERT_TRUE(full.Connect(err) && full.ReadFor({name}, err)) << err.str();
        ASSERT_TRUE(demand.Connect(err) && demand.ReadFor({name}, err)) << err.str();
        EXPECT_EQ(described(demand, name, kind), described(full, name, kind)) << name;
    }
}

}  // namespace

namespace {

// A transaction on the timed line: its characters (5 preambles at least), two
// for the slave's hold and eight for the master's grant time, 11 bits each.
TEST(LineTiming, CountsCharactersAndGaps) {
    const std::vector<uint8_t> request = {0x02, 0x80, 0x00, 0x00, 0x82};                     // command 0, short
    const std::vector<uint8_t> reply = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x06, 0x80, 0x00};  // 6 preambles
    const auto characters = [](int64_t n) { return std::chrono::microseconds(n * 11 * 1000000 / 1200); };
    EXPECT_EQ(analyser::LineTime(request, reply), characters(5 + 5 + 2 + 9 + 8));
    EXPECT_EQ(analyser::LineTime(request, {}), characters(5 + 5 + 28 + 8));  // nobody answers: the slave time-out
}

}  // namespace
