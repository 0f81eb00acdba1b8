// Parameter-editing methods: the edit action that masks the operating state,
// the edit action of the primary-variable unit, and the six methods that let
// the user enter a value, write it and re-read what the device recomputes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "method_support.h"

namespace {

using namespace testing_support;

// The device traffic of a trace: "NAME=VALUE" per AssignLong, "send N" per Send.
std::vector<std::string> DeviceSteps(const std::vector<std::string>& trace) {
    // Reduces a trace to writes of variables and sends, kept in trace order so that tests can
    // check which index was in force at each send. AssignLong("variable_array_index", 21) becomes
    // "variable_array_index=21". Assignments to other variables, such as a table selection, are
    // kept too.
    std::vector<std::string> steps;
    for (const std::string& line : trace) {
        if (line.find(".AssignLong(\"") != std::string::npos) {
            const size_t name = line.find('"') + 1;
            const size_t name_end = line.find('"', name);
            const size_t value = name_end + 3;  // past `", `
            // The value runs up to the first closing bracket, which leaves out the "-> true" that
            // follows it.
            steps.push_back(line.substr(name, name_end - name) + "=" + line.substr(value, line.find(')') - value));
        } else if (const size_t send = line.find(".Send("); send != std::string::npos) {
            // Skips the six characters of ".Send(" and stops at the first comma, so Send(145,
            // ByteBuffer#1) gives "send 145".
            steps.push_back("send " + line.substr(send + 6, line.find(',') - send - 6));
        }
    }
    return steps;
}

// Matches a part of a line, so callers can leave out the object number, which differs from method
// to method.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Builds the scripted answer to one command. Response code and communication status are separate
// arguments, so a test can make either one fail while the other stays 0.
hartcomps::ScriptedDevice::Step Reply(int32_t command, uint8_t response_code, uint8_t comm_status) {
    return {command, {true, response_code, comm_status, 0}, {}};
}

// ---- m_mask_state_operation_mode ----------------------------------------------------

struct MaskCase {
    // The value the runtime holds before the method runs, signed so that a negative input can be
    // tested.
    int16_t edit_value;
    // The value expected back, equal to edit_value & 0xFF and therefore between 0 and 255.
    int16_t masked;
};

class MaskStateOperationMode : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskStateOperationMode, KeepsOnlyTheLowByte) {
    MethodRun run;
    run.runtime.edit_value = host::Variant::Integer(GetParam().edit_value);
    const auto trace = run.Run("m_mask_state_operation_mode");
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0],
              "ComponentModel#1.GetMethodContext(MethodDef#2, \"m_mask_state_operation_mode\") -> MethodContext#3");
    EXPECT_EQ(trace[1], "MethodContext#3.GetEditValue() -> " + std::to_string(GetParam().edit_value));
    EXPECT_EQ(trace[2], "MethodContext#3.SetEditValue(" + std::to_string(GetParam().masked) + ")");
    // The trace shows that the call was made; this checks that the runtime really holds the new
    // value afterwards.
    EXPECT_TRUE(run.runtime.edit_value->Identical(host::Variant::Integer(GetParam().masked)));
    EXPECT_FALSE(Has(trace, "SetLocals"));
}

// 0x0107 is 263 and leaves 7, while 0x0200 has an empty low byte and leaves 0. The case -1 is
// 0xFFFF in 16 bits and must give 255, so the sign may not survive the mask. 7 and 255 already fit
// and stay unchanged.
INSTANTIATE_TEST_SUITE_P(EditValues, MaskStateOperationMode,
                         ::testing::Values(MaskCase{0x0107, 7}, MaskCase{7, 7}, MaskCase{0x00FF, 255},
                                           MaskCase{0x0200, 0}, MaskCase{-1, 255}));

// ---- m_zellkonstante, the pattern of the six edit methods --------------------------

TEST(EditCellConstant, HandlingEntryWriteReadBack) {
    MethodRun run("0.52");
    const auto trace = run.Run("m_zellkonstante");
    // The complete trace, so any added, dropped or moved call fails the test. The index is
    // assigned before each Send because the same commands serve different parameters: 145 writes
    // with index 21, then 144 reads with 5, 6 and 20. Both GetByte calls look at the result of the
    // write before the second handling is set up. Object numbers follow the order of creation, so
    // the buffer is 1 and the context 4.
    const std::vector<std::string> expected = {
        "new ByteBuffer#1",
        "ByteBuffer#1.SetSize(3)",
        "ComponentModel#2.GetMethodContext(MethodDef#3, \"m_zellkonstante\") -> MethodContext#4",
        "MethodContext#4.SetRetryCount(10)",
        "MethodContext#4.SetResponseCodeAction(127, 0)",
        "MethodContext#4.SetCommErrorAction(0)",
        "MethodContext#4.SetDeviceStatusAction(255, 0)",
        "MethodContext#4.SetXmtrResponseCodeAction(127, 0)",
        "MethodContext#4.SetXmtrCommErrorAction(0)",
        "MethodContext#4.SetXmtrDeviceStatusAction(255, 0)",
        "MethodContext#4.GetVariableId(\"v_zellkonstante\") -> 1",
        "MethodContext#4.IsAborted() -> false",
        "MethodContext#4.SetLocals(Collection#5)",
        "MethodContext#4.EditDeviceValue(\"%[L]{0}\", I4[]:{1,0}, \"v_zellkonstante\") -> 0",
        "MethodContext#4.IsAborted() -> false",
        "MethodContext#4.AssignLong(\"variable_array_index\", 21) -> true",
        "MethodContext#4.Send(145, ByteBuffer#1) -> 0",
        "MethodContext#4.IsAborted() -> false",
        "ByteBuffer#1.GetByte(0) -> 0",
        "ByteBuffer#1.GetByte(1) -> 0",
        "MethodContext#4.SetResponseCodeAction(255, 0)",
        "MethodContext#4.SetNoDeviceAction(0)",
        "MethodContext#4.SetXmtrResponseCodeAction(255, 0)",
        "MethodContext#4.SetXmtrNoDeviceAction(0)",
        "MethodContext#4.AssignLong(\"variable_array_index\", 5) -> true",
        "MethodContext#4.Send(144, ByteBuffer#1) -> 0",
        "MethodContext#4.IsAborted() -> false",
        "MethodContext#4.AssignLong(\"variable_array_index\", 6) -> true",
        "MethodContext#4.Send(144, ByteBuffer#1) -> 0",
        "MethodContext#4.IsAborted() -> false",
        "MethodContext#4.AssignLong(\"variable_array_index\", 20) -> true",
        "MethodContext#4.Send(144, ByteBuffer#1) -> 0",
        "MethodContext#4.IsAborted() -> false",
        "MethodContext#4.IsAborted() -> false",
    };
    EXPECT_EQ(trace, expected);
    // The float literal matters: 0.52 has no exact binary form, so the single-precision value
    // differs from the double 0.52 and an exact comparison with that would fail.
    EXPECT_EQ(run.Value("v_zellkonstante").ToNumber(), 0.52f);
    EXPECT_EQ(run.Transcript()[0].rfind("[enter] Cell constant", 0), 0u);
}

// ---- The six edit methods as their rows say ------------------------------------------

struct EditCase {
    const char* method;
    const char* entry;                     // what the user enters
    // An empty string means that the method has no selection to prepare, and selected is then
    // ignored.
    const char* selected_point;            // variable of the selected table point, or ""
    int32_t selected;                      // its value before the run
    // Compared in full and in order with what DeviceSteps extracts, including a selection that the
    // method corrects itself.
    std::vector<std::string> steps;        // device traffic
    // True where the method sets up its reactions a second time between the write and the reads;
    // the other rows keep the first set-up throughout.
    bool read_back_handling;               // the second handling after the write
};

class EditMethods : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditMethods, WriteThenWhatDependsOnIt) {
    const EditCase& c = GetParam();
    MethodRun run(c.entry);
    // Tests the first character, so an empty name skips the set-up. The selection is stored as a
    // byte, so selected must lie between 0 and 255.
    if (*c.selected_point) run.Set(c.selected_point, host::Variant::Byte(static_cast<uint8_t>(c.selected)));
    const auto trace = run.Run(c.method);
    EXPECT_EQ(DeviceSteps(trace), c.steps);
    EXPECT_TRUE(Has(trace, ".SetRetryCount(10)"));
    // SetNoDeviceAction belongs to the second handling alone, as the full trace of m_zellkonstante
    // shows, so its presence tells whether that handling took place.
    EXPECT_EQ(Has(trace, ".SetNoDeviceAction(0)"), c.read_back_handling);
    // The user must be asked exactly once, also when the method goes on to correct the selection.
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& l) { return l.find(".EditDeviceValue(\"%[L]{0}\"") != std::string::npos; }),
              1);
}

// One write with index 21, followed by three reads. The m_factor row has the same reads and
// differs only in its write index, 22.
const std::vector<std::string> kCellConstantSteps = {"variable_array_index=21", "send 145", "variable_array_index=5",
                                                     "send 144", "variable_array_index=6", "send 144",
                                                     "variable_array_index=20", "send 144"};

// With 5 points, a selection of 7 is lowered to 5 and written by a second 145, while 3 and 5 cause
// no further write. The row with 5 fixes the boundary: a selection equal to the number of points
// is still valid.
INSTANTIATE_TEST_SUITE_P(
    Rows, EditMethods,
    ::testing::Values(
        EditCase{"m_zellkonstante", "0.5", "", 0, kCellConstantSteps, true},
        EditCase{"m_factor", "1.02", "", 0,
                 {"variable_array_index=22", "send 145", "variable_array_index=5", "send 144",
                  "variable_array_index=6", "send 144", "variable_array_index=20", "send 144"},
                 true},
        EditCase{"m_process_table", "1", "", 0,
                 {"variable_array_index=81", "send 145", "variable_array_index=87", "send 144"}, true},
        EditCase{"m_tk_tab_temperature", "25", "", 0,
                 {"variable_array_index=98", "send 145", "variable_array_index=100", "send 144"}, false},
        // 5 points and point 7 selected: the selection is brought back to 5 and written.
        EditCase{"m_anz_stp", "5", "v_ausw_stuetzpunkt_lv5", 7,
                 {"variable_array_index=82", "send 145", "v_ausw_stuetzpunkt_lv5=5", "variable_array_index=83",
                  "send 145"},
                 false},
        EditCase{"m_anz_stp", "5", "v_ausw_stuetzpunkt_lv5", 3, {"variable_array_index=82", "send 145"}, false},
        EditCase{"m_anz_stp", "5", "v_ausw_stuetzpunkt_lv5", 5, {"variable_array_index=82", "send 145"}, false},
        // The table status is read whether or not the selection changed.
        EditCase{"m_anz_stuetzpunkte", "5", "v_ausw_stuetzpunkt", 7,
                 {"variable_array_index=96", "send 145", "v_ausw_stuetzpunkt=5", "variable_array_index=97",
                  "send 145", "variable_array_index=100", "send 144"},
                 false},
        EditCase{"m_anz_stuetzpunkte", "5", "v_ausw_stuetzpunkt", 3,
                 {"variable_array_index=96", "send 145", "variable_array_index=100", "send 144"}, false}));

TEST(EditMethods, PointLimitReadsNumberThenSelection) {
    // Enters 4 points while point 9 is selected, so the limit has to act.
    MethodRun run("4");
    run.Set("v_ausw_stuetzpunkt", host::Variant::Byte(9));
    const auto trace = run.Run("m_anz_stuetzpunkte");
    const auto count = std::find_if(trace.begin(), trace.end(), [](const std::string& l) {
        return l.find(".GetIntValue(\"v_anz_stuetzpunkte\") -> 4") != std::string::npos;
    });
    // Must stop the test when the line is not found, because the next checks read the two lines
    // after it.
    ASSERT_NE(count, trace.end());
    // The lines must follow each other directly: number of points, old selection, then the
    // assignment of the smaller value. The number read is the 4 just entered, so the comparison
    // uses the new count and not an earlier one.
    EXPECT_NE((count + 1)->find(".GetIntValue(\"v_ausw_stuetzpunkt\") -> 9"), std::string::npos);
    EXPECT_NE((count + 2)->find(".AssignLong(\"v_ausw_stuetzpunkt\", 4) -> true"), std::string::npos);
    EXPECT_EQ(run.Value("v_ausw_stuetzpunkt").ToNumber(), 4);
}

// ---- Failures ------------------------------------------------------------------------

struct WriteFailure {
    const char* method;
    const char* entry;
    // Reported as one number: 3 gives a single DisplayResponseStatus(145, 3), not one call per
    // bit.
    uint8_t response_code;
    // Reported bit by bit, lowest first: 0x12 gives DisplayCommStatus(2) and then
    // DisplayCommStatus(16).
    uint8_t comm_status;
    std::vector<std::string> shown;  // trace calls that show the failure, in order
};

class EditWriteFailure : public ::testing::TestWithParam<WriteFailure> {};

// A write answered with a response code or a communication error is shown
// and aborts before the parameters that depend on it are read.
TEST_P(EditWriteFailure, ShownThenAborted) {
    const WriteFailure& c = GetParam();
    MethodRun run(c.entry);
    // The failing answer is queued for 145, the first command these methods send.
    run.device.Queue(Reply(145, c.response_code, c.comm_status));
    const auto trace = run.Run(c.method);
    // A lone 145 proves that no 144 read followed the failed write.
    EXPECT_EQ(run.device.Sent(), (std::vector<int32_t>{145}));
    std::vector<std::string> shown;
    for (const std::string& line : trace) {
        if (line.find(".Display") != std::string::npos || line.find(".ProcessAbort") != std::string::npos) {
            // Cuts off the object name up to the first dot, since the context is number 4 in some
            // methods and 5 in m_edit_pv_unit, and the expected calls carry no number.
            shown.push_back(line.substr(line.find('.') + 1));
        }
    }
    EXPECT_EQ(shown, c.shown);
    // The abort must come before the second handling is set up, not merely before the first read.
    EXPECT_FALSE(Has(trace, ".SetNoDeviceAction("));
    EXPECT_EQ(trace.back().find(".Count() -> 0") != std::string::npos, true) << "the epilogue finds no abort method";
}

// Each row fails in one way only, with the other status left at 0. Two communication bits still
// lead to a single ProcessAbort, after both have been displayed. The m_edit_pv_unit rows have an
// empty entry because that method is run here without a user value.
INSTANTIATE_TEST_SUITE_P(
    Writes, EditWriteFailure,
    ::testing::Values(
        WriteFailure{"m_zellkonstante", "0.5", 3, 0, {"DisplayResponseStatus(145, 3) -> 0", "ProcessAbort()"}},
        WriteFailure{"m_factor", "1", 16, 0, {"DisplayResponseStatus(145, 16) -> 0", "ProcessAbort()"}},
        WriteFailure{"m_process_table", "1", 0, 0x12,
                     {"DisplayCommStatus(2) -> 0", "DisplayCommStatus(16) -> 0", "ProcessAbort()"}},
        WriteFailure{"m_edit_pv_unit", "", 0, 0x40, {"DisplayCommStatus(64) -> 0", "ProcessAbort()"}},
        WriteFailure{"m_edit_pv_unit", "", 4, 0, {"DisplayResponseStatus(145, 4) -> 0", "ProcessAbort()"}}));

// Without reports the status of the write is not looked at: the reads follow.
TEST(EditWriteFailure, TableMethodsGoOn) {
    MethodRun run("25");
    // Both kinds of failure are set at once, so a check of either one would show up as a display
    // or an abort.
    run.device.Queue(Reply(145, 3, 0x12));
    const auto trace = run.Run("m_tk_tab_temperature");
    EXPECT_EQ(run.device.Sent(), (std::vector<int32_t>{145, 144}));
    EXPECT_FALSE(Has(trace, ".Display"));
    EXPECT_FALSE(Has(trace, "GetByte"));
}

// The parameter is the method name; each method runs once normally and once with in_abort set.
class EditCancelled : public ::testing::TestWithParam<const char*> {};

// Leaving the value entry without a value writes nothing.
TEST_P(EditCancelled, NothingWritten) {
    for (const bool in_abort : {false, true}) {
        // A new run for each round keeps the trace and the list of sent commands of the first from
        // counting in the second.
        MethodRun run("cancel");
        const auto trace = run.Run(GetParam(), in_abort);
        EXPECT_TRUE(run.device.Sent().empty()) << in_abort;
        // Stricter than the check for sent commands: not even the index for the write may be
        // assigned.
        EXPECT_FALSE(Has(trace, ".AssignLong(")) << in_abort;
        EXPECT_EQ(Has(trace, ".ProcessAbort()"), in_abort) << "the check after the entry already leaves a normal run";
    }
}

// These are the six methods with a value entry. m_edit_pv_unit is absent because its tests supply
// no entry that could be cancelled.
INSTANTIATE_TEST_SUITE_P(Methods, EditCancelled,
                         ::testing::Values("m_zellkonstante", "m_factor", "m_process_table", "m_anz_stp",
                                           "m_anz_stuetzpunkte", "m_tk_tab_temperature"));

// ---- m_edit_pv_unit ---------------------------------------------------------------------

TEST(EditPvUnit, WritesTheUnitThenReadsTheRange) {
    MethodRun run;
    const auto trace = run.Run("m_edit_pv_unit");
    // Two buffers are created before the context, which is why the context is number 5 here. The
    // sixth line is already SetResponseCodeAction, directly after the context is fetched, where
    // the six edit methods first set a retry count.
    const std::vector<std::string> start = {
        "new ByteBuffer#1",
        "ByteBuffer#1.SetSize(3)",
        "new ByteBuffer#2",
        "ByteBuffer#2.SetSize(4)",
        "ComponentModel#3.GetMethodContext(MethodDef#4, \"m_edit_pv_unit\") -> MethodContext#5",
        "MethodContext#5.SetResponseCodeAction(127, 0)",
    };
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 6), start);
    // The unit is written with index 3, then 0, 5 and 6 are read back. Indexes 5 and 6 are also
    // read after m_zellkonstante, m_factor.
    EXPECT_EQ(DeviceSteps(trace),
              (std::vector<std::string>{"variable_array_index=3", "send 145", "variable_array_index=0", "send 144",
                                        "variable_array_index=5", "send 144", "variable_array_index=6", "send 144"}));
    EXPECT_FALSE(Has(trace, "SetRetryCount"));
    EXPECT_FALSE(Has(trace, "SetLocals"));
    // Shows that the second handling is set up in this method too, although it has no retry count
    // and no locals.
    EXPECT_TRUE(Has(trace, ".SetXmtrNoDeviceAction(0)"));
}

}  // namespace
