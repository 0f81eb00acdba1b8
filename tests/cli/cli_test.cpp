// The command line as a user meets it: usage errors, info, describe, trace.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace {

using namespace testing_support;

// Calls the command line through RunCli and judges it by the exit status, the standard output and
// the error text. Where the output format is itself the promise, whole lines or a parsed JSON
// document are compared; elsewhere a fragment is enough. Device settings, stored values and
// answers come in through options of the same call, so no test has to run before another. Where
// later lines index or parse the output, an ASSERT comes first, so that a failed run ends the test
// there.
TEST(Cli, HelpDocumentsTheCommands) {
    const auto result = RunCli({"--help"});
    EXPECT_EQ(result.status, 0);
    // These fragments are searched for literally. Rewording the help breaks the test even if the
    // meaning stays, so the list has to change along with the text.
    for (const char* word :
         {"info", "describe", "trace", "--set", "--fail-at", "--json", "Exit status", "3 cancelled by the user",
          "reads only what it needs", "--upload first reads every variable"}) {
        EXPECT_NE(result.out.find(word), std::string::npos) << word;
    }
}

TEST(Cli, InfoShowsEveryIdentityAnswer) {
    const auto result = RunCli({"info"});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* line : {"DeviceName: \"Quelta Duzo. I / Rondel / V2.10\"", "GetLocalVersion: \" 1.4.188.39\"",
                             "DeviceIcon: 48x48, 24 bits per pixel", "ManufacturerIcon: 32x32, 24 bits per pixel",
                             "StdMenuEntry(12): \"__ZOR__connection_menu\"", "StdMenuEntry(13): \"\""}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line;
    }
}

TEST(Cli, DescribeNamesTheItemAndItsKind) {
    // Names two items of different kinds, so the output must tell a command from a collection and
    // still be one array.
    const auto result = RunCli({"describe", "read_pv", "temperature", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"name\": \"read_pv\""), std::string::npos);
    EXPECT_NE(result.out.find("\"kind\": \"command\""), std::string::npos);
    EXPECT_NE(result.out.find("\"kind\": \"collection\""), std::string::npos);
    EXPECT_EQ(result.out.front(), '[');
}

TEST(Cli, DescribeJsonIsOneArrayOfEveryItemInDeclarationOrder) {
    // The text form serves as the reference for the order. Its status is not checked here; a
    // failed run would show up as too few names at the size comparison.
    const auto text = RunCli({"describe"});
    const auto result = RunCli({"describe", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    // ordered_json keeps the fields as they were written. The plain json type sorts its keys,
    // which would put 'kind' before 'name' and defeat the check of the first field.
    const auto items = nlohmann::ordered_json::parse(result.out);
    ASSERT_TRUE(items.is_array());
    // The number of declared items, which DescribeWithoutNamesCoversEveryDeclaredItem repeats.
    // Adding or removing an item means changing both.
    ASSERT_EQ(items.size(), 227u);
    std::vector<std::string> names_in_text;
    for (const auto& line : SplitLines(text.out)) {
        // Only lines that begin with the label count, and substr(6) drops its six characters, the
        // blank included.
        if (line.rfind("name: ", 0) == 0) names_in_text.push_back(line.substr(6));
    }
    // Has to stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(names_in_text.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].at("name"), names_in_text[i]);
        EXPECT_EQ(items[i].begin().key(), "name");  // fields keep their order
    }
    // The last three characters are a line break, the bracket and a final line break, so the
    // closing bracket stands on a line of its own.
    EXPECT_EQ(result.out.substr(result.out.size() - 3), "\n]\n");
}

TEST(Cli, DescribeJsonStaysValidForAValueThatIsNotUtf8) {
    // The literal is split before the b because a hex escape takes in every hex digit that
    // follows: \x08b would be read as one escape instead of the byte 8 and a letter.
    const auto result = RunCli({"describe", "v_dummy", "--json", "--set", "v_dummy=Str:\"a\xff\x08" "b\""});
    ASSERT_EQ(result.status, 0) << result.err;
    // Invalid JSON makes parse throw, which fails the test. Parsing also undoes JSON's own
    // escapes, so the backslash and u0008 expected below belong to the value's text; a plain JSON
    // escape would have come back as the byte 8.
    const auto items = nlohmann::json::parse(result.out);
    // The byte that is no UTF-8 becomes U+FFFD; the control character stays escaped.
    EXPECT_EQ(items.at(0).at("value").get<std::string>(), "Str:\"a\xEF\xBF\xBD\\u0008b\"");
}

TEST(Cli, DescribeWithoutNamesCoversEveryDeclaredItem) {
    const auto result = RunCli({"describe"});
    ASSERT_EQ(result.status, 0) << result.err;
    size_t items = 0;
    // The comparison is evaluated before the addition and counts as 0 or 1, so the sum is the
    // number of lines that start with the label.
    for (const auto& line : SplitLines(result.out)) items += line.rfind("name: ", 0) == 0;
    EXPECT_EQ(items, 227u);
}

TEST(Cli, SetValuesReachTheHostsValueStore) {
    const auto result = RunCli({"describe", "v_temp_komp_art", "--set", "v_temp_komp_art=UI1:2"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("value: UI1:2"), std::string::npos) << result.out;
}

TEST(OptionValues, BlanksAtEitherEndAreIgnored) {
    for (const std::string value : {"5", "5 ", " 5", "\t5 \n", " v_zellkonstante = 5 "}) {
        // Only the last value contains a 'v' and is already a complete pair, with blanks around
        // the name and the equals sign too. The others get the name put in front: '5 ' becomes
        // 'v_zellkonstante=5 '.
        const std::string device = value.find('v') == std::string::npos ? "v_zellkonstante=" + value : value;
        const auto result = RunCli({"read", "v_zellkonstante", "--no-upload", "--device", device});
        EXPECT_EQ(result.status, 0) << "'" << device << "': " << result.err;
        // All five spellings must give the same line, so a blank that slipped into the value would
        // show.
        EXPECT_EQ(result.out, "v_zellkonstante =  5.0000 1/cm\n") << "'" << device << "'";
    }
    const auto set = RunCli({"describe", "v_temp_komp_art", "--set", " v_temp_komp_art = UI1:2 "});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("value: UI1:2"), std::string::npos) << set.out;
    const auto lang = RunCli({"menu", "--offline", "--lang", " de "});
    EXPECT_EQ(lang.status, 0) << lang.err;
}

TEST(Cli, TraceOfAComputeStartsWithTheEntryAndEndsWithTheResult) {
    const auto result = RunCli({"trace", "GetCompilerAttrs"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Compares the whole list, so a further line between the entry and the result would fail as
    // well.
    EXPECT_EQ(SplitLines(result.out), (std::vector<std::string>{"DDDataModel.GetCompilerAttrs()", "=> Collection#1"}));
}

}  // namespace

namespace {

using namespace testing_support;

TEST(CliRun, AnswersFromTheScriptAndShowsEachPromptAndCommand) {
    // The version is packed into two bytes: 0x010C has 1 in the high byte and 0x0C, which is 12,
    // in the low byte, hence the 1.12 expected below.
    const auto result = RunCli({"run", "m_hardware_version_anzeige", "--answers", "ok", "--set", "v_hardware_version=0x010C"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto lines = SplitLines(result.out);
    ASSERT_EQ(lines.size(), 4u) << result.out;
    EXPECT_EQ(lines[0], "[acknowledge] Hardware version    1.12");
    EXPECT_EQ(lines[1], "  > ok");
    // Compared only up to the loop current, so the test does not depend on the figure after it.
    EXPECT_EQ(lines[2].rfind("[analyser] operating state 0, loop current ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "[end] m_hardware_version_anzeige: completed");
}

TEST(CliRun, CommandsSentAreShownAndLanguageIsChosen) {
    const auto result = RunCli({"run", "m_set_default", "--answers", "1,ok,ok", "--lang", "de"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("[select] "), std::string::npos);
    EXPECT_NE(result.out.find("[device] send 145"), std::string::npos) << result.out;
}

TEST(CliTrace, MethodBodiesRunWithTheAnswerScript) {
    const auto lines = SplitLines(RunCli({"trace", "ExecuteMethodBody", "m_kal_ohne_fehler_beendet", "--answers", "ok"}).out);
    // Guards the access to the second and the last line below, which would be undefined on an
    // empty list.
    ASSERT_GE(lines.size(), 4u);
    // The numbers after each # are compared too, so a change in how objects are numbered in the
    // trace fails here.
    EXPECT_EQ(lines[1], "ComponentModel#2.GetMethodContext(MethodDef#3, \"m_kal_ohne_fehler_beendet\") -> MethodContext#4");
    EXPECT_EQ(lines.back(), "=> done");
}

}  // namespace

namespace {

TEST(CliConventions, EachCommandHasItsOwnHelpWithOnlyItsOptions) {
    struct HelpCase {
        const char* command;
        std::vector<const char*> has, lacks;
    };
    const HelpCase cases[] = {
        {"run", {"usage: zorqlt run METHOD", "--answers LIST", "--device", "--fast"}, {"--json", "--fail-at"}},
        {"write", {"usage: zorqlt write VARIABLE VALUE...", "--no-limits", "VARIABLE=VALUE"}, {"--answers", "--json"}},
        {"describe", {"usage: zorqlt describe [ITEM...]", "--json", "--set"}, {"--device", "--answers"}},
        {"info", {"usage: zorqlt info [OPTIONS]", "--version"}, {"--set", "--json"}},
    };
    for (const auto& c : cases) {
        // Help must work on either side of the command. The first list names its type because the
        // loop cannot deduce one from nested braces alone; the second is then converted to it.
        for (const auto& args : {std::vector<std::string>{c.command, "--help"}, {"--help", c.command}}) {
            const auto result = RunCli(args);
            EXPECT_EQ(result.status, 0) << c.command;
            for (const char* word : c.has) EXPECT_NE(result.out.find(word), std::string::npos) << c.command << ": " << word;
            // Searches the whole help text, so even a passing mention of another command's option
            // fails.
            for (const char* word : c.lacks) EXPECT_EQ(result.out.find(word), std::string::npos) << c.command << ": " << word;
        }
    }
}

TEST(CliConventions, NoCommandPrintsTheShortUsageAsBadUsage) {
    // An option on its own, such as --quiet, must count as no command, just like an empty line.
    for (const auto& args : {std::vector<std::string>{}, {"--quiet"}}) {
        const auto result = RunCli(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_EQ(result.err.rfind("zorqlt: no command given\n", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("usage: zorqlt COMMAND [ARGUMENTS] [OPTIONS]"), std::string::npos) << result.err;
        for (const char* command :
             {"info", "describe [ITEM...]", "trace OPERATION [NAME]", "menu [MENU]", "read VARIABLE...",
              "write VARIABLE VALUE...", "save FILE", "diff FILE [FILE]", "load FILE", "run METHOD",
              "watch [VARIABLE...]", "ui", "serve"}) {
            // The line break and two blanks in front and the blank behind tie each entry to the
            // start of a line, so 'ui' cannot be found inside some other word.
            EXPECT_NE(result.err.find("\n  " + std::string(command) + " "), std::string::npos) << command;
        }
        EXPECT_NE(result.err.find("Try 'zorqlt --help'."), std::string::npos) << result.err;
    }
}

TEST(CliConventions, VersionNamesTheComponentAndTheBuild) {
    const auto result = RunCli({"--version"});
    EXPECT_EQ(result.status, 0);
    // Stops before the build itself, which may differ from one build to the next.
    EXPECT_EQ(result.out.rfind("zorqlt: component ZORQLT 1.4.188.39, build ", 0), 0u) << result.out;
}

// An output file that cannot be written is a failure with the system's
// reason, not bad usage.
TEST(CliConventions, OutputFileThatCannotBeWrittenIsStatusOneWithTheReason) {
    // A missing folder makes opening fail for every user, whereas a lack of permission would not
    // stop an administrator.
    const std::string nowhere = "/nonexistent-zorqlt-folder/out";
    for (const auto& args : {std::vector<std::string>{"save", nowhere + ".json"},
                             {"watch", "--count", "1", "--csv", nowhere + ".csv"},
                             {"watch", "--count", "1", "--plot", nowhere + ".svg"}}) {
        const auto result = RunCli(args);
        EXPECT_EQ(result.status, 1) << args[0] << ": " << result.err;
        EXPECT_NE(result.err.find(nowhere), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err;
        // The pointer to the help goes with bad usage, as in the test for a missing command, and
        // must not follow a failure of the system.
        EXPECT_EQ(result.err.find("Try "), std::string::npos) << result.err;
    }
}

TEST(CliConventions, DoubleDashEndsTheOptions) {
    // --json stands before the double dash and still applies, which the quoted field name below
    // shows.
    const auto result = RunCli({"describe", "--json", "--", "read_pv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"name\": \"read_pv\""), std::string::npos);
}

TEST(CliConventions, StatusIsShownInWords) {
    const auto result = RunCli({"read", "device_status", "xmtr_specific_status_0", "--device", "v_diagnosecode=37"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("device_status = 16 (Field device has more status available)"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("xmtr_specific_status_0 = 128 (Calibration range sensor below lower limit Error No. 037)"),
              std::string::npos)
        << result.out;
}

}  // namespace

namespace {

TEST(CliConventions, SendLinesNameTheParameterAndTheStatusInWords) {
    // 37 makes the device report more status, worth 16, and the write adds the changed
    // configuration, worth 64. Together they give the 80 expected below, with both meanings
    // spelled out in words.
    const auto result = RunCli({"run", "m_zellkonstante", "--answers", "2.5", "--device", "v_diagnosecode=37"});
    EXPECT_NE(result.out.find("send 145 (v_zellkonstante) -> response 0, communication 0, device status 80 (Field "
                              "device has more status available; A modification has been made to the configuration "
                              "of the field device)"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("send 144 (v_lower_range_value) -> "), std::string::npos) << result.out;
}

}  // namespace
