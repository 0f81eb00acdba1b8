// Service and diagnosis methods: write-protect notice, security locking, the
// diagnosis-code display, the version displays, the reset to factory values
// with the re-reading of the device, and clearing the configuration-changed
// flag; and every method of both groups under hostile answers and replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "method_support.h"
#include "hartcomps/model/value_text.h"

namespace {

using namespace testing_support;

// Looks for a substring, so callers can leave out the receiver with its object number and start
// the text at the dot.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Position of the first line holding `text`, or the number of lines.
size_t Position(const std::vector<std::string>& lines, const std::string& text) {
    // Since an absent text gives the number of lines, EXPECT_LT(a, b) proves that a is present but
    // not that b is. A chain of comparisons therefore needs a last one against trace.size().
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }) -
           lines.begin();
}

// The parameter numbers put into variable_array_index, in order.
std::vector<int32_t> ParameterIndexes(const std::vector<std::string>& trace) {
    const std::string assign = ".AssignLong(\"variable_array_index\", ";
    std::vector<int32_t> indexes;
    for (const std::string& line : trace) {
        if (const size_t at = line.find(assign); at != std::string::npos) {
            // stoi stops at the first character that is no digit: from "149) -> true" it reads
            // 149.
            indexes.push_back(std::stoi(line.substr(at + assign.size())));
        }
    }
    return indexes;
}

// The method-context calls of the trace whose operation is one of `operations`, without the receiver.
std::vector<std::string> CallsOf(const std::vector<std::string>& trace, std::initializer_list<const char*> operations) {
    std::vector<std::string> calls;
    for (const std::string& line : trace) {
        // Only lines that begin with the receiver count. This drops calls on buffers and on the
        // model, such as ComponentModel#1.GetMethodContext.
        if (line.rfind("MethodContext#", 0) != 0) continue;
        const std::string call = line.substr(line.find('.') + 1);
        for (const char* operation : operations) {
            // Operations are matched as prefixes: "Set" collects SetLocals and the error-handling
            // setters alike, "Display" both DisplayResponseStatus and DisplayCommStatus. Two
            // prefixes that fit the same call would list it twice, so they must not overlap.
            if (call.rfind(operation, 0) == 0) calls.push_back(call);
        }
    }
    return calls;
}

// One scripted answer for the given command, for use with Queue. The response code comes before
// the communication status here, as it does in DeviceReply.
hartcomps::ScriptedDevice::Step Reply(int32_t command, uint8_t response_code, uint8_t comm_status) {
    return {command, {true, response_code, comm_status, 0}, {}};
}

// The parameters m_update_matrix reads in any case, in reading order. Each costs one command 144,
// so the length of this list is also the number of such commands expected. Parameters 17, 19 and
// 25 are missing because they depend on the temperature compensation; see
// UpdateMatrixCompensation.
const std::vector<int32_t> kMatrixParameters = {2,  3,  4,  5,  6,  18, 20, 21, 22, 23, 24, 32, 33, 35, 41,
                                                80, 81, 82, 83, 84, 85, 86, 87, 96, 97, 98, 99, 100, 130, 131};

// ---- m_write_protect -------------------------------------------------------------------

TEST(WriteProtectNotice, AcknowledgeWithEmptyLocals) {
    MethodRun run("ok");
    // The complete trace. It has no Send, so the notice comes up without asking the device
    // anything, and the locals are set before the text that may refer to them is shown.
    const std::vector<std::string> expected = {
        "ComponentModel#1.GetMethodContext(MethodDef#2, \"m_write_protect\") -> MethodContext#3",
        "MethodContext#3.SetLocals(Collection#4)",
        "MethodContext#3.Acknowledge(\"In write protect mode Calibration not possible|de|Schreibschutz aktiv "
        "Kalibrierung nicht moeglich\", I2:0) -> 0",
        "MethodContext#3.IsAborted() -> false",
        "MethodContext#3.IsAborted() -> false",
    };
    EXPECT_EQ(run.Run("m_write_protect"), expected);
}

// ---- m_verriegelung_method ---------------------------------------------------------------

TEST(SecurityLocking, HardwareLockOnlyShowsTheNote) {
    MethodRun run("ok");
    // 9999 is the value that takes the hardware-lock branch. The method reads the parameter from
    // the device first and looks at the value after that.
    run.Set("v_verriegelung", host::Variant::Long(9999));
    const auto trace = run.Run("m_verriegelung_method");
    // Only the read is sent. Neither the write 145 nor the read 15 follows, as the method aborts
    // after the note and never offers the value for editing.
    EXPECT_EQ(run.device.Sent(), (std::vector<int32_t>{144}));
    EXPECT_EQ(ParameterIndexes(trace), (std::vector<int32_t>{137}));
    EXPECT_EQ(CallsOf(trace, {"GetIntValue", "Delay", "ProcessAbort", "EditDeviceValue"}),
              (std::vector<std::string>{
                  "GetIntValue(\"v_verriegelung\") -> 9999",
                  "Delay(4, \"Note - device is hardware write protected|de|Geraet ist Hardware- schreibgeschuetzt\", "
                  "I2:0) -> 0",
                  "ProcessAbort()"}));
    // The trace has the text in both languages, separated by |de|; the user sees only the English
    // part.
    EXPECT_EQ(run.Transcript()[1], "[wait 4 s] Note - device is hardware write protected");
}

// The ordinary path: read the lock value with 144, let the user edit it, write it with 145, then
// read the write protection with 15.
TEST(SecurityLocking, ReadEnterWriteThenReadProtection) {
    MethodRun run("1234");
    run.Set("v_verriegelung", host::Variant::Long(0));
    const auto trace = run.Run("m_verriegelung_method");
    EXPECT_EQ(run.device.Sent(), (std::vector<int32_t>{144, 145, 15}));
    // Parameter 137 is selected anew before the write, although the read has already selected it.
    EXPECT_EQ(ParameterIndexes(trace), (std::vector<int32_t>{137, 137}));
    EXPECT_EQ(run.Value("v_verriegelung").ToNumber(), 1234);
    // The variable's id is fetched before the error handling is set up. If it were missing from
    // the trace its position would be the trace length and this would fail.
    EXPECT_LT(Position(trace, ".GetVariableId(\"v_verriegelung\")"), Position(trace, ".SetResponseCodeAction(127, 0)"));
    EXPECT_EQ(CallsOf(trace, {"Set"}),
              (std::vector<std::string>{"SetResponseCodeAction(127, 0)", "SetCommErrorAction(0)",
                                        "SetDeviceStatusAction(255, 0)", "SetNoDeviceAction(0)",
                                        "SetXmtrResponseCodeAction(127, 0)", "SetXmtrCommErrorAction(0)",
                                        "SetXmtrDeviceStatusAction(255, 0)", "SetXmtrNoDeviceAction(0)",
                                        "SetLocals(Collection#5)"}));
    // The trailing 0 is the result of an edit that was not cancelled.
    EXPECT_TRUE(Has(trace, ".EditDeviceValue(\"%[L]{0}\", I4[]:{1,0}, \"v_verriegelung\") -> 0"));
}

// The command that is answered badly, with what, and the commands expected up to the end of the
// method.
struct LockingFailure {
    int32_t command;
    uint8_t response_code;
    uint8_t comm_status;
    std::vector<int32_t> sent;
};

class SecurityLockingFailure : public ::testing::TestWithParam<LockingFailure> {};

// A response code is only shown; a communication error is shown and aborts.
TEST_P(SecurityLockingFailure, ResponseCodesShownCommErrorsAbort) {
    const LockingFailure& c = GetParam();
    MethodRun run("1234");
    // Only the chosen command gets the bad reply; the others get a default one. v_verriegelung is
    // left as the host declares it, so the run takes the editing path and not the hardware-lock
    // path.
    run.device.respond = [&](int32_t command) {
        return command == c.command ? hartcomps::DeviceReply{true, c.response_code, c.comm_status, 0}
                                    : hartcomps::DeviceReply{};
    };
    const auto trace = run.Run("m_verriegelung_method");
    EXPECT_EQ(run.device.Sent(), c.sent);
    if (c.response_code) {
        EXPECT_TRUE(Has(trace, ".DisplayResponseStatus(" + std::to_string(c.command) + ", " +
                                   std::to_string(c.response_code) + ")"));
    }
    // Compares two truth values, so it checks both directions: an abort where there is a
    // communication error and none where there is only a response code.
    EXPECT_EQ(Has(trace, ".ProcessAbort()"), c.comm_status != 0);
}

// The sent list shows where the method stopped. Response code 7 to command 144 still leads to 145
// and 15, while communication status 0x08 to the same command ends the method after 144. For
// command 15 the list is the same in both cases, since nothing would follow it; there only the
// abort differs.
INSTANTIATE_TEST_SUITE_P(Commands, SecurityLockingFailure,
                         ::testing::Values(LockingFailure{144, 7, 0, {144, 145, 15}},
                                           LockingFailure{144, 0, 0x08, {144}},
                                           LockingFailure{145, 16, 0, {144, 145, 15}},
                                           LockingFailure{145, 0, 0x02, {144, 145}},
                                           LockingFailure{15, 6, 0, {144, 145, 15}},
                                           LockingFailure{15, 0, 0x80 | 0x20, {144, 145, 15}}));

// ---- m_diagnosecode_anzeige --------------------------------------------------------------

struct DiagnosisCase {
    // The expected result of mapping a code to a status variable and a bit mask within it. The bit
    // is the mask value, not its position: 128 is the highest of eight bits.
    int32_t code;
    const char* variable;  // "" for no error
    int32_t bit;
};

class ShowDiagnosisCode : public ::testing::TestWithParam<DiagnosisCase> {};

// Each second the code is read again and its transmitter-status text shown,
// until the user cancels the display.
TEST_P(ShowDiagnosisCode, ShowsTheTextOfTheCodesBitEachSecond) {
    const DiagnosisCase& c = GetParam();
    // Two acknowledged waits and then the end of the script, which counts as a cancel: three
    // rounds in all.
    MethodRun run("ok,ok");
    run.Set("v_diagnosecode", host::Variant::Long(c.code));
    const auto trace = run.Run("m_diagnosecode_anzeige");
    // Here 144 is the number of the parameter with the diagnosis code. It is the same as the
    // number of the read command, but the two are unrelated in this check.
    EXPECT_EQ(ParameterIndexes(trace), (std::vector<int32_t>{144, 144, 144}));
    const auto texts = CallsOf(trace, {"GetStatusCodeString"});
    const auto delays = CallsOf(trace, {"Delay"});
    ASSERT_EQ(delays.size(), 3u);
    std::vector<std::string> waits;
    for (const std::string& line : run.Transcript()) {
        if (line.rfind("[wait", 0) == 0) waits.push_back(line);
    }
    ASSERT_EQ(waits.size(), 3u);
    // An empty name means that no status text may be looked up at all; the fixed message is shown
    // instead.
    if (!*c.variable) {
        EXPECT_TRUE(texts.empty());
        EXPECT_EQ(delays[0], "Delay(1, \"No errors detected|de|Keine Fehler erkannt\", I2:0) -> 0");
        EXPECT_EQ(waits[2], "[wait 1 s] No errors detected");
        return;
    }
    ASSERT_EQ(texts.size(), 3u);
    const std::string call = "GetStatusCodeString(\"" + std::string(c.variable) + "\", " + std::to_string(c.bit) + ") -> ";
    // ASSERT, since the text is cut out behind this prefix and would be meaningless without it.
    ASSERT_EQ(texts[0].rfind(call, 0), 0u) << texts[0];
    const std::string text = texts[0].substr(call.size());  // a quoted string
    // The two quotes alone make a length of 2, so an empty text fails here.
    EXPECT_GT(text.size(), 2u) << "the bit has a text";
    // The last wait returns 1, the cancel that ends the loop; in the case without an error above,
    // the first wait returns 0 and the loop goes on.
    EXPECT_EQ(delays[2], "Delay(1, " + text + ", I2:0) -> 1");
    // Strips the quotes and picks the English half. The method passes the text on in both
    // languages; only the transcript has it in one.
    EXPECT_EQ(waits[0], "[wait 1 s] " + hartcomps::InLanguage(text.substr(1, text.size() - 2),
                                                               hartcomps::Language::English));
}

// The cases take first and last bits of the status variables, as the codes do not run on without
// gaps: 37 is the last bit of variable 0 and 45 the first of variable 1. Codes 3 and 151 expect
// the same bit as code 1, and 150 the same as 116.
INSTANTIATE_TEST_SUITE_P(Codes, ShowDiagnosisCode,
                         ::testing::Values(DiagnosisCase{0, "", 0}, DiagnosisCase{1, "xmtr_specific_status_0", 1},
                                           DiagnosisCase{37, "xmtr_specific_status_0", 128},
                                           DiagnosisCase{45, "xmtr_specific_status_1", 1},
                                           DiagnosisCase{59, "xmtr_specific_status_1", 128},
                                           DiagnosisCase{61, "xmtr_specific_status_2", 1},
                                           DiagnosisCase{100, "xmtr_specific_status_2", 128},
                                           DiagnosisCase{101, "xmtr_specific_status_3", 1},
                                           DiagnosisCase{116, "xmtr_specific_status_3", 4},
                                           DiagnosisCase{150, "xmtr_specific_status_3", 4},
                                           DiagnosisCase{3, "xmtr_specific_status_0", 1},
                                           DiagnosisCase{151, "xmtr_specific_status_0", 1}));

TEST(ShowDiagnosisCode, TextGoesThroughTheStringBuffer) {
    // No answers, so the first wait is already cancelled and the trace holds a single round.
    MethodRun run;
    run.Set("v_diagnosecode", host::Variant::Long(116));
    const auto trace = run.Run("m_diagnosecode_anzeige");
    const size_t at = Position(trace, ".GetStatusCodeString(");
    // The checks below look at the five lines after the lookup, so they must exist.
    ASSERT_LT(at + 5, trace.size());
    // The text is put into the buffer, the abort state is checked, the text is taken out again,
    // the locals are set and only then the wait starts. The buffer was given its size of 80 at the
    // start of the trace, before this loop.
    EXPECT_EQ(trace[at + 1].rfind("ByteBuffer#2.SetText(", 0), 0u);
    EXPECT_EQ(trace[at + 2], "MethodContext#5.IsAborted() -> false");
    EXPECT_EQ(trace[at + 3].rfind("ByteBuffer#2.GetText() -> ", 0), 0u);
    EXPECT_EQ(trace[at + 4], "MethodContext#5.SetLocals(Collection#6)");
    EXPECT_EQ(trace[at + 5].rfind("MethodContext#5.Delay(1, ", 0), 0u);
    EXPECT_EQ(trace[3], "ByteBuffer#2.SetSize(80)");
}

// Device errors are shown and the display goes on.
TEST(ShowDiagnosisCode, DeviceErrorsAreShownAndPollingGoesOn) {
    MethodRun run("ok");
    // Both kinds of error in one reply: response code 5 is shown first, then communication status
    // 0x04. One acknowledged wait gives two rounds, so the pair appears twice, and unlike
    // m_verriegelung_method no communication error aborts.
    run.device.respond = [](int32_t) { return hartcomps::DeviceReply{true, 5, 0x04, 0}; };
    const auto trace = run.Run("m_diagnosecode_anzeige");
    EXPECT_EQ(run.device.Sent(), (std::vector<int32_t>{144, 144}));
    EXPECT_EQ(CallsOf(trace, {"Display"}),
              (std::vector<std::string>{"DisplayResponseStatus(144, 5) -> 0", "DisplayCommStatus(4) -> 0",
                                        "DisplayResponseStatus(144, 5) -> 0", "DisplayCommStatus(4) -> 0"}));
    EXPECT_FALSE(Has(trace, "ProcessAbort"));
}

TEST(ShowDiagnosisCode, AsAbortMethodItStillEndsWhenCancelled) {
    // Three acknowledged waits and a fourth that finds no answer make four reads. Run as an abort
    // method, the loop must still end on the cancelled wait.
    MethodRun run("ok,ok,ok");
    run.Run("m_diagnosecode_anzeige", true);
    EXPECT_EQ(run.device.Sent().size(), 4u);
}

// ---- Version displays ----------------------------------------------------------------------

struct VersionCase {
    // The method to run, the variable it shows, and the raw number stored in that variable.
    const char* method;
    const char* variable;
    int32_t value;
    const char* shown;  // after the label and three blanks
};

class VersionDisplay : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionDisplay, LabelThreeBlanksAndTheVersion) {
    const VersionCase& c = GetParam();
    MethodRun run("ok");
    run.Set(c.variable, host::Variant::Long(c.value));
    const auto trace = run.Run(c.method);
    const std::string label = hartcomps::LabelText(*run.host, c.variable, hartcomps::Language::English);
    // The transcript must hold exactly the message and its answer. The label comes from the host's
    // own declaration, so a changed label does not break this test.
    EXPECT_EQ(run.Transcript(), (std::vector<std::string>{"[acknowledge] " + label + "   " + c.shown, "  > ok"}));
    // The value is read once, and the lookup of the id must succeed with 1.
    EXPECT_EQ(CallsOf(trace, {"GetIntValue", "GetVariableId"}),
              (std::vector<std::string>{"GetIntValue(\"" + std::string(c.variable) + "\") -> " + std::to_string(c.value),
                                        "GetVariableId(\"" + std::string(c.variable) + "\") -> 1"}));
}

// The software version is a decimal number with two places: 210 gives 2 and 10. The hardware
// version has one part in each byte: 0x010C gives 1 and 12. The first part is padded with a blank
// to two characters, hence " 2.10" but "12.34"; the second is filled with a zero, as in " 0.05".
INSTANTIATE_TEST_SUITE_P(
    Values, VersionDisplay,
    ::testing::Values(VersionCase{"m_software_version_anzeige", "v_software_version", 210, " 2.10"},
                      VersionCase{"m_software_version_anzeige", "v_software_version", 5, " 0.05"},
                      VersionCase{"m_software_version_anzeige", "v_software_version", 1234, "12.34"},
                      VersionCase{"m_hardware_version_anzeige", "v_hardware_version", 0x0102, " 1.02"},
                      VersionCase{"m_hardware_version_anzeige", "v_hardware_version", 0x0109, " 1.09"},
                      VersionCase{"m_hardware_version_anzeige", "v_hardware_version", 0x010A, " 1.10"},
                      VersionCase{"m_hardware_version_anzeige", "v_hardware_version", 0x010C, " 1.12"},
                      VersionCase{"m_hardware_version_anzeige", "v_hardware_version", 0x0A00, "10.00"}));

// Versions are unsigned 16-bit: 0x8000 and above read as such.
TEST(VersionDisplay, HighVersionsAreUnsigned) {
    // Read as signed, 40000 would be -25536. Unsigned it is divided into 400 and 00, and 0x8102
    // into the bytes 129 and 2. The first part may thus need three digits and is not cut to two.
    for (const auto& [method, variable, value, shown] :
         {std::tuple{"m_software_version_anzeige", "v_software_version", 40000, "400.00"},
          std::tuple{"m_hardware_version_anzeige", "v_hardware_version", 0x8102, "129.02"},
          std::tuple{"m_hardware_version_anzeige", "v_hardware_version", 0xFF01, "255.01"}}) {
        MethodRun run("ok");
        run.Set(variable, host::Variant::Long(value));
        run.Run(method);
        const std::string label = hartcomps::LabelText(*run.host, variable, hartcomps::Language::English);
        EXPECT_EQ(run.Transcript().front(), "[acknowledge] " + label + "   " + shown);
    }
}

// A second part below ten needs its own pattern with a written zero, since a width of 2 pads with
// a blank: 9 would otherwise appear as ". 9". The limit lies between 0x0109 and 0x010A, whose low
// bytes are 9 and 10.
TEST(VersionDisplay, HardwarePatternByLowByte) {
    for (const auto& [value, pattern] :
         {std::pair{0x0109, "%[L]{0}   %[2u]{hardware_ver_part1}.0%[1u]{hardware_ver_part2}"},
          std::pair{0x010A, "%[L]{0}   %[2u]{hardware_ver_part1}.%[2u]{hardware_ver_part2}"}}) {
        MethodRun run("ok");
        run.Set("v_hardware_version", host::Variant::Long(value));
        EXPECT_TRUE(Has(run.Run("m_hardware_version_anzeige"),
                        ".Acknowledge(\"" + std::string(pattern) + "\", I4[]:{1,0}) -> 0"));
    }
}

// ---- m_set_default and m_update_matrix --------------------------------------------------------

TEST(SetDefaultValues, GeneralResetAssignsBeforeConfirmingWritesAfter) {
    // The first answer is an index into the list counted from 0, so 3 is "General reset". The two
    // others confirm the warning and let the wait run out.
    MethodRun run("3,ok,ok");
    const auto trace = run.Run("m_set_default");
    const size_t assign = Position(trace, ".AssignLong(\"v_set_default\", 3) -> true");
    const size_t confirm = Position(trace, ".Acknowledge(\"Attention! data are to be reset|de|Achtung! Werte werden zurueckgesetzt\", I2:0)");
    const size_t write = Position(trace, ".Send(145, ");
    const size_t wait = Position(trace, ".Delay(5, \"Please wait...|de|Bitte warten...\", I2:0)");
    const size_t add = Position(trace, ".AddAbortMethod(\"m_update_matrix\") -> true");
    const size_t update = Position(trace, ".GetMethodContext(MethodDef#3, \"m_update_matrix\")");
    EXPECT_LT(assign, confirm);
    EXPECT_LT(confirm, write);
    // The write sends whatever parameter is selected at that moment, so the selection of 149 must
    // stand directly before it.
    EXPECT_EQ(trace[write - 1], "MethodContext#4.AssignLong(\"variable_array_index\", 149) -> true");
    EXPECT_LT(write, wait);
    EXPECT_LT(wait, add);
    // The update is not called directly. It is registered as an abort method and the reset then
    // aborts itself, which makes m_update_matrix run afterwards in a context of its own.
    EXPECT_EQ(trace[add + 1], "MethodContext#4.ProcessAbort()");
    EXPECT_LT(add, update);
    // Closes the chain: with this bound the comparisons above prove that each of the six lines is
    // present.
    EXPECT_LT(update, trace.size());
    EXPECT_EQ(run.Value("v_set_default").ToNumber(), 3);
    EXPECT_TRUE(Has(trace, ".SelectFromList(\"%[L]{0}\", I4[]:{1,0}, \"No reset     ;Device  reset;Sensor  "
                           "reset;General reset|de|Kein Reset   ;Geraete Reset;Sensor  Reset;General Reset\") -> 3"));
    // The reset's write, then the four identity commands of the update, then one read for each
    // matrix parameter.
    std::vector<int32_t> sent = {145, 0, 12, 13, 16};
    sent.insert(sent.end(), kMatrixParameters.size(), 144);
    EXPECT_EQ(run.device.Sent(), sent);
}

// The answers and what follows from them. Only the first two commands are compared, so {145, 0}
// stands for a write followed by the start of the update.
struct ResetCase {
    const char* answers;
    int32_t assigned;  // 0: v_set_default untouched
    std::vector<int32_t> sent;
};

class SetDefaultChoices : public ::testing::TestWithParam<ResetCase> {};

TEST_P(SetDefaultChoices, WhatIsAssignedAndSent) {
    const ResetCase& c = GetParam();
    MethodRun run(c.answers);
    const auto trace = run.Run("m_set_default");
    // Checks both directions, so a case with 0 also proves that nothing was assigned.
    EXPECT_EQ(Has(trace, ".AssignLong(\"v_set_default\", "), c.assigned != 0);
    if (c.assigned) {
        EXPECT_EQ(run.Value("v_set_default").ToNumber(), c.assigned);
    }
    // Cut to two entries at most; a shorter list stays as it is, so an empty or single-command run
    // is still compared in full.
    std::vector<int32_t> sent(run.device.Sent().begin(),
                              run.device.Sent().begin() + std::min<size_t>(run.device.Sent().size(), 2));
    EXPECT_EQ(sent, c.sent);
}

// The list has the indexes 0 to 3, so 4 changes nothing, like a cancel. With "3,cancel" the
// variable keeps the 3 although nothing was sent, because the assignment comes before the
// question.
INSTANTIATE_TEST_SUITE_P(Answers, SetDefaultChoices,
                         ::testing::Values(ResetCase{"0", 0, {}},          // "No reset"
                                           ResetCase{"cancel", 0, {}},     // the list cancelled
                                           ResetCase{"", 0, {}},           // no answer at all
                                           ResetCase{"4", 0, {}},          // outside the list
                                           ResetCase{"3,cancel", 3, {}},   // confirmation refused
                                           ResetCase{"1,ok,ok", 1, {145, 0}},
                                           ResetCase{"2,ok,ok", 2, {145, 0}},
                                           ResetCase{"2,ok,cancel", 2, {145}}));  // wait cancelled: no update

TEST(SetDefaultValues, NoResetAbortsWithoutWriting) {
    MethodRun run("0");
    const auto calls = CallsOf(run.Run("m_set_default"), {"SelectFromList", "ProcessAbort", "IsAborted", "Acknowledge"});
    // ASSERT, as the positions below rely on the number. Acknowledge is among the collected
    // operations, so its absence from the last three calls shows that the warning was not
    // displayed.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[1].rfind("SelectFromList(", 0), 0u);
    // The user did not cancel: the first check is still false, and the method itself aborts on
    // choosing 0.
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.end()),
              (std::vector<std::string>{"IsAborted() -> false", "ProcessAbort()", "IsAborted() -> true"}));
}

// A failed write is shown and aborts; the device is not re-read.
TEST(SetDefaultValues, FailedWriteIsShownAndNothingReRead) {
    // One failure of each kind, with the other value 0, so that only one display is expected. The
    // status 0x40 appears in the trace as 64.
    for (const auto& [response_code, comm_status, shown] :
         {std::tuple{uint8_t{3}, uint8_t{0}, "DisplayResponseStatus(145, 3) -> 0"},
          std::tuple{uint8_t{0}, uint8_t{0x40}, "DisplayCommStatus(64) -> 0"}}) {
        MethodRun run("3,ok,ok");
        run.device.Queue(Reply(145, response_code, comm_status));
        const auto trace = run.Run("m_set_default");
        EXPECT_EQ(run.device.Sent(), (std::vector<int32_t>{145}));
        // Delay is collected to prove that it is absent: the failed write ends the method before
        // the waiting text.
        EXPECT_EQ(CallsOf(trace, {"Display", "ProcessAbort", "Delay"}),
                  (std::vector<std::string>{shown, "ProcessAbort()"}));
        // Covers both the registration as an abort method and the start of its context.
        EXPECT_FALSE(Has(trace, "m_update_matrix"));
    }
}

TEST(UpdateMatrix, HandlingThenIdentityThenParameters) {
    MethodRun run;
    const auto trace = run.Run("m_update_matrix", true);
    // The response-code actions are set twice, first with 255 and at the end with 127. Their order
    // matters, as the values of the later call are the ones left standing.
    EXPECT_EQ(CallsOf(trace, {"Set"}),
              (std::vector<std::string>{"SetRetryCount(10)", "SetCommErrorAction(0)", "SetDeviceStatusAction(255, 0)",
                                        "SetXmtrCommErrorAction(0)", "SetXmtrDeviceStatusAction(255, 0)",
                                        "SetResponseCodeAction(255, 0)", "SetNoDeviceAction(0)",
                                        "SetXmtrResponseCodeAction(255, 0)", "SetXmtrNoDeviceAction(0)",
                                        "SetResponseCodeAction(127, 0)", "SetXmtrResponseCodeAction(127, 0)"}));
    std::vector<int32_t> sent = {0, 12, 13, 16};
    sent.insert(sent.end(), kMatrixParameters.size(), 144);
    EXPECT_EQ(run.device.Sent(), sent);
    EXPECT_EQ(ParameterIndexes(trace), kMatrixParameters);
    // Each send: its abort check, then its communication status collected.
    const size_t first = Position(trace, ".Send(0, ByteBuffer#1)");
    EXPECT_EQ(trace[first + 1], "MethodContext#4.IsAborted() -> false");
    // Byte 1 of the reply buffer is the communication status, byte 0 the response code. The update
    // reads only byte 1, which is why the next check finds no GetByte(0).
    EXPECT_EQ(trace[first + 2], "ByteBuffer#1.GetByte(1) -> 0");
    EXPECT_FALSE(Has(trace, "GetByte(0)"));
    EXPECT_FALSE(Has(trace, "SetLocals"));
}

// The settings of the two compensation variables and the parameters read in addition to
// kMatrixParameters.
struct CompensationCase {
    int medium;
    int kind;
    std::vector<int32_t> extra;
};

class UpdateMatrixCompensation : public ::testing::TestWithParam<CompensationCase> {};

TEST_P(UpdateMatrixCompensation, ReadsOnlyTheCompensationParametersInUse) {
    const CompensationCase& c = GetParam();
    MethodRun run;
    run.Set("v_temp_komp_medium", host::Variant::Byte(static_cast<uint8_t>(c.medium)));
    run.Set("v_temp_komp_art", host::Variant::Byte(static_cast<uint8_t>(c.kind)));
    // The additional parameters come last, after 131, although their numbers are smaller.
    auto expected = kMatrixParameters;
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(ParameterIndexes(run.Run("m_update_matrix", true)), expected);
}

// Medium 1 adds 17 and 19, media 2 and 3 add only 19, and 0 and 4 add nothing. Independently of
// that, kinds 1 and 2 add 25. Medium 1 with kind 2 therefore reads 17, 19 and 25.
INSTANTIATE_TEST_SUITE_P(Settings, UpdateMatrixCompensation,
                         ::testing::Values(CompensationCase{1, 0, {17, 19}}, CompensationCase{2, 0, {19}},
                                           CompensationCase{3, 0, {19}}, CompensationCase{0, 0, {}},
                                           CompensationCase{4, 0, {}}, CompensationCase{0, 1, {25}},
                                           CompensationCase{1, 2, {17, 19, 25}}, CompensationCase{3, 3, {19}}));

// Communication errors of all sends are collected and shown once at the end;
// response codes are not looked at.
TEST(UpdateMatrix, CollectedCommunicationErrorsShownAtTheEnd) {
    MethodRun run;
    // Command 12 gives one status bit, command 144 another on every parameter, and the remaining
    // commands only a response code. The response codes 5 and 7 must not show up anywhere.
    run.device.respond = [](int32_t command) {
        if (command == 12) return hartcomps::DeviceReply{true, 0, 0x02, 0};
        if (command == 144) return hartcomps::DeviceReply{true, 5, 0x40, 0};
        return hartcomps::DeviceReply{true, 7, 0, 0};
    };
    const auto trace = run.Run("m_update_matrix", true);
    // Many reads report 0x40, yet it is shown once: the statuses are joined and each bit that
    // occurred gets one display.
    EXPECT_EQ(CallsOf(trace, {"Display"}),
              (std::vector<std::string>{"DisplayCommStatus(2) -> 0", "DisplayCommStatus(64) -> 0"}));
    // Parameter 131 is the last one read with these settings, so the displays come after the
    // reading. A missing 131 would also fail, its position being the trace length.
    EXPECT_GT(Position(trace, "DisplayCommStatus(2)"), Position(trace, "\"variable_array_index\", 131"));
}

// ---- __ZOR__ResetCCFMethod ------------------------------------------------------------------

TEST(ResetConfigurationChangedFlag, SendsCommand38) {
    MethodRun run;
    // Response code 16 with communication status 0x10, which is 16 as well. Only GetByte(0)
    // appears below, so the 16 shown is the response code; the communication status is not read.
    run.device.Queue(Reply(38, 16, 0x10));
    const std::vector<std::string> expected = {
        "new ByteBuffer#1",
        "ByteBuffer#1.SetSize(3)",
        "ComponentModel#2.GetMethodContext(MethodDef#3, \"__ZOR__ResetCCFMethod\") -> MethodContext#4",
        "MethodContext#4.SetCommErrorAction(0)",
        "MethodContext#4.SetXmtrCommErrorAction(0)",
        "MethodContext#4.SetDeviceStatusAction(255, 0)",
        "MethodContext#4.SetXmtrDeviceStatusAction(255, 0)",
        "MethodContext#4.Send(38, ByteBuffer#1) -> 0",
        "MethodContext#4.IsAborted() -> false",
        "ByteBuffer#1.GetByte(0) -> 16",
        "MethodContext#4.DisplayResponseStatus(38, 16) -> 0",
        "MethodContext#4.IsAborted() -> false",
        "MethodContext#4.IsAborted() -> false",
    };
    EXPECT_EQ(run.Run("__ZOR__ResetCCFMethod"), expected);
}

// ---- Every method ends, whatever the user answers and the device replies ----------------------

const char* const kAllMethods[] = {
    "m_mask_state_operation_mode", "m_edit_pv_unit",        "m_zellkonstante",           "m_factor",
    "m_process_table",             "m_anz_stp",             "m_anz_stuetzpunkte",        "m_tk_tab_temperature",
    "m_write_protect",             "m_verriegelung_method", "m_diagnosecode_anzeige",    "m_software_version_anzeige",
    "m_hardware_version_anzeige",  "m_set_default",         "m_update_matrix",           "__ZOR__ResetCCFMethod"};

// Fed to every method alike, so the same answer meets lists, number entries and waits in turn.
// 2147483648 is one more than a signed 32-bit number can hold. A script that runs out cancels the
// prompts that follow, which is what lets the polling display end.
const char* const kAnswerScripts[] = {
    "",                                 // every prompt cancelled
    "ok,ok,ok,ok,ok,ok,ok,ok",          // acknowledged, but no value and no index
    "cancel,cancel,cancel,cancel",      //
    "-1,4,99,-32768,2147483648",        // indexes out of range
    "3,ok,ok,ok,ok",                    // the reset path, a value of 3
    "1e9,ok,ok,ok",                     // a value far outside every range
    "1.5,-1,0.5,ok,ok",                 // fractions and negative numbers, then a value
};

std::vector<hartcomps::DeviceReply> AllReplies() {
    // A default reply and one with its first field false, then 255 response codes, the eight
    // single communication bits and two mixtures: 267 replies.
    std::vector<hartcomps::DeviceReply> replies = {{}, {false, 0, 0, 0}};
    // The counter is an int because an eight-bit one would wrap from 255 to 0 and the loop would
    // not end.
    for (int code = 1; code <= 255; ++code) replies.push_back({true, static_cast<uint8_t>(code), 0, 0});
    for (int bit = 1; bit <= 0x80; bit <<= 1) replies.push_back({true, 0, static_cast<uint8_t>(bit), 0});
    replies.push_back({true, 0, 0xFF, 0xFF});
    replies.push_back({true, 3, 0x7E, 0x40});
    return replies;
}

// One host for many runs: a fresh user, device and runtime per run.
class Robustness : public ::testing::Test {
protected:
    // The declarations are made once per test, and variable values live on from run to run: what
    // one method assigns is the starting state of the next.
    Robustness() : host_(NewHost()) { host_->DeclareAll(); }
    ~Robustness() override { host_->model->method_contexts = nullptr; }

    // Runs one method with its own user, device and runtime. The runtime refers to the other two
    // and is declared after them, so it is destroyed first.
    void RunOnce(const char* method, const std::string& answers, const hartcomps::DeviceReply& reply, bool in_abort) {
        std::ostringstream seen;
        hartcomps::AnswerScript user(answers, seen);
        hartcomps::ScriptedDevice device(*host_);
        // The same reply for every command of the run; the reference is good for as long as the
        // device, which lives only in this function.
        device.respond = [&](int32_t) { return reply; };
        hartcomps::MethodRuntime runtime(*host_, user, device);
        runtime.edit_value = host::Variant::Integer(-1);
        host_->model->method_contexts = runtime.Contexts();
        bool flag = in_abort;
        host::ObjectPtr obj = host_->factory->MakeMethodDef();
        EXPECT_NO_THROW(host_->component->ExecuteMethodBody(host_->kernel, host_->model, method, obj, flag))
            << method << " answers \"" << answers << "\" response " << int{reply.response_code} << " comm "
            << int{reply.comm_status} << (in_abort ? " in abort" : "");
        // The contexts belong to the local runtime and must be taken out of the model before it
        // goes away. EXPECT_NO_THROW catches an exception, so this line is reached after a failed
        // run too.
        host_->model->method_contexts = nullptr;
        // Bounds the work of a run: a loop that went on asking the device without using up answers
        // would exceed it. The full reset path, for comparison, takes 35 commands.
        EXPECT_LT(device.Sent().size(), 200u) << method;
        // Summed over the runs of a test, so that the test can show at its end that the device was
        // really reached.
        commands_sent_ += device.Sent().size();
    }

    std::unique_ptr<hartcomps::HostModel> host_;
    size_t commands_sent_ = 0;
};

// 16 methods, 7 scripts and both abort states make 224 runs, here with a device that gives default
// replies.
TEST_F(Robustness, EveryAnswerScriptEnds) {
    for (const char* method : kAllMethods) {
        for (const char* answers : kAnswerScripts) {
            for (const bool in_abort : {false, true}) RunOnce(method, answers, {}, in_abort);
        }
    }
}

TEST_F(Robustness, EveryDeviceReplyEnds) {
    const auto replies = AllReplies();
    for (const char* method : kAllMethods) {
        // The answers start with 3 so that m_set_default gets as far as its write and meets the
        // reply under test.
        for (const auto& reply : replies) {
            for (const bool in_abort : {false, true}) RunOnce(method, "3,ok,ok,ok", reply, in_abort);
        }
    }
    // With 267 replies this asks for more than 10680 commands over the test. If the methods gave
    // up before sending, the loops above would pass without having tested the replies.
    EXPECT_GT(commands_sent_, replies.size() * 40);
}

TEST_F(Robustness, HostileValuesEnd) {
    // Numbers at and beyond the ends of the 16-bit ranges, the 9999 of the hardware lock, a text
    // where a number is expected, and an empty variant.
    for (const auto& value : {host::Variant::Long(-1), host::Variant::Long(65535), host::Variant::Long(9999),
                              host::Variant::Long(-32768), host::Variant::String("x"), host::Variant()}) {
        for (const char* variable : {"v_verriegelung", "v_diagnosecode", "v_software_version", "v_hardware_version",
                                     "v_temp_komp_medium", "v_temp_komp_art", "v_anz_stuetzpunkte",
                                     "v_ausw_stuetzpunkt", "v_anz_stuetzpunkte_lv5", "v_ausw_stuetzpunkt_lv5"}) {
            // Set once per value and not before each method, so a method may find what an earlier
            // one has changed.
            host_->values->Set(variable, value);
        }
        for (const char* method : kAllMethods) RunOnce(method, "ok,ok,5", {}, false);
    }
}

}  // namespace
