// `zorqlt serve --devices` as an I/O system on loopback, and the command line
// working with its sub-devices: scan, read, write, run, save and load through
// command 77, also on timed loops with delayed responses; the state of every
// sub-device kept; our frames checked by tshark.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "link_support.h"
#include "served_io_system.h"
#include "test_support.h"

namespace {

using testing_support::RunCli;
using testing_support::ServedIoSystem;

// An empty part is found in any text, so the callers pass the words they expect.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// "NAME = VALUE UNIT": the VALUE.
std::string ValueRead(const std::string& out, const std::string& name) {
    // Finding the prefix at position 0 keeps a name from matching inside another line. For "tag =
    // LF-102" the prefix is 3 + 3 characters long and "LF-102" is returned. Anything after the
    // value, such as a unit, is returned with it, so callers look for a part of the result. A name
    // that was not read gives an empty string, which fails those checks.
    for (const auto& line : testing_support::SplitLines(out)) {
        if (line.rfind(name + " = ", 0) == 0) return line.substr(name.size() + 3);
    }
    return "";
}

TEST(ServedIoSystem, ScanListsTheIoSystemAndEachSubDeviceAndADirectDeviceAsItself) {
    ServedIoSystem gateway({"--devices", "3", "--cards", "1", "--channels", "2"});
    // Without a link the commands below would have no gateway to talk to, so the test ends here.
    ASSERT_FALSE(gateway.link.empty());
    const auto text = RunCli(gateway.With({"scan"}));
    ASSERT_EQ(text.status, 0) << text.err;
    const auto lines = testing_support::SplitLines(text.out);
    ASSERT_EQ(lines.size(), 5u) << text.out;  // the header, the I/O system, 3 sub-devices
    EXPECT_TRUE(Contains(lines[1], "I/O system")) << lines[1];
    EXPECT_TRUE(Contains(lines[2], "LF-101")) << lines[2];
    EXPECT_TRUE(Contains(lines[4], "LF-103")) << lines[4];

    const auto json = RunCli(gateway.With({"scan", "--json"}));
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_TRUE(doc["io_system"].get<bool>());
    // The I/O system itself is entry 0, so entry n is sub-device n and three sub-devices make four
    // entries.
    ASSERT_EQ(doc["devices"].size(), 4u);
    EXPECT_EQ(doc["devices"][3]["tag"], "LF-103");
    EXPECT_EQ(doc["devices"][3]["card"], 0);
    EXPECT_EQ(doc["devices"][3]["channel"], 1);  // two devices a channel, in order
    // Sub-devices that are given no device ID get consecutive ones, which keeps their identities
    // apart.
    EXPECT_EQ(doc["devices"][1]["device_id"].get<uint32_t>() + 1, doc["devices"][2]["device_id"].get<uint32_t>());

    // Without a link the scan finds a single device that is not behind an I/O system, so it has no
    // index and the JSON holds null there.
    const auto direct = RunCli({"scan", "--json"});
    ASSERT_EQ(direct.status, 0) << direct.err;
    const auto itself = nlohmann::json::parse(direct.out);
    EXPECT_FALSE(itself["io_system"].get<bool>());
    ASSERT_EQ(itself["devices"].size(), 1u);
    EXPECT_TRUE(itself["devices"][0]["index"].is_null());
    EXPECT_EQ(itself["devices"][0]["device_type"], 142);
}

TEST(ServedIoSystem, ReadWriteAndASaveLoadRoundTripOnSubDevicesByIndexAndTag) {
    testing_support::TempDir dir;
    // The "3:" limits the setting to sub-device 3; the others keep their defaults.
    ServedIoSystem gateway({"--devices", "3", "--device", "3:v_pv_damping=4"});
    ASSERT_FALSE(gateway.link.empty());
    const auto tag = RunCli(gateway.With({"read", "tag", "v_pv_damping", "--sub-device", "2"}));
    ASSERT_EQ(tag.status, 0) << tag.err;
    EXPECT_TRUE(Contains(ValueRead(tag.out, "tag"), "LF-102")) << tag.out;
    const auto damping = RunCli(gateway.With({"read", "v_pv_damping", "--sub-device", "LF-103"}));
    EXPECT_TRUE(Contains(ValueRead(damping.out, "v_pv_damping"), "4")) << damping.out;

    const std::string file = dir / "lf103.json";
    // The file is saved before the write below, so it holds the damping of 4 and the old
    // descriptor. LF-103 and index 3 name the same device, and the test uses both forms in turn.
    ASSERT_EQ(RunCli(gateway.With({"save", file, "--sub-device", "LF-103"})).status, 0);
    const auto written = RunCli(gateway.With({"write", "descriptor", "SUB THREE", "v_pv_damping", "7", "--sub-device", "3"}));
    ASSERT_EQ(written.status, 0) << written.err;
    const auto back = RunCli(gateway.With({"read", "descriptor", "v_pv_damping", "--sub-device", "3"}));
    EXPECT_TRUE(Contains(ValueRead(back.out, "descriptor"), "SUB THREE")) << back.out;
    const auto other = RunCli(gateway.With({"read", "descriptor", "--sub-device", "1"}));
    EXPECT_FALSE(Contains(other.out, "SUB THREE")) << other.out;  // only the one device changed

    // diff ends with 1 when the device differs from the file and with 0 when it matches. The 1
    // here shows that the write made a difference, without which the 0 after the load would prove
    // nothing.
    EXPECT_EQ(RunCli(gateway.With({"diff", file, "--sub-device", "LF-103"})).status, 1);
    const auto loaded = RunCli(gateway.With({"load", file, "--sub-device", "LF-103"}));
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    const auto same = RunCli(gateway.With({"diff", file, "--sub-device", "LF-103"}));
    EXPECT_EQ(same.status, 0) << same.out << same.err;
}

TEST(ServedIoSystem, ACalibrationRunsToCompletedOnASubDevice) {
    ServedIoSystem gateway({"--devices", "2", "--device", "2:process_conductivity=0.5"});
    // The list answers the method's prompts in order, in place of an operator, so a change to the
    // order or number of the prompts needs a new list.
    const auto run = RunCli(gateway.With({"run", "m_remote_calibration", "--sub-device", "LF-102", "--answers",
                                          "0,ok,ok,2,ok,0,ok", "--fast"}));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "m_remote_calibration: completed")) << run.out;
}

TEST(ServedIoSystem, OnTimedLoopsAWriteIsReadBackThroughDelayedResponses) {
    ServedIoSystem gateway({"--devices", "2", "--line-timing", "--max-delayed", "2"});
    const auto written = RunCli(gateway.With({"write", "tag", "LF-2B", "--sub-device", "2", "--no-upload"}));
    ASSERT_EQ(written.status, 0) << written.err;
    // The device is looked up by its new tag, so the read can only find it if the delayed write
    // has taken effect.
    const auto back = RunCli(gateway.With({"read", "tag", "--sub-device", "LF-2B"}));
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(Contains(ValueRead(back.out, "tag"), "LF-2B")) << back.out;
}

TEST(ServedIoSystem, EverySubDeviceKeepsItsStateAcrossARestart) {
    testing_support::TempDir dir;
    const std::string state = dir / "state";
    {
        // The inner block ends the first gateway before the second one opens the same state
        // directory. What the second one shows can then only come from the files.
        ServedIoSystem gateway({"--devices", "2", "--state", state});
        ASSERT_EQ(RunCli(gateway.With({"write", "tag", "KEPT-2", "--sub-device", "2"})).status, 0);
    }
    // The number in the file name is the index of the sub-device, counted from 1.
    EXPECT_TRUE(std::filesystem::exists(state + "/device-2.json"));
    ServedIoSystem again({"--devices", "2", "--state", state});
    const auto scan = RunCli(again.With({"scan"}));
    // The sub-device that was not written to must come back with its own tag, and not with its
    // neighbour's.
    EXPECT_TRUE(Contains(scan.out, "LF-101")) << scan.out;
    EXPECT_TRUE(Contains(scan.out, "KEPT-2")) << scan.out;
}

TEST(ServedIoSystem, BadSubDevicesAndLayoutsAreClearErrors) {
    ServedIoSystem gateway({"--devices", "2"});
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Status 1 is for requests that fail at the gateway, such as an unknown index or tag; status 2
    // is for options that contradict each other or the layout. With 40 devices on the 2 channels
    // of one card, each channel would carry 20, more than the 15 allowed.
    const std::vector<Case> cases = {
        {gateway.With({"read", "tag", "--sub-device", "9"}), 1, "--sub-device 9: no such device"},
        {gateway.With({"read", "tag", "--sub-device", "NOPE"}), 1, "no device with this tag"},
        {{"read", "tag", "--sub-device", "1"}, 2, "--sub-device applies with --link"},
        {gateway.With({"read", "tag", "--sub-device", "1", "--poll", "3"}), 2, "--poll and --sub-device"},
        {{"serve", "--devices", "40", "--channels", "2"}, 2, "at most 15 devices share a channel"},
        {{"serve", "--cards", "2"}, 2, "apply with --devices only"},
        {{"serve", "--devices", "2", "--device", "3:tag=X"}, 2, "a device index from 1 to 2"},
    };
    for (const auto& c : cases) {
        const auto result = RunCli(c.args);
        EXPECT_EQ(result.status, c.status) << c.says << ": " << result.err;
        EXPECT_TRUE(Contains(result.err, c.says)) << result.err;
    }
}

// The files a fleet save left in `dir`, by name.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // The directory iterator gives no particular order, so the names are sorted to be comparable
    // with a list written in sorted order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Fleet, SaveDiffAndStatusOverTwoIoSystemsWithADeviceGoneMidWay) {
    testing_support::TempDir dir;
    // The second device of the first I/O system answers 8 requests, then none: gone during its save.
    ServedIoSystem first({"--devices", "3", "--device", "2:gone_after=8"});
    // A setting without an index applies to both sub-devices, so they share the tag PLANT-B. The
    // device IDs keep their files apart: names end in the ID as six hexadecimal digits, and 600001
    // is 0927C1.
    ServedIoSystem second({"--devices", "2", "--device", "tag=PLANT-B", "--device", "1:device_id=600001",
                           "--device", "2:device_id=600002"});
    const std::string saved = dir / "saved";
    const std::vector<std::string> links = {"--link", first.link, "--link", second.link};
    // Each fleet command gets both links at its end, so every run below covers all five devices.
    auto fleet = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "fleet");
        args.insert(args.end(), links.begin(), links.end());
        return RunCli(args);
    };
    const auto save = fleet({"save", saved});
    // One failed device makes the whole run end with 1, although the other four are saved.
    EXPECT_EQ(save.status, 1) << save.out << save.err;
    EXPECT_TRUE(Contains(save.out, "LF-102 (index 2, card 0, channel 1) at " + first.link + ": FAILED")) << save.out;
    EXPECT_TRUE(Contains(save.err, "1 of 5 devices failed")) << save.err;
    // The gone device's values read before it went are kept, but not under its file's name; no temporary
    // file is left.
    const std::vector<std::string> expected = {"LF-101-04D2E2.json", "LF-102-04D2E3.incomplete.json",
                                               "LF-103-04D2E4.json", "PLANT-B-0927C1.json", "PLANT-B-0927C2.json"};
    EXPECT_EQ(FilesIn(saved), expected);
    for (const auto& name : FilesIn(saved)) {
        std::ifstream in(saved + "/" + name);
        // With exceptions turned off, a file that is cut short gives a discarded value. The check
        // then names that file and the loop goes on to the next.
        const auto doc = nlohmann::json::parse(in, nullptr, false);
        EXPECT_FALSE(doc.is_discarded()) << name;
    }

    // Both I/O systems are still running, so the second device stays gone and fails again in each
    // command below. LF-101 has not been written to since the save and must match its file.
    const auto diff = fleet({"diff", saved});
    EXPECT_EQ(diff.status, 1);
    EXPECT_TRUE(Contains(diff.out, "LF-101 (index 1, card 0, channel 0) at " + first.link + ": the same")) << diff.out;
    EXPECT_TRUE(Contains(diff.out, "LF-102 (index 2, card 0, channel 1) at " + first.link + ": FAILED")) << diff.out;

    const auto status = fleet({"status"});
    EXPECT_EQ(status.status, 1);
    // The tag alone would not tell the two PLANT-B devices apart; the index and the link in the
    // line do.
    EXPECT_TRUE(Contains(status.out, "PLANT-B (index 2, card 0, channel 1) at " + second.link + ": v_measured_parameter"))
        << status.out;

    const auto watch = fleet({"watch", "--count", "2", "--period", "0.05"});
    EXPECT_EQ(watch.status, 1);
    size_t rounds = 0;
    // Each round opens with a line starting with "== ", and the comparison adds 1 for such a line
    // and 0 for others. A count of 2 shows that the watch goes on after a round with a failed
    // device.
    for (const auto& line : testing_support::SplitLines(watch.out)) rounds += line.rfind("== ", 0) == 0;
    EXPECT_EQ(rounds, 2u) << watch.out;
}

TEST(Fleet, BadUsageIsSaidBeforeAnyDeviceIsReached) {
    // No server is started for these links. The message must be about the usage, so the arguments
    // have to be checked before a connection is tried.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"fleet", "save", "--link", "hart-ip://127.0.0.1:1"}, "exactly one DIR"},
        {{"fleet", "status", "extra", "--link", "hart-ip://127.0.0.1:1"}, "takes no more arguments"},
        {{"fleet", "copy", "--link", "hart-ip://127.0.0.1:1"}, "fleet needs save DIR"},
        {{"fleet", "status", "--count", "2", "--link", "hart-ip://127.0.0.1:1"}, "apply to fleet watch"},
        {{"fleet", "status"}, "fleet needs --link"},
    };
    for (const auto& [args, says] : cases) {
        const auto result = RunCli(args);
        EXPECT_EQ(result.status, 2) << says;
        EXPECT_TRUE(Contains(result.err, says)) << result.err;
    }
}

TEST(Capture, TsharkDecodesSubDeviceFramesAsHartIpCommand77) {
    if (!testing_support::HaveProgram("tshark")) GTEST_SKIP() << "no tshark";
    testing_support::TempDir dir;
    // Line timing makes the gateway delay its responses, so the capture also holds the repeated
    // requests for them.
    ServedIoSystem gateway({"--devices", "2", "--line-timing"});
    const std::string capture = dir / "gateway.pcap";
    const auto read = RunCli(gateway.With({"read", "tag", "--sub-device", "LF-102", "--capture", capture}));
    ASSERT_EQ(read.status, 0) << read.err;
    const std::string text = dir / "decoded.txt";
    // The command line goes through a shell, which writes the decoded text to the file and drops
    // the warnings of tshark. A status other than 0 ends the test, as there would be no reliable
    // text to search.
    ASSERT_EQ(std::system(("tshark -r " + capture + " -V > " + text + " 2>/dev/null").c_str()), 0);
    std::ifstream in(text);
    // The extra parentheses around the first iterator matter: without them the line could be read
    // as the declaration of a function.
    const std::string decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(Contains(decoded, "Malformed")) << decoded.substr(0, 3000);
    const std::string fields = dir / "fields.txt";
    // The filter keeps only the packets with command 77 and prints one line for each. tshark also
    // ends with 0 when nothing matches, so the number of lines has to be checked separately.
    ASSERT_EQ(std::system(("tshark -r " + capture + " -Y 'hart_ip.pt.command == 77' -T fields -e hart_ip.pt.command > " +
                           fields + " 2>/dev/null").c_str()),
              0);
    std::ifstream commands(fields);
    const std::string seventy_sevens((std::istreambuf_iterator<char>(commands)), std::istreambuf_iterator<char>());
    // The identity and the tag, each polled a few times while delayed: requests and replies.
    EXPECT_GE(testing_support::SplitLines(seventy_sevens).size(), 4u) << decoded.substr(0, 3000);
}

}  // namespace
