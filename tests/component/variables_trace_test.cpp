// The host calls of the variable procedures, in order, as `zorqlt trace`
// shows them: what is read and how often, and the order of the blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace testing_support;
using Lines = std::vector<std::string>;

// Options go after the variable name, so a call such as Trace("tag", {}, "ComputeVarValidity")
// runs `trace ComputeVarValidity tag`. The status check does not stop the test: the lines come
// back even after a failed run, with the error text in the report. A run that is meant to fail has
// to call RunCli directly.
Lines Trace(const std::string& variable, const Lines& options = {}, const std::string& operation = "ComputeVarAttrs") {
    Lines args = {"trace", operation, variable};
    args.insert(args.end(), options.begin(), options.end());
    const auto result = RunCli(args);
    EXPECT_EQ(result.status, 0) << result.err;
    return SplitLines(result.out);
}

// Joins the parts in the order given, so an expected trace can mix literal lines with the blocks
// built by the helpers below.
Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The class block: all 13 flags cleared in ascending order, then the variable's own.
Lines ClassBlock(const std::string& obj, const std::string& classes, std::initializer_list<int> set) {
    // The class set is fetched once for the whole clearing, then again before each flag that is
    // set. One flag therefore gives 1 + 13 + 2 = 16 lines. The order within `set` matters, as the
    // lines are compared in sequence.
    Lines lines = {obj + ".ClassSet() -> " + classes};
    for (int index = 0; index <= 12; ++index) lines.push_back(classes + ".SetFlag(" + std::to_string(index) + ", false)");
    for (int index : set) {
        lines.push_back(obj + ".ClassSet() -> " + classes);
        lines.push_back(classes + ".SetFlag(" + std::to_string(index) + ", true)");
    }
    return lines;
}

// One reading of a held value: a new ItemId, Kernel.GetVariable, VariableDef.Value.
Lines Read(int id, const std::string& variable, const std::string& def, const std::string& value) {
    // Gives four lines per reading. The caller passes both serials because they advance
    // differently: each reading creates a new ItemId, while a variable that was fetched before
    // keeps its number. Two readings of v_dummy thus show ItemId#7 and ItemId#9 but VariableDef#8
    // both times.
    const std::string item = "ItemId#" + std::to_string(id);
    return {"new " + item, item + ".Define(\"" + variable + "\", 0)",
            "Kernel#1.GetVariable(" + item + ") -> " + def, def + ".Value() -> " + value};
}

// Calls on the type object, each taking it anew.
Lines OnType(std::initializer_list<std::string> calls) {
    // The serials are fixed, so this fits only traces in which the variable is object 3 and its
    // type is object 4. A reading made before the type is first touched would take number 4 for
    // its ItemId.
    Lines lines;
    for (const auto& call : calls) {
        lines.push_back("VariableDef#3.TypeDef() -> TypeDef#4");
        lines.push_back("TypeDef#4." + call);
    }
    return lines;
}

// Counts lines, not occurrences: a line that holds the text twice still counts once.
size_t Count(const Lines& lines, const std::string& text) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// Gives the first line holding the text, or the last one if `last` is set. A text that is not
// found gives lines.size(), which is why callers check the index against the size before using it
// to address a line.
size_t IndexOf(const Lines& lines, const std::string& text, bool last = false) {
    size_t found = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(text) == std::string::npos) continue;
        found = i;
        if (!last) break;
    }
    return found;
}

TEST(VariableTrace, MessageIsTextsTypeAndClassesWithoutHandling) {
    // The complete trace is compared, so an additional host call anywhere fails the test. The
    // result line directly after the class block is what shows that no handling is set.
    EXPECT_EQ(Trace("message"),
              Concat({{"DDDataModel.ComputeVarAttrs(Kernel#1, ComponentModel#2, \"message\", VariableDef#3)",
                       "VariableDef#3.SetLabel(\"Message|fr|Message|de|Nachricht|kt|meltuse-zi\")",
                       "VariableDef#3.SetHelp(\"Message- Text that is associated with the Field Device. This text can "
                       "be used by the user in any way. There is no recommended use.|fr|Message- Texte associé à "
                       "l'instrument. L'utilisateur peut s'en servir à sa guise. Aucun usage n'est recommandé.|de|"
                       "Nachricht- Text, der dem Feldgerät zugeordnet ist. Der Benutzer kann ihn beliebig verwenden. "
                       "Es gibt keine empfohlene Verwendung.\")"},
                      OnType({"SetType(8)", "SetSize(32)"}),
                      ClassBlock("VariableDef#3", "ClassSet#5", {8}),
                      {"=> VariableDef#3"}}));
}

TEST(VariableTrace, MeasuredValueReadsTheUnitOnceAndTheValueOncePerBound) {
    // 10000 needs both comparisons, hence two readings of v_dummy. The display format is set
    // twice, first to %G with the other type settings and then to 8.2f once the readings are done.
    // Serials run through all kinds of object: the second reading takes ItemId#9 and reuses
    // VariableDef#8, so the class set becomes number 10.
    EXPECT_EQ(Trace("v_measured_parameter", {"--set", "v_pv_unit=67", "--set", "v_dummy=10000"}),
              Concat({{"DDDataModel.ComputeVarAttrs(Kernel#1, ComponentModel#2, \"v_measured_parameter\", "
                       "VariableDef#3)",
                       "VariableDef#3.SetLabel(\"Measured value|de|Messwert\")", "new TypeDef#4",
                       "VariableDef#3.SetTypeDef(TypeDef#4)"},
                      OnType({"SetType(0)", "SetScalingFactor(I2:1)", "SetDisplayFormat(\"%G\")",
                              "SetEditFormat(\"%G\")", "SetRangeIndex(0)"}),
                      Read(5, "v_pv_unit", "VariableDef#6", "I2:67"),
                      Read(7, "v_dummy", "VariableDef#8", "I2:10000"),
                      Read(9, "v_dummy", "VariableDef#8", "I2:10000"),
                      OnType({"SetDisplayFormat(\"8.2f\")"}),
                      ClassBlock("VariableDef#3", "ClassSet#10", {9}),
                      {"VariableDef#3.SetHandling(0, false)", "VariableDef#3.SetHandling(1, false)",
                       "VariableDef#3.SetHandling(1, true)", "=> VariableDef#3"}}));
}

TEST(VariableTrace, MeasuredValueReadsTheValueOnlyForMicrosiemens) {
    // Each pair is a unit and the expected number of v_dummy readings. A bare number is held as
    // I2, as the traces show, and I4:67 must act like 67, so the unit is matched by value and not
    // by its integer type. With v_dummy at 5 the first bound already decides, which leaves one
    // reading instead of two.
    const std::vector<std::pair<std::string, size_t>> cases = {
        {"57", 0}, {"66", 0}, {"240", 0}, {"54", 0}, {"67", 1}, {"I4:67", 1}};
    for (const auto& [unit, dummy_reads] : cases) {
        const Lines lines = Trace("v_measured_parameter", {"--set", "v_pv_unit=" + unit, "--set", "v_dummy=5"});
        // The unit is read once whichever branch follows, also for the units that leave v_dummy
        // alone.
        EXPECT_EQ(Count(lines, ".Define(\"v_pv_unit\", 0)"), 1u) << unit;
        EXPECT_EQ(Count(lines, ".Define(\"v_dummy\", 0)"), dummy_reads) << unit;
    }
    // 100000 does not fit into 16 bits and so is passed as I4. Like 10000 it gets past the first
    // comparison, and the second one costs another reading.
    EXPECT_EQ(Count(Trace("v_measured_parameter", {"--set", "v_pv_unit=67", "--set", "v_dummy=I4:100000"}),
                    ".Define(\"v_dummy\", 0)"),
              2u);
}

TEST(VariableTrace, RangeValuesReadTheUnitOncePerFormatEditFirst) {
    for (const char* name : {"v_lower_range_value", "v_upper_range_value"}) {
        const Lines lines = Trace(name, {"--set", "v_range_value_unit=54"});
        // With exactly two readings, the first and the last match found below are the two readings
        // themselves.
        EXPECT_EQ(Count(lines, ".Define(\"v_range_value_unit\", 0)"), 2u);
        const size_t first_read = IndexOf(lines, ".Define(\"v_range_value_unit\"");
        const size_t edit = IndexOf(lines, "SetEditFormat(\"6.2f\")");
        const size_t second_read = IndexOf(lines, ".Define(\"v_range_value_unit\"", true);
        const size_t display = IndexOf(lines, "SetDisplayFormat(\"6.2f\")");
        // The chain fixes the order: range index, reading, edit format, reading, display format,
        // minimum. Taking the unit once and using it for both formats would break it.
        EXPECT_LT(IndexOf(lines, "SetRangeIndex(0)"), first_read);
        EXPECT_LT(first_read, edit);
        EXPECT_LT(edit, second_read);
        EXPECT_LT(second_read, display);
        EXPECT_LT(display, IndexOf(lines, "SetMinValue(0, I2:0)"));
        // Only a minimum is set for this unit, no maximum.
        EXPECT_EQ(Count(lines, "SetMaxValue"), 0u);
    }
}

TEST(VariableTrace, ReferenceTemperatureValidityComesFirstWithThreeReadings) {
    const Lines lines = Trace("v_bezugstemperatur", {"--set", "v_temp_komp_medium=2"});
    // 16 lines are 2 for the entry and the first SetValidity, 3 readings of 4 lines each, and 2
    // for the final validity and the label. The ItemId serials are 4, 6 and 7 because the first
    // GetVariable hands out number 5 in between, and the later ones return that same object.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 16),
              Concat({{"DDDataModel.ComputeVarAttrs(Kernel#1, ComponentModel#2, \"v_bezugstemperatur\", VariableDef#3)",
                       "VariableDef#3.SetValidity(true)"},
                      Read(4, "v_temp_komp_medium", "VariableDef#5", "I2:2"),
                      Read(6, "v_temp_komp_medium", "VariableDef#5", "I2:2"),
                      Read(7, "v_temp_komp_medium", "VariableDef#5", "I2:2"),
                      {"VariableDef#3.SetValidity(true)", "VariableDef#3.SetLabel(\"Reference temp.|de|Bezugstemperatur\")"}}));
    // Without the medium held: the three readings all the same, then invalid.
    const Lines question = Trace("v_bezugstemperatur", {}, "ComputeVarValidity");
    // The validity operation ends by reading the flag back and returning it. False is an ordinary
    // answer here, so the run still ends with status 0, as Trace expects.
    EXPECT_EQ(question,
              Concat({{"DDDataModel.ComputeVarValidity(Kernel#1, ComponentModel#2, \"v_bezugstemperatur\", "
                       "VariableDef#3)",
                       "VariableDef#3.SetValidity(true)"},
                      Read(4, "v_temp_komp_medium", "VariableDef#5", "Empty"),
                      Read(6, "v_temp_komp_medium", "VariableDef#5", "Empty"),
                      Read(7, "v_temp_komp_medium", "VariableDef#5", "Empty"),
                      {"VariableDef#3.SetValidity(false)", "VariableDef#3.Validity() -> false", "=> false"}}));
}

TEST(VariableTrace, ValidityOfAVariableWithoutRuleOnlyReadsTheFlag) {
    // Nothing sets the flag here, so the true that comes back is the value the variable already
    // had.
    EXPECT_EQ(Trace("tag", {}, "ComputeVarValidity"),
              (Lines{"DDDataModel.ComputeVarValidity(Kernel#1, ComponentModel#2, \"tag\", VariableDef#3)",
                     "VariableDef#3.Validity() -> true", "=> true"}));
    // In contrast to `tag`, this variable sets its validity to true before the flag is read, yet
    // it reads no other variable to do so.
    EXPECT_EQ(Trace("__ZOR__FDTLogingLocation", {}, "ComputeVarValidity"),
              (Lines{"DDDataModel.ComputeVarValidity(Kernel#1, ComponentModel#2, \"__ZOR__FDTLogingLocation\", "
                     "VariableDef#3)",
                     "VariableDef#3.SetValidity(true)", "VariableDef#3.Validity() -> true", "=> true"}));
}

TEST(VariableTrace, CalibrationSolutionHandlingReadsTheStateAfterClearing) {
    // State 0 sets handling 1 only; state 7 adds handling 0, and does so after handling 1.
    for (const auto& [state, set] : std::vector<std::pair<std::string, Lines>>{
             {"0", {"VariableDef#3.SetHandling(1, true)"}},
             {"7", {"VariableDef#3.SetHandling(1, true)", "VariableDef#3.SetHandling(0, true)"}}}) {
        const Lines lines = Trace("v_cal_temperature", {"--set", "v_state_operation_mode=" + state});
        const size_t start = IndexOf(lines, "VariableDef#3.SetHandling(0, false)");
        ASSERT_LT(start, lines.size());
        // The comparison runs to the end of the trace, so nothing may follow the handling block
        // except the result. The state must be read after both flags are cleared, and once only.
        EXPECT_EQ(Lines(lines.begin() + static_cast<long>(start), lines.end()),
                  Concat({{"VariableDef#3.SetHandling(0, false)", "VariableDef#3.SetHandling(1, false)"},
                          Read(6, "v_state_operation_mode", "VariableDef#7", "I2:" + state),
                          set,
                          {"=> VariableDef#3"}}));
    }
}

TEST(VariableTrace, AStatusBitGetsItsStatusAndOutputClasses) {
    const Lines lines = Trace("device_status");
    const size_t start = IndexOf(lines, "new BitEnumValue");
    ASSERT_LT(start, lines.size());
    // The highest bit value is set on the type directly before the first entry is created.
    EXPECT_EQ(lines[start - 1], "TypeDef#4.SetHighestBitValue(128)");
    // The entry is filled completely before it is added to the type. The output class list,
    // however, is attached to the status set while still empty, and is then fetched back through
    // the entry to receive its output class. The slice is 19 lines long and ends with the type
    // being fetched, so the add itself is the line at start + 19.
    EXPECT_EQ(Lines(lines.begin() + static_cast<long>(start), lines.begin() + static_cast<long>(start) + 19),
              (Lines{"new BitEnumValue#5", "BitEnumValue#5.SetValue(1)",
                     "BitEnumValue#5.SetDescription(\"Process applied to the primary variable is outside the operating "
                     "limits of the field device|fr|Variable primaire hors limites|de|Prozeß der Hauptvariablen ist "
                     "außerhalb des Arbeitsbereiches des Feldgeräts|kt|purosesuno itizinyuuryokuga "
                     "fwi-rudodebaisuno opere-thinngurimiltutowo koeteimasu\")",
                     "BitEnumValue#5.SetHelp(\"\")", "BitEnumValue#5.SetActionMethod(Nothing)",
                     "BitEnumValue#5.SetClassSet(Nothing)", "new StatusClassSet#6",
                     "BitEnumValue#5.SetStatusClasses(StatusClassSet#6)", "new OutputClassList#7",
                     "BitEnumValue#5.StatusClasses() -> StatusClassSet#6",
                     "StatusClassSet#6.SetOutputClasses(OutputClassList#7)", "new OutputClass#8",
                     "OutputClass#8.SetKind(0)", "OutputClass#8.SetFlag(0, false)", "OutputClass#8.SetFlag(1, true)",
                     "BitEnumValue#5.StatusClasses() -> StatusClassSet#6",
                     "StatusClassSet#6.OutputClasses() -> OutputClassList#7", "OutputClassList#7.Add(OutputClass#8)",
                     "VariableDef#3.TypeDef() -> TypeDef#4"}));
    EXPECT_EQ(lines[start + 19], "TypeDef#4.AddBitEnumValue(1, BitEnumValue#5)");
    // Status classes are set in the listed order on the entry's own set.
    const Lines comm = Trace("comm_status");
    const size_t flags = IndexOf(comm, "StatusClassSet#6.SetOutputClasses");
    // Six lines follow the attached list: two per status flag, as the set is fetched anew for
    // each, and two for adding the entry. No output class is created in between, unlike for the
    // first entry of device_status.
    EXPECT_EQ(Lines(comm.begin() + static_cast<long>(flags) + 1, comm.begin() + static_cast<long>(flags) + 7),
              (Lines{"BitEnumValue#5.StatusClasses() -> StatusClassSet#6", "StatusClassSet#6.SetFlag(0, true)",
                     "BitEnumValue#5.StatusClasses() -> StatusClassSet#6", "StatusClassSet#6.SetFlag(9, true)",
                     "VariableDef#3.TypeDef() -> TypeDef#4", "TypeDef#4.AddBitEnumValue(2, BitEnumValue#5)"}));
}

TEST(VariableTrace, DeviceFlagsLookUpEachFlagText) {
    const Lines lines = Trace("device_flags");
    const size_t start = IndexOf(lines, "new BitEnumValue");
    ASSERT_LT(start, lines.size());
    // The description is not written out in the procedure but taken from the flag_assignment entry
    // with the same value. AsItem and AsVariable lead back to the same VariableDef#7, so only the
    // Item uses up a serial and the type becomes number 9. Here the status classes are Nothing, so
    // no status set is created.
    EXPECT_EQ(Lines(lines.begin() + static_cast<long>(start), lines.begin() + static_cast<long>(start) + 17),
              (Lines{"new BitEnumValue#5", "BitEnumValue#5.SetValue(1)", "new ItemId#6",
                     "ItemId#6.Define(\"flag_assignment\", 0)", "Kernel#1.GetVariable(ItemId#6) -> VariableDef#7",
                     "VariableDef#7.AsItem() -> Item#8", "Item#8.AsVariable() -> VariableDef#7",
                     "VariableDef#7.TypeDef() -> TypeDef#9", "TypeDef#9.GetEnumValue(1) -> EnumValue#10",
                     "EnumValue#10.Description() -> \"Multi-Sensor Field Device|fr|Instrument multicapteur|de|"
                     "Multisensor-Feldgerät\"",
                     "BitEnumValue#5.SetDescription(\"Multi-Sensor Field Device|fr|Instrument multicapteur|de|"
                     "Multisensor-Feldgerät\")",
                     "BitEnumValue#5.SetHelp(\"\")", "BitEnumValue#5.SetActionMethod(Nothing)",
                     "BitEnumValue#5.SetClassSet(Nothing)", "BitEnumValue#5.SetStatusClasses(Nothing)",
                     "VariableDef#3.TypeDef() -> TypeDef#4", "TypeDef#4.AddBitEnumValue(1, BitEnumValue#5)"}));
    // One lookup for each of the three flags: the table is fetched again every time rather than
    // kept.
    EXPECT_EQ(Count(lines, ".Define(\"flag_assignment\", 0)"), 3u);
}

TEST(VariableTrace, CopiedEntriesLookUpTheirTableOncePerEntry) {
    // The numbers equal the entries each variable copies, so adding or removing a copied entry
    // changes the count here. units_code is the counterpart: the search text without a variable
    // name matches any lookup, and there must be none.
    EXPECT_EQ(Count(Trace("private_label_distributor"), ".Define(\"company_identification_code\", 0)"), 79u);
    EXPECT_EQ(Count(Trace("write_protect"), ".Define(\"write_protect_code\", 0)"), 6u);
    EXPECT_EQ(Count(Trace("v_range_value_unit"), ".Define(\"units_code\", 0)"), 2u);
    EXPECT_EQ(Count(Trace("units_code"), "Define("), 0u);
}

TEST(VariableTrace, SetDefaultSetsItsWriteTimeoutAfterTheEntriesAndBeforeTheHandling) {
    const Lines lines = Trace("v_set_default");
    const size_t timeout = IndexOf(lines, "VariableDef#3.SetWriteTimeout(1000)");
    ASSERT_LT(timeout, lines.size());
    // The last match is used, so even the final addition of entry 3 has to come before the
    // timeout.
    EXPECT_LT(IndexOf(lines, "AddEnumValue(3,", true), timeout);
    EXPECT_LT(IndexOf(lines, "SetFlag(11, true)"), timeout);
    EXPECT_EQ(lines[timeout + 1], "VariableDef#3.SetHandling(0, false)");
}

TEST(VariableTrace, IndexVariableSetsItsClassesLastAndNoHandling) {
    const Lines lines = Trace("variable_array_index");
    const size_t classes = IndexOf(lines, "VariableDef#3.ClassSet()");
    ASSERT_LT(classes, lines.size());
    EXPECT_LT(IndexOf(lines, "TypeDef#4.IndexedArray()"), classes);
    // The 17 lines are one fetch of the class set, 13 clearings, a second fetch, one flag set and
    // the result. An exact size also rules out any call after the classes.
    EXPECT_EQ(lines.size(), classes + 17);  // 13 cleared, class 12 set, the result
    EXPECT_EQ(Count(lines, "SetHandling"), 0u);
}

// ---- --fail-at: every call of a procedure can fail ------------------------------------------------------

class VariableFailsAtEveryCall : public ::testing::TestWithParam<const char*> {};

TEST_P(VariableFailsAtEveryCall, GivesStatusOneAndTheHostsError) {
    const std::string name = GetParam();
    // The undisturbed run is the reference for every failing one, so both must get the same --set
    // values; otherwise line n would not describe the same call.
    const Lines full = Trace(name, {"--set", "v_temp_komp_medium=1", "--set", "v_pv_unit=67"});
    // The entry line is full[0], so host call n stands at full[n] and the count needs no offset.
    const size_t calls = full.size() - 2;  // without the entry line and the result
    // Keeps the loop from passing without having tested anything when a trace turns out nearly
    // empty.
    ASSERT_GT(calls, 10u);
    for (size_t n = 1; n <= calls; ++n) {
        // RunCli is called directly because Trace expects status 0.
        const auto result = RunCli({"trace", "ComputeVarAttrs", name, "--set", "v_temp_komp_medium=1", "--set",
                                    "v_pv_unit=67", "--fail-at", std::to_string(n)});
        EXPECT_EQ(result.status, 1) << name << " " << n;
        const Lines lines = SplitLines(result.out);
        // n + 2 lines are the entry, n - 1 calls that succeed, the failing call and the error. One
        // line more would mean that the procedure went on calling the host after the failure.
        ASSERT_EQ(lines.size(), n + 2) << name << " " << n;
        const std::string failure = "host call " + std::to_string(n) + " failed (fault injection)";
        // The failing call as the undisturbed run made it, without its result
        // (a failed creation has no serial).
        const std::string call = full[n].rfind("new ", 0) == 0 ? full[n].substr(0, full[n].find('#'))
                                                               : full[n].substr(0, full[n].find(" -> "));
        // For v_measured_parameter, call 2 is `new TypeDef#4` and is expected as `new TypeDef !!
        // host call 2 failed (fault injection)`. Call 4, `VariableDef#3.TypeDef() -> TypeDef#4`,
        // loses its arrow and result. A call without a result is kept whole.
        EXPECT_EQ(lines[n], call + " !! " + failure);
        // rfind with position 0 tests for a prefix. The code is E_FAIL, and the name that follows
        // `ZORHartComps.` is left open. The host's own message must still be found later in the
        // line.
        EXPECT_EQ(lines.back().rfind("=> error 0x80004005 ZORHartComps.", 0), 0u) << lines.back();
        EXPECT_NE(lines.back().find(": " + failure), std::string::npos) << lines.back();
        EXPECT_NE(result.err.find("ComputeVarAttrs failed"), std::string::npos);
    }
}

// Each name runs the program once per host call, so a long trace makes the test slow. A name added
// here must succeed with the two settings above and make more than ten calls.
INSTANTIATE_TEST_SUITE_P(Representatives, VariableFailsAtEveryCall,
                         ::testing::Values("v_bezugstemperatur", "v_measured_parameter", "v_pv_unit", "write_protect",
                                           "xmtr_specific_status_1", "device_flags"));

}  // namespace
