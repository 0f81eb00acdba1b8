// zorqlt write as a technician meets it: every pair checked before anything
// is sent, each value reported as the device took it, honest exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "connection.h"
#include "device_commands.h"
#include "suggest.h"
#include "test_support.h"
#include "write_refusals.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct WriteCase {
    const char* name;
    std::vector<std::string> args;  // after "write"
    int status;                     // 2: refused by the host, nothing written
    const char* err;                // a part of what is said on the error stream ("" none)
    const char* out;                // a part of the output ("" none)
    const char* device_variable;    // the analyser's value afterwards
    const char* device_value;
};

class WriteCommand : public ::testing::TestWithParam<WriteCase> {};

// zorqlt write on `connection`, with the status the command line gives: 2
// for bad usage, with its message on `err`.
int WriteAsRun(cli::Connection& connection, const cli::Options& options, std::ostream& out, std::ostream& err) {
    try {
        return cli::WriteOn(connection, options, out, err);
    } catch (const cli::UsageError& e) {
        err << e.what();
        return 2;
    }
}

TEST_P(WriteCommand, ChecksBeforeSendingAndReportsWhatTheDeviceTook) {
    const WriteCase& c = GetParam();
    std::vector<std::string> args = {"write"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const cli::Options options = cli::ParseOptions(args);
    std::ostringstream out, err;
    cli::Connection connection(options, out);
    const int status = WriteAsRun(connection, options, out, err);
    EXPECT_EQ(status, c.status) << err.str();
    EXPECT_TRUE(Contains(err.str(), c.err)) << err.str();
    EXPECT_TRUE(Contains(out.str(), c.out)) << out.str();
    EXPECT_EQ(connection.analyser.Get(c.device_variable).value_or("?"), c.device_value);
    if (status == 2) {
        EXPECT_FALSE(Contains(out.str(), " = ")) << "nothing written: " << out.str();
    }
}

const WriteCase kWriteCases[] = {
    {"Taken", {"tag", "TT-202", "v_zellkonstante=2.5"}, 0, "", "v_zellkonstante =  2.5000 1/cm", "tag", "TT-202"},
    {"NameEqualsValueWithBlank", {"descriptor=TWO WORDS"}, 0, "", "descriptor = TWO WORDS", "descriptor",
     "TWO WORDS"},
    {"EnumerationTextPaddedAndInAnyLanguage", {"v_pv_unit", "  uS/cm "}, 0, "", "v_pv_unit = uS/cm", "tag",
     "LF-101"},
    {"BadDateAfterAGoodTagSendsNothing", {"tag", "NEWTAG", "date", "2026-02-30"}, 2,
     "Date (date): '2026-02-30' is no date", "", "tag", "LF-101"},
    {"LimitsInTheVariablesUnit", {"tag", "X", "v_zellkonstante", "150"}, 2,
     "Cell constant (v_zellkonstante): 150 is refused by the host; allowed: from 0.0025 to 99.99 1/cm", "", "tag",
     "LF-101"},
    {"MissingValue", {"tag"}, 2, "tag needs a VALUE", "", "tag", "LF-101"},
    // 14 "Span too small" is a data-entry warning: the device holds the value sent.
    {"WarningIsNoRefusal", {"v_pv_unit", "uS/cm", "v_upper_range_value", "50"}, 0,
     "warning: Value for 20mA (v_upper_range_value): command 35: response code 14 Span too small (data-entry "
     "warning)",
     "v_upper_range_value =   50.000 uS/cm\n", "v_pv_unit", "67"},
    {"UnitWrittenFirstWhateverTheOrderGiven", {"v_upper_range_value", "50", "v_pv_unit", "uS/cm"}, 0, "warning: ",
     "v_range_value_unit = uS/cm\nv_upper_range_value =   50.000 uS/cm\n", "v_pv_unit", "67"},
    {"SameVariableTwice", {"tag", "A", "tag=B"}, 2, "tag is given twice", "", "tag", "LF-101"},
    // physical_signaling_codes, refreshed after the lock, has no command that reads it.
    {"RefreshVariableNoCommandReadsIsSkipped", {"v_verriegelung", "2457"}, 0, "", "  v_zellkonstante = ", "tag",
     "LF-101"},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteCommand, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The write refusals every front end shares, through the command line.
class WriteRefusal : public ::testing::TestWithParam<testing_support::WriteRefusalCase> {};

TEST_P(WriteRefusal, IsSaidAndTheDevicesValueShown) {
    const auto& c = GetParam();
    std::vector<std::string> args = {"write", c.variable, c.value};
    args.insert(args.end(), c.start.begin(), c.start.end());
    const cli::Options options = cli::ParseOptions(args);
    std::ostringstream out, err;
    cli::Connection connection(options, out);
    const std::string before = connection.analyser.Get(c.variable).value_or("?");
    const int status = WriteAsRun(connection, options, out, err);
    EXPECT_EQ(status, c.by_host ? 2 : 1) << err.str();
    EXPECT_TRUE(Contains(err.str(), c.says)) << err.str();
    if (c.by_host) {
        EXPECT_EQ(out.str(), "") << "nothing written";
        EXPECT_EQ(connection.analyser.Get(c.variable).value_or("?"), before);
    } else {
        EXPECT_TRUE(Contains(out.str(), c.holds ? std::string(c.variable) + " = " : "the device's value is unknown"))
            << out.str();
        if (c.holds) {
            EXPECT_TRUE(Contains(out.str(), c.holds)) << out.str();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteRefusal, ::testing::ValuesIn(testing_support::WriteRefusals()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what a write does not name stays as the device has it ------------------------

const std::vector<std::string> kSetDevice = {"write", "--device", "descriptor=KEEP ME", "--device", "date=2024-05-06"};

using Settings = std::map<std::string, std::string>;

// The analyser's settings, without the temperature that moves with the process.
Settings DeviceSettings(const analyser::Analyser& device) {
    Settings settings;
    for (const auto& name : analyser::Analyser::SettingNames()) settings[name] = device.Get(name).value_or("?");
    settings.erase("v_temperature_parameter");
    return settings;
}

// "name: before -> after" for each setting that differs.
std::string Changes(const Settings& before, const Settings& after) {
    std::string changes;
    for (const auto& [name, value] : after) {
        const auto was = before.find(name);
        if (was == before.end() || was->second != value) {
            changes += name + ": " + (was == before.end() ? "?" : was->second) + " -> " + value + "; ";
        }
    }
    return changes;
}

// Command 18 carries tag, descriptor and date: a host that read only the
// identity reads the other two before it writes the tag.
TEST(WriteNeighbours, TheTagAloneLeavesDescriptorAndDateAsTheyWere) {
    std::vector<std::string> args = kSetDevice;
    args.insert(args.end(), {"tag", "NEWTAG", "--no-upload"});
    const cli::Options options = cli::ParseOptions(args);
    std::ostringstream out, err;
    cli::Connection connection(options, out);
    EXPECT_EQ(cli::WriteOn(connection, options, out, err), 0) << err.str();
    EXPECT_EQ(connection.analyser.Get("tag"), "NEWTAG");
    EXPECT_EQ(connection.analyser.Get("descriptor"), "KEEP ME");
    EXPECT_EQ(connection.analyser.Get("date"), "2024-05-06");
}

// Every variable a command writes, written with the value the device holds
// by a host that read only the identity, leaves every setting of the device
// as it was.
TEST(WriteNeighbours, NoWriteChangesWhatItDoesNotName) {
    std::map<std::string, host::Variant> held;  // what an upload brings of each written variable
    {
        std::vector<std::string> upload = kSetDevice;
        upload.push_back("--upload");
        const cli::Options options = cli::ParseOptions(upload);
        std::ostringstream out, err;
        cli::Connection connection(options, out);
        ASSERT_TRUE(connection.Connect(err)) << err.str();
        for (const auto& name : cli::ItemNames(connection.host, host::KIND_VARIABLE)) {
            const auto value = connection.host.values->Get(name);
            if (connection.access.WriteRoute(name) && !value.IsEmpty()) held.emplace(name, value);
        }
    }
    ASSERT_GT(held.size(), 10u);
    std::vector<std::string> args = kSetDevice;
    args.push_back("--no-upload");
    const cli::Options options = cli::ParseOptions(args);
    for (const auto& [variable, value] : held) {
        std::ostringstream out, err;
        cli::Connection connection(options, out);
        ASSERT_TRUE(connection.Connect(err)) << err.str();
        const auto before = DeviceSettings(connection.analyser);
        const auto result = connection.access.Write(variable, value);
        EXPECT_EQ(Changes(before, DeviceSettings(connection.analyser)), "") << variable << ": " << result.error;
    }
}

// The command number of a request frame (after its preambles).
int CommandOf(const hartcomps::Bytes& request) {
    size_t delimiter = 0;
    while (delimiter < request.size() && request[delimiter] == 0xFF) ++delimiter;
    constexpr uint8_t kLongAddress = 0x80;
    const size_t at = delimiter + ((request[delimiter] & kLongAddress) ? 6 : 2);
    return at < request.size() ? request[at] : -1;
}

// A device that does not answer the read of what command 18 also carries:
// the write is refused and command 18 never sent.
TEST(WriteNeighbours, AWriteWhoseOtherVariablesCannotBeReadIsNotSent) {
    std::vector<std::string> args = kSetDevice;
    args.push_back("--no-upload");
    const cli::Options options = cli::ParseOptions(args);
    std::ostringstream out, err;
    cli::Connection connection(options, out);
    ASSERT_TRUE(connection.Connect(err)) << err.str();
    std::vector<int> sent;
    connection.device.SetLink(std::make_unique<hartcomps::InProcessLink>([&](const hartcomps::Bytes& request) {
        sent.push_back(CommandOf(request));
        return sent.back() == 18 ? connection.station.Answer(request) : hartcomps::Bytes{};
    }));
    const auto result = connection.access.Write("tag", host::Variant::String("NEWTAG"));
    EXPECT_TRUE(Contains(result.error, "not sent: command 18 also carries descriptor, date")) << result.error;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 18), 0);
    EXPECT_EQ(connection.analyser.Get("tag"), "LF-101");
    EXPECT_EQ(connection.analyser.Get("descriptor"), "KEEP ME");
}

}  // namespace
