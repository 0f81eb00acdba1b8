// Configurations as files: save, compare, load, and files that cannot be taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "faulty_relay.h"
#include "link_support.h"
#include "test_support.h"

namespace {

using testing_support::RunCli;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A folder of its own for one test, removed afterwards.
class ConfigurationFiles : public ::testing::Test {
protected:
    // The folder carries the name of the running test, so different tests never share files.
    // Removing it first clears what an aborted run may have left behind.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zorqlt-configuration-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::string Read(const std::string& name) const {
        // A file that cannot be opened reads as an empty string, so a missing file shows up as
        // text that is not found, not as an error of its own.
        std::ifstream in(Path(name));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // later command reads the file.
    void Write(const std::string& name, const std::string& text) const { std::ofstream(Path(name)) << text; }

    // The file without its time of reading.
    std::string Timeless(const std::string& name) const {
        // Erases from the "read_at" key to the end of its line and keeps the newline, so files
        // that differ only in that time compare equal. Text without the key comes back unchanged.
        std::string text = Read(name);
        const size_t at = text.find("\"read_at\"");
        return at == std::string::npos ? text : text.erase(at, text.find('\n', at) - at);
    }

    std::filesystem::path dir_;
};

// Neither run is given a device option, so both read the same starting values. The saves are
// asserted because the comparison means nothing unless both files exist.
TEST_F(ConfigurationFiles, SavedTwiceFromTheSameDeviceIsTheSameApartFromTheTime) {
    ASSERT_EQ(RunCli({"save", Path("a.json")}).status, 0);
    ASSERT_EQ(RunCli({"save", Path("b.json")}).status, 0);
    EXPECT_EQ(Timeless("a.json"), Timeless("b.json"));
    const std::string a = Read("a.json");
    // The fragments span several lines with their indentation, so they fix the layout of the file
    // as well as its values: a number carries its unit as code and text, while an enumeration such
    // as v_pv_unit carries its own text beside the value.
    for (const char* part : {"\"format\": \"zorqlt-configuration/1\"", "\"manufacturer_id\": 79",
                             "\"v_zellkonstante\": {\n      \"value\": 1.98,\n      \"unit\": {\n        \"code\": 243,\n"
                             "        \"text\": \"1/cm\"",
                             "\"v_pv_unit\": {\n      \"value\": 66,\n      \"text\": \"mS/cm\""}) {
        EXPECT_TRUE(Contains(a, part)) << part << "\n" << a;
    }
    // No dynamic values, service values or values the host keeps.
    for (const char* variable : {"\"v_measured_parameter\"", "\"v_remote_calibration\"", "\"v_zk_unit\"",
                                 "\"device_status\""}) {
        // The quotes are part of the search, so only the exact key counts and not a longer name
        // that contains it.
        EXPECT_FALSE(Contains(a, variable)) << variable;
    }
}

TEST_F(ConfigurationFiles, DiffListsExactlyTheChangedVariables) {
    ASSERT_EQ(RunCli({"save", Path("a.json")}).status, 0);
    // The --device option changes the device for this run only: b.json gets a damping of 3 s,
    // while later commands without the option meet 2 s again.
    ASSERT_EQ(RunCli({"save", Path("b.json"), "--device", "v_pv_damping=3"}).status, 0);
    // With one file, diff takes the device as the other side. Agreement means status 0 and no
    // output whatsoever.
    const auto same = RunCli({"diff", Path("a.json")});
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_EQ(same.out, "");
    const auto changed = RunCli({"diff", Path("a.json"), Path("b.json"), "--json"});
    // Status 1 reports differences, as distinct from 0 for none and from 2, which an incomplete
    // file gives further below.
    EXPECT_EQ(changed.status, 1) << changed.err;
    // The whole output is compared, not a part of it, so an extra variable in the list would fail
    // the test.
    EXPECT_EQ(changed.out, "[\n  {\n    \"name\": \"v_pv_damping\",\n    \"label\": \"Damp (v_pv_damping)\","
                           "\n    \"a\": \"2 s\",\n    \"b\": \"3 s\"\n  }\n]\n");
    const auto against_device = RunCli({"diff", Path("b.json"), "--lang", "de"});
    EXPECT_EQ(against_device.status, 1);
    // The expected text starts after the label, because the label depends on the language chosen
    // with --lang. Here the file is the first side and the device the second, hence 3 s before 2
    // s.
    EXPECT_TRUE(Contains(against_device.out, "(v_pv_damping)\n  " + Path("b.json") + ": 3 s\n  the device: 2 s\n"))
        << against_device.out;
}

TEST_F(ConfigurationFiles, LoadWritesUnitsFirstAndOnlyWhatDiffers) {
    // The file differs from the default device in a unit and in a number, so load has an order to
    // choose between them.
    ASSERT_EQ(RunCli({"save", Path("b.json"), "--device", "v_pv_unit=67", "--device", "v_zellkonstante=2.5"}).status,
              0);
    const auto plan = RunCli({"load", Path("b.json"), "--dry-run"});
    EXPECT_EQ(plan.status, 0) << plan.err;
    // The heading and the first entry form one string, so the test fails if anything else is
    // planned ahead of the unit.
    EXPECT_TRUE(Contains(plan.out, "would write, in this order:\n  Unit meas. value (v_pv_unit): mS/cm -> uS/cm\n"))
        << plan.out;
    // The dry run wrote nothing that this run depends on: load has to report both changes itself.
    const auto load = RunCli({"load", Path("b.json")});
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_TRUE(Contains(load.out, "v_pv_unit = uS/cm\n")) << load.out;
    EXPECT_TRUE(Contains(load.out, "v_zellkonstante =  2.5000 1/cm\n")) << load.out;
    EXPECT_FALSE(Contains(load.out, "v_zellkonstante = ") && Contains(load.out, "v_upper_range_value = 100000.000 uS/cm\nv_upper"))
        << load.out;
}

TEST_F(ConfigurationFiles, LoadStopsAtADeviceThatCannotTakeIt) {
    // The changed cell constant gives load something to write. Without a difference, the absence
    // of writes below would prove nothing about the lock.
    ASSERT_EQ(RunCli({"save", Path("b.json"), "--device", "v_zellkonstante=2.5"}).status, 0);
    struct Case {
        const char* device;
        const char* says;
    };
    // The analyser's write-protect switch is its hardware lock (code 9999).
    for (const Case& c : {Case{"write_protect=1", "the device is locked (locking code 9999): nothing was written"},
                          Case{"v_verriegelung=2457", "the device is locked (locking code 2457): nothing was written"}}) {
        const auto load = RunCli({"load", Path("b.json"), "--device", c.device});
        // The file itself is good and the device refuses it, so the status is 1 and not the 2 of
        // an unusable file.
        EXPECT_EQ(load.status, 1) << c.device;
        EXPECT_TRUE(Contains(load.err, c.says)) << load.err;
        // Load reports a write as "name = value", so output without " = " shows that no write was
        // reported, not even one before the lock was noticed.
        EXPECT_FALSE(Contains(load.out, " = ")) << load.out;
    }
}

TEST_F(ConfigurationFiles, BadFilesAreNamedWithTheFieldAndNothingIsWritten) {
    // Apart from the malformed text and the half file, each case below is this good file with a
    // single place changed, so the message can be traced to that change.
    ASSERT_EQ(RunCli({"save", Path("good.json")}).status, 0);
    const std::string good = Read("good.json");
    // Changes the first match only. A pattern that is not found fails the test, since the
    // unchanged good file would otherwise be loaded under the name of a bad one.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // The name serves as file name and as label of a failure; the text is a std::string because
    // most cases build it at run time.
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    };
    // The numbers fail at different stages. 150 is an ordinary number above the limit of 99.99;
    // 1e300 fits a double but not a float, which ends near 3.4e38; 1e999 exceeds even a double,
    // near 1.8e308, and so counts as unreadable JSON. For v_pv_unit the value 66 goes with
    // "mS/cm", so pairing it with the text of 67, "uS/cm", is a contradiction that load must
    // report instead of choosing one side.
    const Case cases[] = {
        {"malformed", "{ \"format\": ", "not a configuration file"},
        {"truncated", good.substr(0, good.size() / 2), "not a configuration file"},
        {"number_too_large", replaced("\"value\": 1.98", "\"value\": 1e999"), "not a configuration file"},
        {"other_format", replaced("zorqlt-configuration/1", "zorqlt-configuration/2"),
         "format: \"zorqlt-configuration/2\" is not zorqlt-configuration/1"},
        {"unknown_variable", replaced("\"v_zellkonstante\"", "\"v_zellkonstant\""),
         "variables.v_zellkonstant: no setting of this device"},
        {"wrong_type", replaced("\"value\": 1.98", "\"value\": \"1.98\""), "variables.v_zellkonstante.value: not a number"},
        {"outside_limits", replaced("\"value\": 1.98", "\"value\": 150"),
         "variables.v_zellkonstante.value: outside the limits of Cell constant (v_zellkonstante); allowed: from 0.0025 "
         "to 99.99 1/cm"},
        {"not_whole", replaced("\"request_preambles\": {\n      \"value\": 5", "\"request_preambles\": {\n      \"value\": 5.5"),
         "variables.request_preambles.value: '5.5' is not a whole number from 0 to 255"},
        {"other_device", replaced("\"device_type\": 142", "\"device_type\": 7"),
         "made for manufacturer 79, device type 7, revision 2; the device is 79, 142, revision 2"},
        {"null_value", replaced("\"value\": 1.98", "\"value\": null"), "variables.v_zellkonstante.value: no value (null)"},
        {"text_disagrees_with_value",
         replaced("\"value\": 66,\n      \"text\": \"mS/cm\"", "\"value\": 66,\n      \"text\": \"uS/cm\""),
         "variables.v_pv_unit.text: \"uS/cm\" is not the text of value 66 (\"mS/cm\")"},
        {"beyond_the_float_range", replaced("\"value\": 1.98", "\"value\": 1e300"),
         "variables.v_zellkonstante.value: 1e+300 is beyond the float range"},
        {"incomplete_names_no_setting", replaced("\"read_from\"", "\"incomplete\": [\"v_nix\"],\n  \"read_from\""),
         "incomplete: v_nix is no setting of this device"},
    };
    for (const auto& c : cases) {
        Write(std::string(c.name) + ".json", c.text);
        const auto load = RunCli({"load", Path(std::string(c.name) + ".json")});
        // Status 2 stands for input that cannot be taken, whatever is wrong with it.
        EXPECT_EQ(load.status, 2) << c.name << ": " << load.err;
        EXPECT_TRUE(Contains(load.err, Path(std::string(c.name) + ".json") + ": ")) << c.name << ": " << load.err;
        EXPECT_TRUE(Contains(load.err, c.says)) << c.name << ": " << load.err;
        // The user should get the program's own wording, without the exception text of the JSON
        // parser showing through.
        EXPECT_FALSE(Contains(load.err, "json.exception")) << c.name << ": " << load.err;
        EXPECT_EQ(load.out, "") << c.name;
    }
}

TEST_F(ConfigurationFiles, OfflineEditsAndViewsAFileWithTheChecksOfADevice) {
    ASSERT_EQ(RunCli({"save", Path("a.json")}).status, 0);
    // The edits go to a copy, so a.json remains as the reference for the diff.
    std::filesystem::copy_file(Path("a.json"), Path("b.json"));
    // One call mixes both ways of giving a value: name=value as a single argument, and name and
    // value as two.
    const auto edit = RunCli({"write", "--offline", "--file", Path("b.json"), "v_zellkonstante=2.5", "v_pv_unit", "uS/cm"});
    EXPECT_EQ(edit.status, 0) << edit.err;
    const auto diff = RunCli({"diff", Path("a.json"), Path("b.json"), "--json"});
    EXPECT_EQ(diff.status, 1);
    EXPECT_TRUE(Contains(diff.out, "\"name\": \"v_pv_unit\"") && Contains(diff.out, "\"name\": \"v_zellkonstante\""))
        << diff.out;
    // The search starts at v_zellkonstante, which is expected as the second and last entry;
    // another "name" key after it would mean a third difference.
    EXPECT_EQ(diff.out.find("\"name\"", diff.out.find("v_zellkonstante")), std::string::npos) << "only two: " << diff.out;

    const std::string before = Read("b.json");
    // The refusals have different grounds: 150 lies above the limit of 99.99, while
    // v_measured_parameter is a dynamic value that a saved file does not contain.
    for (const auto& args : {std::vector<std::string>{"v_zellkonstante", "150"}, {"v_measured_parameter", "3"},
                             {"v_state_operation_mode", "1"}}) {
        std::vector<std::string> line = {"write", "--offline", "--file", Path("b.json")};
        line.insert(line.end(), args.begin(), args.end());
        EXPECT_EQ(RunCli(line).status, 2) << args[0];
    }
    // A refused edit must leave the file exactly as it was, including its time of reading.
    EXPECT_EQ(Read("b.json"), before);

    const auto menu = RunCli({"menu", "mn_hauptparameter", "--offline", "--from", Path("b.json")});
    EXPECT_EQ(menu.status, 0) << menu.err;
    // The file's uS/cm is shown and not the mS/cm of the default device, so the menu took its
    // values from the file.
    EXPECT_TRUE(Contains(menu.out, "Unit meas. value = uS/cm  (variable v_pv_unit)")) << menu.out;
}

// A value the link spoils, in the upload and again when save asks for it:
// the file says it is incomplete, and every command that takes it says so.
TEST_F(ConfigurationFiles, ValuesThatCouldNotBeReadAreNamedAndTheFileIsMarkedIncomplete) {
    using testing_support::FaultyRelay;
    testing_support::AnalyserServer server(testing_support::LinkKind::HartIpTcp, {});
    // The relay needs the bare port, which is the number after the last colon of the server's
    // link.
    const uint16_t port = static_cast<uint16_t>(std::stoi(server.link.substr(server.link.rfind(':') + 1)));
    // The relay sits between the program and the server and spoils just the listed command, so the
    // other values still arrive.
    FaultyRelay relay(port, {12}, FaultyRelay::Fault::kGarbleReply);  // command 12 brings the message
    const auto save = RunCli({"save", Path("a.json"), "--link", relay.Link(), "--timeout", "100"});
    EXPECT_EQ(save.status, 1) << save.err;
    // One of the 64 values is lost and the other 63 are kept, yet the status is 1 so that a script
    // notices the gap.
    EXPECT_TRUE(Contains(save.out, "saved 63 of 64 values")) << save.out;
    EXPECT_TRUE(Contains(save.err, "could not be read from the device (1): message\n")) << save.err;
    EXPECT_TRUE(Contains(Read("a.json"), "\"incomplete\": [\n    \"message\"\n  ],")) << Read("a.json");
    // The value is left out instead of being stored as null, which load would reject as "no value
    // (null)".
    EXPECT_FALSE(Contains(Read("a.json"), "null"));
    EXPECT_GE(relay.Spoiled(), 2);

    const auto load = RunCli({"load", Path("a.json")});
    // An incomplete file is refused like a bad one until --force accepts that it holds only part
    // of the settings.
    EXPECT_EQ(load.status, 2);
    EXPECT_TRUE(Contains(load.err, "incomplete: it holds no value for message")) << load.err;
    EXPECT_EQ(load.out, "");
    EXPECT_EQ(RunCli({"load", Path("a.json"), "--force"}).status, 0);
    const auto diff = RunCli({"diff", Path("a.json")});
    EXPECT_EQ(diff.status, 2) << "the same as far as it goes is no answer";
    EXPECT_TRUE(Contains(diff.err, "not compared (one side holds no value: it could not be read): message"));
    // The menu can still be shown from such a file; the status of 1 alone tells that something is
    // absent.
    EXPECT_EQ(RunCli({"menu", "--offline", "--from", Path("a.json")}).status, 1);

    const auto menu = RunCli({"menu", "--link", relay.Link(), "--timeout", "100"});
    EXPECT_EQ(menu.status, 1);
    EXPECT_TRUE(Contains(menu.err, "could not be read from the device (1): message\n")) << menu.err;

    // No reply at all to command 12, while the others answer: save writes the rest.
    FaultyRelay silent(port, {12}, FaultyRelay::Fault::kLoseRequest);
    const auto lost = RunCli({"save", Path("b.json"), "--link", silent.Link(), "--timeout", "100"});
    EXPECT_EQ(lost.status, 1);
    EXPECT_TRUE(Contains(lost.err, "no device answered command 12")) << lost.err;
    // A lost request and a garbled reply lead to the same mark in the file, although the messages
    // differ.
    EXPECT_TRUE(Contains(Read("b.json"), "\"incomplete\": [\n    \"message\"\n  ],")) << Read("b.json");

    // A value written into the file completes it.
    ASSERT_EQ(RunCli({"write", "--offline", "--file", Path("a.json"), "message", "HELLO"}).status, 0);
    // The list named only this variable, so the whole key disappears and load works again without
    // --force.
    EXPECT_FALSE(Contains(Read("a.json"), "incomplete"));
    EXPECT_EQ(RunCli({"load", Path("a.json")}).status, 0);
}

// Saved and compared at once on a process that goes on: the same, though the
// measurement moved; values the device sets itself are shown apart.
TEST_F(ConfigurationFiles, DiffRightAfterSaveIsTheSameOnARunningProcess) {
    testing_support::AnalyserServer server(testing_support::LinkKind::HartIpUdp, {});
    ASSERT_EQ(RunCli({"save", Path("a.json"), "--link", server.link}).status, 0);
    const auto same = RunCli({"diff", Path("a.json"), "--link", server.link});
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_EQ(same.out, "");

    std::string text = Read("a.json");
    const std::string limit = "\"v_sensor_upper_limit\": {\n      \"value\": ";
    ASSERT_NE(text.find(limit), std::string::npos) << text;
    // Puts the digit 1 in front of the stored number, so that 5 would become 15: the text stays
    // valid JSON but the value differs from the device.
    text.insert(text.find(limit) + limit.size(), "1");
    Write("b.json", text);
    const auto read_only = RunCli({"diff", Path("b.json")});
    // The difference is listed, but a value that no load could write does not count, so the status
    // stays 0.
    EXPECT_EQ(read_only.status, 0) << read_only.out << read_only.err;
    EXPECT_TRUE(Contains(read_only.out, "values the device sets itself (read-only, not counted):\n  ")) << read_only.out;
    EXPECT_TRUE(Contains(read_only.out, "(v_sensor_upper_limit)")) << read_only.out;
}

// The analyser keeps its state in a file between the runs, as a device does.
TEST_F(ConfigurationFiles, RoundTripThroughAFactoryReset) {
    const std::string state = Path("analyser.json");
    // Values other than the defaults go into the device first; otherwise a reset would change
    // nothing that the comparison could see.
    ASSERT_EQ(RunCli({"write", "v_pv_unit", "uS/cm", "v_zellkonstante=2.5", "--state", state}).status, 0);
    ASSERT_EQ(RunCli({"save", Path("before.json"), "--state", state}).status, 0);
    // The prepared answers stand in for a user at the method's prompts.
    const auto reset = RunCli({"run", "m_set_default", "--answers", "1,ok,ok,ok", "--fast", "--state", state});
    ASSERT_EQ(reset.status, 0) << reset.out << reset.err;
    // Shows that the reset took effect. Without this, the equality at the end could hold even if
    // load had written nothing.
    const auto differs = RunCli({"diff", Path("before.json"), "--state", state, "--json"});
    EXPECT_EQ(differs.status, 1);
    EXPECT_TRUE(Contains(differs.out, "\"name\": \"v_pv_unit\"")) << differs.out;
    const auto load = RunCli({"load", Path("before.json"), "--state", state});
    EXPECT_EQ(load.status, 0) << load.out << load.err;
    ASSERT_EQ(RunCli({"save", Path("after.json"), "--state", state}).status, 0);
    // v_dummy, which the description classes as stored, carries the analyser's
    // primary value: it moves with the process between two readings.
    const auto settings = [this](const std::string& name) {
        // Besides the time, this erases the text from the v_dummy key to the next closing brace.
        // The rest need not be valid JSON, as it is only compared as text. The key must be
        // present: with npos as position, erase throws std::out_of_range.
        std::string text = Timeless(name);
        const size_t at = text.find("\"v_dummy\"");
        return text.erase(at, text.find('}', at) - at);
    };
    EXPECT_EQ(settings("before.json"), settings("after.json"));
}

}  // namespace
