// Branches of the methods traced from the command line with a scripted
// device (--reply), an edit value and a run as an abort method: each trace
// holds the body's steps for that branch, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "test_support.h"

namespace {

using namespace testing_support;
using Lines = std::vector<std::string>;

// The left list is taken by value, so the copy is extended and both operands stay as they were. A
// bare brace list cannot stand beside an operator, which is why the expectations below spell out
// Lines{...}.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Zero or a negative n gives an empty list. Times(5, PollUnmoved(0)) gives 5 times 8 lines, 40 in
// all.
Lines Times(int n, const Lines& lines) {
    Lines out;
    for (int i = 0; i < n; ++i) out = out + lines;
    return out;
}

std::string Context(const std::string& call) { return "MethodContext." + call; }
// The value is printed in decimal, so a status given as 0x10 on the command line is expected here
// as 16.
std::string Byte(int index, int value) {
    return "ByteBuffer.GetByte(" + std::to_string(index) + ") -> " + std::to_string(value);
}
// Built by calling Context while the file's constants are initialised.
const std::string kGoOn = Context("IsAborted() -> false");
const std::string kAborted = Context("IsAborted() -> true");

// Reading (144) or writing (145) device parameter n, and the abort check.
Lines Parameter(int command, int n) {
    // The index goes into variable_array_index before the send, since reading and writing share
    // that one variable to say which parameter is meant. Read(2) expects the assignment of 2, then
    // Send(144, ...), then a check that finds no abort.
    return {Context("AssignLong(\"variable_array_index\", " + std::to_string(n) + ") -> true"),
            Context("Send(" + std::to_string(command) + ", ByteBuffer) -> 0"), kGoOn};
}
Lines Read(int n) { return Parameter(144, n); }
Lines Write(int n) { return Parameter(145, n); }

// The calibration's state change: the command value written to parameter 16,
// its response-code byte looked at, then its communication byte.
Lines StateChange(int command_value, int comm) {
    // Six lines: the assignment, the three of Write(16) and the two bytes. The response code is
    // fixed at 0, so a refused write needs its own list; comm 0x10 makes the last line end in 16.
    return Lines{Context("AssignLong(\"v_remote_calibration\", " + std::to_string(command_value) + ") -> true")} +
           Write(16) + Lines{Byte(0, 0), Byte(1, comm)};
}

// One poll of the operating state that finds the device where it was.
Lines PollUnmoved(int state) {
    // Eight lines. After the read the body looks at byte 1 and not at byte 0, and there are two
    // abort checks: one closing the read and one after the delay.
    return Read(2) + Lines{Byte(1, 0), Context("GetIntValue(\"v_state_operation_mode\") -> " + std::to_string(state)),
                           Context("SetLocals(Collection)"),
                           Context("Delay(1, \"Please wait...|de|Bitte warten...\", I2:0) -> 0"), kGoOn};
}

// Nine lines for a run with exactly one registered abort method, as the count of 1 and the single
// Item(1) are fixed. A branch that leaves more methods registered needs a different list.
Lines AbortWith(const std::string& first_abort_method) {
    return {Context("ProcessAbort()"), kAborted, Context("AbortMethods() -> ItemIdList"), "ItemIdList.Count() -> 1",
            "ItemIdList.Item(1) -> ItemId", "ComponentModel.Items() -> ItemCollection",
            "ItemCollection.Item(ItemId) -> Item", "Item.AsMethod() -> MethodDef",
            "ItemId.Name() -> \"" + first_abort_method + "\""};
}

// The state-14 step after the transmitter status was read: the follow-up
// methods registered and handed over to.
Lines Finish(int xmtr_byte0, const std::string& outcome_method) {
    // The outcome method is registered ahead of the two that are the same for both outcomes, so
    // the order of the three AddAbortMethod lines is part of the expectation.
    return {Context("GetMoreStatus(ByteBuffer, ByteBuffer) -> 0"),
            kGoOn,
            Byte(0, xmtr_byte0),
            Context("AddAbortMethod(\"" + outcome_method + "\") -> true"),
            Context("AddAbortMethod(\"m_kal_parameter_anzeigen\") -> true"),
            Context("AddAbortMethod(\"m_kal_abbrechen_2\") -> true"),
            Context("ProcessAbort()"),
            kAborted};
}

// Temperature entry in calibration state 10 with the measured temperature
// offered: the choice, then the write of parameter 35.
const std::string kTemperatureChoice =
    "SelectFromList(\"Temp. calibration MV   %{0} %{1}|de|Temp.-Kalibrierung MV   %{0} %{1}\", I4[]:{1,2,0}, "
    "\"Read value;Accept value;Enter value|de|Wert aktualisieren;Wert uebernehmen;Wert aendern\") -> ";

// State 10 reached from operating state 2, the write of parameter 35 answered with response code 8.
std::vector<std::string> TemperatureAnsweredWith8(const std::string& answers) {
    // The one scripted reply is used up by the write of parameter 35. The write of parameter 16
    // that follows is expected with response code 0 again. The answers form one argument with
    // commas between them, as in "2,25".
    return {"m_remote_calibration", "--set", "v_temp_komp_art=2", "--reply", "144:v_state_operation_mode=2",
            "--reply", "145:rc=8", "--answers", answers};
}

// State 13 reached from operating state 6; the device falls back to measuring, then reports this status.
std::vector<std::string> FinishedWithStatus(const std::string& xmtr_byte0, const std::string& answers) {
    // The two replies to command 144 are taken in the order given: the first read reports state 6,
    // a later one state 0.
    return {"m_remote_calibration", "--reply", "144:v_state_operation_mode=6", "--reply", "144:v_state_operation_mode=0",
            "--reply", "48:xmtr_specific_status_0=" + xmtr_byte0, "--answers", answers};
}

// One run and the stretch of its trace to compare. The start may be a fragment of a line, such as
// "GetMoreStatus(", while the steps must match whole lines.
struct BranchCase {
    const char* what;
    std::vector<std::string> args;  // after "trace ExecuteMethodBody"
    std::string from;               // the first line of the branch
    Lines steps;                    // the lines from there on
};

// Serials depend on how many objects appeared earlier in the trace, so they are dropped to let one
// expected list fit wherever the branch starts. "MethodContext#4.IsAborted()" becomes
// "MethodContext.IsAborted()".
Lines WithoutSerials(const std::string& text) {
    static const std::regex serial("#[0-9]+");
    Lines out;
    for (const auto& line : SplitLines(text)) out.push_back(std::regex_replace(line, serial, ""));
    return out;
}

// Each run is compared over a window as long as its expected steps. Lines before the window and
// after it are not looked at.
TEST(TraceBranches, EachScriptedBranchShowsTheBodysSteps) {
    const BranchCase cases[] = {
        {"a device that does not move: five polls, then the abort",
         {"m_remote_calibration", "--fast", "--answers", "ok,ok,ok,ok,ok,ok"},
         Context("AssignLong(\"v_remote_calibration\", 1) -> true"),
         StateChange(1, 0) + Times(5, PollUnmoved(0)) + AbortWith("m_kal_menu_abbr")},
        {"response code 8 after Accept value: no message, no abort",
         TemperatureAnsweredWith8("1"),
         Context(kTemperatureChoice + "1"),
         Lines{Context(kTemperatureChoice + "1"), kGoOn, Context("Send(3, ByteBuffer) -> 0"), kGoOn,
               Context("GetFloatValue(\"v_temperature_parameter\") -> 0"),
               Context("AssignFloat(\"v_cal_temperature\", 0) -> true")} +
             Write(35) + Lines{Byte(0, 8), Byte(1, 0)} + StateChange(1, 0)},
        {"response code 8 after Enter value: the message, no abort",
         TemperatureAnsweredWith8("2,25"),
         Context(kTemperatureChoice + "2"),
         Lines{Context(kTemperatureChoice + "2"), kGoOn, Context("GetVariableId(\"v_cal_temperature\") -> 3"), kGoOn,
               Context("SetLocals(Collection)"),
               Context("EditDeviceValue(\"%[L]{0}\", I4[]:{3,2,0}, \"v_cal_temperature\") -> 0"), kGoOn} +
             Write(35) + Lines{Byte(0, 8), Context("DisplayResponseStatus(145, 8) -> 0"), kGoOn, Byte(1, 0)} +
             StateChange(1, 0)},
        {"transmitter status 0x10 at the end: ended with errors",
         FinishedWithStatus("0x10", "1,0,ok"),
         Byte(6, 13),
         Lines{Byte(6, 13)} + StateChange(0, 0) + Read(2) +
             Lines{Byte(1, 0), Context("GetIntValue(\"v_state_operation_mode\") -> 0"), Byte(0, 1),
                   Context("RemoveAllAbortMethods()"), Context("AddAbortMethod(\"m_kal_update_kal_parameter\") -> true")} +
             Finish(0x10, "m_kal_mit_fehler_beendet")},
        {"transmitter status 0x47 at the end: ended without errors",
         FinishedWithStatus("0x47", "ok,0,ok"),
         Context("GetMoreStatus("), Finish(0x47, "m_kal_ohne_fehler_beendet")},
        {"a communication error on the write of parameter 16: shown, then the abort",
         {"m_remote_calibration", "--reply", "145:comm=0x10", "--answers", "ok"},
         Context("AssignLong(\"v_remote_calibration\", 1) -> true"),
         StateChange(1, 0x10) + Lines{Context("DisplayCommStatus(16) -> 0"), kGoOn} + AbortWith("m_kal_menu_abbr")},
        {"the operating state masked from the edit value 0x0107",
         {"m_mask_state_operation_mode", "--edit-value", "0x0107"},
         "DDDataModel.ExecuteMethodBody(",
         {"DDDataModel.ExecuteMethodBody(Kernel, ComponentModel, \"m_mask_state_operation_mode\", MethodDef, false)",
          "ComponentModel.GetMethodContext(MethodDef, \"m_mask_state_operation_mode\") -> MethodContext",
          Context("GetEditValue() -> 263"), Context("SetEditValue(7)"), "=> done"}},
        {"the cell constant run as an abort method and cancelled: it goes on past its abort check",
         {"m_zellkonstante", "--in-abort", "--answers", "cancel"},
         Context("EditDeviceValue("),
         {Context("EditDeviceValue(\"%[L]{0}\", I4[]:{1,0}, \"v_zellkonstante\") -> 1"), kAborted,
          Context("ProcessAbort()"), kAborted, kAborted, "=> done"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"trace", "ExecuteMethodBody"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = RunCli(args);
        // A fatal check inside the loop ends the whole test, so the cases after a failing one are
        // not run.
        ASSERT_EQ(result.status, 0) << c.what << "\n" << result.err;
        const Lines lines = WithoutSerials(result.out);
        // The first line that contains the fragment starts the window, so the fragment must not
        // occur earlier in the trace than the branch it stands for.
        const auto start = std::find_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.find(c.from) != std::string::npos; });
        ASSERT_NE(start, lines.end()) << c.what << ": no line with " << c.from << "\n" << result.out;
        // The length is capped at the lines left. If 3 remain and 5 are expected, the window holds
        // 3 and the comparison fails instead of reading past the end.
        const Lines window(start, start + std::min<std::ptrdiff_t>(lines.end() - start, static_cast<std::ptrdiff_t>(c.steps.size())));
        EXPECT_EQ(window, c.steps) << c.what;
    }
}

// Serials are kept here because the line is compared exactly as printed. Its last argument is true
// for --in-abort; the masking case above expects false without it.
TEST(TraceBranches, TheEntryLineSaysWhetherTheBodyRunsAsAnAbortMethod) {
    const auto result = RunCli({"trace", "ExecuteMethodBody", "m_write_protect", "--in-abort", "--answers", "ok"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The status is checked first because front() needs at least one line.
    EXPECT_EQ(SplitLines(result.out).front(),
              "DDDataModel.ExecuteMethodBody(Kernel#1, ComponentModel#2, \"m_write_protect\", MethodDef#3, true)");
}

TEST(TraceBranches, ScriptedRepliesAreCheckedBeforeAnythingRuns) {
    // The text is a fragment to be found in the error output, not the full message.
    struct BadReply {
        std::vector<std::string> args;
        const char* says;
    };
    const BadReply cases[] = {
        {{"--reply", "146:rc=1"}, "the description has no command 146"},
        {{"--reply", "144:v_zelkonstante=2"}, "unknown variable 'v_zelkonstante' (did you mean 'v_zellkonstante'?)"},
        {{"--reply", "144:v_state_operation_mode=70000"}, "'70000' is none of its entries"},
        {{"--reply", "144:v_zellkonstante=abc"}, "'abc' is no number"},
        {{"--reply", "145:rc=9,v_zellkonstante=2"}, "response code 9 is an error of command 145"},
        {{"--reply", "144:comm=4,v_zellkonstante=2"}, "a reply with a communication error brings no values"},
        {{"--reply", "144:silent,rc=1"}, "silent is a reply of its own"},
        {{"--reply", "144"}, "wants COMMAND:WHAT"},
        {{"--reply", "x:rc=1"}, "the command is a number from 0 to 255"},
        {{"--reply", "144:rc=128"}, "rc wants a response code, 0 to 127"},
        {{"--reply", "144:comm=0x80"}, "comm wants the communication error bits, 0 to 127"},
        {{"--reply", "144:status=256"}, "status wants the device status byte, 0 to 255"},
        {{"--reply", "144:rc8"}, "'rc8' is none of rc=N"},
        {{"--edit-value", "R4:x"}, "--edit-value: bad value 'R4:x'"},
    };
    for (const auto& c : cases) {
        // Both commands must refuse the same argument in the same way. The comparison goes through
        // std::string so that the texts and not the pointers are compared.
        for (const char* command : {"trace", "run"}) {
            std::vector<std::string> args = command == std::string("trace")
                                                ? std::vector<std::string>{"trace", "ExecuteMethodBody", "m_zellkonstante"}
                                                : std::vector<std::string>{"run", "m_zellkonstante", "--answers", "2.5"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const auto result = RunCli(args);
            // Status 2 stands for refused arguments, unlike the 1 expected below for a run whose
            // write was refused.
            EXPECT_EQ(result.status, 2) << c.says;
            EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
            // Empty output shows that no trace line or step was printed before the refusal.
            EXPECT_TRUE(result.out.empty()) << result.out;
        }
    }
    // The abort option is bound to one entry, so naming InitMethods with it is an argument error
    // as well.
    const auto other_entry = RunCli({"trace", "InitMethods", "--in-abort"});
    EXPECT_EQ(other_entry.status, 2);
    EXPECT_NE(other_entry.err.find("apply to ExecuteMethodBody only"), std::string::npos) << other_entry.err;
}

TEST(TraceBranches, RunTakesScriptedRepliesInPlaceOfTheDevice) {
    // Response code 9 is accepted here because it comes without values; the same code together
    // with a value is refused in the table above.
    const auto refused = RunCli({"run", "m_zellkonstante", "--answers", "2.5", "--reply", "145:rc=9"});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.out.find("send 145 (v_zellkonstante) -> response 9"), std::string::npos) << refused.out;
    // The search must find nothing: a read of parameter values after the refused write would show
    // up as "send 144".
    EXPECT_EQ(refused.out.find("send 144"), std::string::npos) << "the range is not read after a refused write";

    // 0x0107 is 263, that is 256 + 7, and 7 is what must be left as the edit value.
    const auto masked = RunCli({"run", "m_mask_state_operation_mode", "--edit-value", "0x0107", "--offline"});
    EXPECT_EQ(masked.status, 0) << masked.err;
    EXPECT_NE(masked.out.find("[edit value] I2:7"), std::string::npos) << masked.out;
}

}  // namespace
