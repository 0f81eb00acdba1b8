// The remote calibration against a model of the analyser's calibration
// sequencer: the start in each operating state, the three calibrations end
// to end, the polls of a device that does not move, the accepted response
// code 8, the follow-up methods chosen at the end, the run-time resolution of
// the measured temperature; and every calibration method ends, whatever the
// user answers and the device replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "hartcomps/model/groups.h"
#include "hartcomps/model/items.h"
#include "method_support.h"

namespace {

using namespace testing_support;
using hartcomps::DeviceReply;

// Trace lines without the objects' serials: "MethodContext.Send(145, ByteBuffer) -> 0".
std::vector<std::string> WithoutSerials(const std::vector<std::string>& lines) {
    // Compiled once and shared by later calls. The pattern wants a digit after the number sign, so
    // "ByteBuffer#12" becomes "ByteBuffer" while a number sign before other text stays.
    static const std::regex serial("#[0-9]+");
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(std::regex_replace(line, serial, ""));
    return out;
}

// The lines that contain any of the fragments, serials removed.
std::vector<std::string> Only(const std::vector<std::string>& lines, std::initializer_list<std::string> fragments) {
    // Fragments are plain substrings, not patterns. Callers give them a leading dot and an opening
    // parenthesis, so ".Send(" does not pick up a longer method name. A line that holds two of the
    // fragments is kept once, and the order of the trace is preserved.
    std::vector<std::string> out;
    for (const auto& line : WithoutSerials(lines)) {
        if (std::any_of(fragments.begin(), fragments.end(),
                        [&](const std::string& f) { return line.find(f) != std::string::npos; })) {
            out.push_back(line);
        }
    }
    return out;
}

// The methods whose bodies ran, in order.
std::vector<std::string> MethodsRun(const std::vector<std::string>& lines) {
    // Each body asks for its method context under its own name, so this line marks that a body
    // really ran, not just that it was registered. The pattern expects "MethodDef" directly before
    // the comma, which holds only once the serials are gone.
    static const std::regex context("GetMethodContext\\(MethodDef, \"([^\"]+)\"\\)");
    std::vector<std::string> out;
    std::smatch m;
    for (const auto& line : WithoutSerials(lines)) {
        // The capture is copied into the result here, while the line it points into still exists.
        // A method that ran twice would appear twice.
        if (std::regex_search(line, m, context)) out.push_back(m[1]);
    }
    return out;
}

// The lines before the first one containing `fragment` (the body's own steps before its epilogue).
std::vector<std::string> Before(const std::vector<std::string>& lines, const std::string& fragment) {
    // If no line holds the fragment, the search stops at the end and the whole trace is returned.
    // Callers that rely on the cut therefore need a run that reaches the epilogue.
    const auto end = std::find_if(lines.begin(), lines.end(),
                                  [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
    return std::vector<std::string>(lines.begin(), end);
}
// The host call that asks for the registered abort methods once the body is over. Cutting here
// keeps the steps of the follow-up methods out of checks on the body itself.
constexpr const char* kEpilogue = ".AbortMethods()";

// Counts lines, not occurrences: a fragment that stands twice in one line counts once. It works on
// the raw trace as long as the fragment holds no object name that carries a serial.
size_t CountOf(const std::vector<std::string>& lines, const std::string& fragment) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(fragment) != std::string::npos;
    }));
}

// ---- What the host holds in the arrays and collections, set by the test.

struct Entry {
    // SetElements parses this as a number, SetMembers takes it as it stands.
    std::string key;  // element index or member name
    std::string item;
    // The tests use 0 for a variable and 9 for a collection; the method compares this number to
    // decide whether a reference may be followed further.
    int32_t kind;
};

// Builds a bare reference from name and kind, with no look-up of the item. That lets a test
// declare an entry of an unsuitable kind and watch how the method turns it down.
host::ItemIdPtr IdOf(hartcomps::HostModel& host, const Entry& entry) {
    auto id = std::make_shared<hartcomps::ItemIdImpl>(host.session);
    id->name = id->Keep(entry.item);
    id->kind = entry.kind;
    return id;
}

// The definition as the host computed it, then given exactly these elements.
void SetElements(hartcomps::HostModel& host, const std::string& array, const std::vector<Entry>& elements) {
    auto item = host.Find(array, host::KIND_ARRAY);
    // The computation comes first and the list is put in afterwards, so the test's elements stand
    // in place of the computed ones.
    host.EnsureComputed(item);
    auto list = std::make_shared<hartcomps::ArrayElementListImpl>(host.session);
    for (const Entry& entry : elements) {
        auto element = std::make_shared<hartcomps::ArrayElementImpl>(host.session);
        // The key must be a decimal number that fits 16 bits: std::stoi throws on text without
        // one, and the cast narrows the result.
        element->index = static_cast<int16_t>(std::stoi(entry.key));
        element->item = IdOf(host, entry);
        list->entries.push_back({element, false});
    }
    // Replaces the whole list instead of merging into it, so an empty vector leaves an array
    // without elements. The name must belong to an array, since the result of the cast is used
    // straight away.
    std::dynamic_pointer_cast<hartcomps::ArrayDefImpl>(item->DefinitionObject())->elements = list;
}

// The counterpart of SetElements for collections: members are found by name instead of by index,
// and here too the given list replaces the computed one completely.
void SetMembers(hartcomps::HostModel& host, const std::string& collection, const std::vector<Entry>& members) {
    auto item = host.Find(collection, host::KIND_COLLECTION);
    host.EnsureComputed(item);
    auto list = std::make_shared<hartcomps::CollectionMemberListImpl>(host.session);
    for (const Entry& entry : members) {
        auto member = std::make_shared<hartcomps::CollectionMemberImpl>(host.session);
        member->name = member->Keep(entry.key);
        member->item = IdOf(host, entry);
        list->entries.push_back(member);
    }
    std::dynamic_pointer_cast<hartcomps::CollectionDefImpl>(item->DefinitionObject())->members = list;
}

// dynamic_variables[2] is the collection temperature with its value and unit.
void DeclareMeasuredTemperature(hartcomps::HostModel& host) {
    // Element 1 is there as a neighbour, so that a method picking the wrong index would end at
    // another collection instead of at the temperature.
    SetElements(host, "dynamic_variables", {{"1", "hauptmesswert", 9}, {"2", "temperature", 9}});
    SetMembers(host, "temperature",
               {{"DIGITAL_UNITS", "v_temp_mess_unit", 0}, {"DIGITAL_VALUE", "v_temperature_parameter", 0}});
}

// ---- The analyser's calibration sequencer, as the method sees it through
// commands 144 (read parameter), 145 (write parameter) and 48 (transmitter
// status): writing parameter 16 moves the operating state (parameter 2).

struct Move {
    // Together with the command this is the key of a row; no pair occurs twice in the table, so
    // the order of the rows has no influence.
    int32_t from;
    int32_t command;
    int32_t to;
};
// Each row reads as state, command written to parameter 16, next state. The airset runs 0, 1, 5,
// 6, 0 with the commands 1, 0, 1, 0; the cell constant runs 0, 1, 2, 3, 4, 6, 0 with five times 1
// and then 0. In state 1 command 0 begins the airset, which is why leaving from there takes
// command 3.
constexpr Move kSequencer[] = {
    {0, 1, 1},                         // start: wait for the choice
    {1, 0, 5}, {5, 1, 6}, {6, 0, 0},   // airset: cell in air, taken, back to measuring
    {1, 1, 2}, {1, 2, 2},              // cell constant or installation factor: temperature
    {2, 1, 3}, {3, 1, 4}, {4, 1, 6},   // coefficient, solution, taken
    {1, 3, 0},                         // leave while waiting for the choice
};

// Answers the commands of a run from its own state and writes what it reads into the variables of
// the host, where the method looks for it. Tests set the public fields before the run and check
// the state and the recorded writes after it.
class Analyser {
public:
    explicit Analyser(MethodRun& run, int32_t state = 0) : operating_state(state), run_(run) {
        // The responder keeps a pointer to this object, so the object has to stay where it is and
        // live until the last run is over. The tests declare it after the MethodRun and use both
        // in the same scope.
        run.device.respond = [this](int32_t command) { return Exchange(command); };
    }

    // Not limited to the states of the table: the tests also start with 7, 255 and -1, and a state
    // without a row changes only through command 0.
    int32_t operating_state;
    // When false, writes of parameter 16 are still recorded and answered as usual, but the state
    // stays, which imitates a device that accepts a command and does nothing.
    bool moves = true;
    uint8_t xmtr_status_0 = 0;
    // Changes the reply alone. A write of parameter 16 that is answered with an error code still
    // moves the state, because Exchange takes the step before it looks here.
    std::map<int32_t, DeviceReply> write_replies;  // by parameter index
    std::vector<std::string> writes;               // "16 = 1 in state 0", "35 = 25"

private:
    // Runs once for each command that reaches the responder. The order inside matters: the write
    // is recorded with the state it met, then the state moves, then the reply is chosen.
    DeviceReply Exchange(int32_t command) {
        // Commands 144 and 145 carry no index here; the method assigns it to this host variable
        // before it sends, and the model reads it from there. A method that forgot the assignment
        // would address the parameter of its previous exchange.
        const int32_t index = static_cast<int32_t>(run_.Value("variable_array_index").ToNumber());
        // Parameter 2 is the one read that delivers a value. Reads of other parameters fall
        // through to the default reply and leave the variables of the host as they were.
        if (command == 144 && index == 2) run_.Set("v_state_operation_mode", host::Variant::Integer(operating_state));
        if (command == 48) run_.Set("xmtr_specific_status_0", host::Variant::Byte(xmtr_status_0));
        if (command != 145) return {};
        // The command variable has a meaning for parameter 16 alone; for the other indexes the
        // written value is looked up by Written.
        const int32_t value = index == 16 ? static_cast<int32_t>(run_.Value("v_remote_calibration").ToNumber()) : 0;
        writes.push_back(index == 16 ? "16 = " + std::to_string(value) + " in state " + std::to_string(operating_state)
                                     : std::to_string(index) + " = " + Written(index));
        // An unlisted command leaves the state alone or, if it is 0, returns it to 0; so even a
        // wrong sequence of writes gives a defined state and shows up in the recorded list.
        if (index == 16 && moves) operating_state = Next(value);
        const auto reply = write_replies.find(index);
        return reply == write_replies.end() ? DeviceReply{} : reply->second;
    }

    // The table is asked before the fallback, and that order matters for command 0: in state 1 it
    // leads to 5 and not to 0.
    int32_t Next(int32_t command) const {
        for (const Move& move : kSequencer) {
            if (move.from == operating_state && move.command == command) return move.to;
        }
        // In state 3, command 0 has no row and gives 0, so the calibration is left. In state 4,
        // command 2 has no row either and the state stays 4.
        return command == 0 ? 0 : operating_state;  // 0 leaves a calibration
    }

    // Gives the value the host holds at the moment of the write, so a method that assigned the
    // variable too late would show the old number. An index without an entry is recorded with a
    // question mark, not dropped.
    std::string Written(int32_t index) const {
        static const std::map<int32_t, std::string> variables = {
            {32, "v_leitfaehloesung"}, {33, "v_cal_alpha_komp_lin"}, {35, "v_cal_temperature"}};
        const auto found = variables.find(index);
        if (found == variables.end()) return "?";
        char text[32];
        // The six significant digits of %g hide the rounding of single precision: 2.1 and 12.88
        // come back as typed, and 25 is printed without decimals, so the expected strings stay
        // short.
        std::snprintf(text, sizeof text, "%g", run_.Value(found->second).ToNumber());
        return text;
    }

    // A reference, so the run must outlive the analyser.
    MethodRun& run_;
};

// ---- The start ---------------------------------------------------------------

TEST(RemoteCalibration, PreparationThenParameterSettingShowsOnlyNotPossible) {
    MethodRun run("ok");
    // State 7 is the highest one the method tells apart; its start has no calibration step to go
    // to and ends in a message.
    Analyser analyser(run, 7);
    const auto lines = WithoutSerials(run.Run("m_remote_calibration"));
    // The complete trace, so an extra, missing or moved host call fails the test. Two orders in it
    // carry weight: the write protection is read before the abort method is registered, and the
    // registered methods are removed before the message, which is why the closing count of abort
    // methods is 0.
    const std::vector<std::string> expected = {
        "new ByteBuffer",
        "ByteBuffer.SetSize(3)",
        "new ByteBuffer",
        "ByteBuffer.SetSize(8)",
        "new ByteBuffer",
        "ByteBuffer.SetSize(4)",
        "ComponentModel.GetMethodContext(MethodDef, \"m_remote_calibration\") -> MethodContext",
        "MethodContext.SetCommErrorAction(0)",
        "MethodContext.SetDeviceStatusAction(255, 0)",
        "MethodContext.SetXmtrCommErrorAction(0)",
        "MethodContext.SetXmtrDeviceStatusAction(255, 0)",
        "MethodContext.SetNoDeviceAction(1)",
        "MethodContext.SetResponseCodeAction(255, 2)",
        "MethodContext.SetXmtrResponseCodeAction(255, 2)",
        "MethodContext.SetResponseCodeAction(127, 2)",
        "MethodContext.SetXmtrResponseCodeAction(127, 2)",
        "MethodContext.SetRetryCount(5)",
        "MethodContext.Send(15, ByteBuffer) -> 0",
        "MethodContext.IsAborted() -> false",
        "ByteBuffer.GetByte(0) -> 0",
        "ByteBuffer.GetByte(1) -> 0",
        "MethodContext.GetIntValue(\"write_protect\") -> 0",
        "MethodContext.AddAbortMethod(\"m_kal_menu_abbr\") -> true",
        "ByteBuffer.SetByte(0, 1)",
        "ByteBuffer.SetByte(1, 3)",
        "ByteBuffer.SetByte(2, 10)",
        "ByteBuffer.SetByte(3, 11)",
        "ByteBuffer.SetByte(4, 12)",
        "ByteBuffer.SetByte(5, 6)",
        "ByteBuffer.SetByte(6, 13)",
        "ByteBuffer.SetByte(7, 2)",
        "MethodContext.AssignLong(\"variable_array_index\", 2) -> true",
        "MethodContext.Send(144, ByteBuffer) -> 0",
        "MethodContext.IsAborted() -> false",
        "ByteBuffer.GetByte(1) -> 0",
        "MethodContext.GetIntValue(\"v_state_operation_mode\") -> 7",
        "ByteBuffer.GetByte(7) -> 2",
        "MethodContext.RemoveAllAbortMethods()",
        "MethodContext.SetLocals(Collection)",
        "MethodContext.Acknowledge(\"Calibration not possible|de|Kalibrierung nicht moeglich\", I2:0) -> 0",
        "MethodContext.IsAborted() -> false",
        "MethodContext.ProcessAbort()",
        "MethodContext.IsAborted() -> true",
        "MethodContext.AbortMethods() -> ItemIdList",
        "ItemIdList.Count() -> 0",
    };
    EXPECT_EQ(lines, expected);
    // The refusal happens on the strength of reads alone; the device must not have been moved.
    EXPECT_TRUE(analyser.writes.empty());
}

// Operating states above 7 count as parameter setting; only the low byte counts.
TEST(RemoteCalibration, OperatingStatesAboveSevenCountAsParameterSetting) {
    // 8 and 255 are above 7 in plain sight. 0x0107 is 263 with the low byte 7, and -1 has the low
    // byte 255, so all four end at the same message.
    for (const int32_t state : {8, 255, 0x0107, -1}) {
        MethodRun run("ok");
        Analyser analyser(run, state);
        const auto lines = run.Run("m_remote_calibration");
        EXPECT_EQ(Only(lines, {".Acknowledge(", ".SelectFromList(", ".EditDeviceValue("}),
                  (std::vector<std::string>{"MethodContext.Acknowledge(\"Calibration not possible|de|Kalibrierung "
                                            "nicht moeglich\", I2:0) -> 0"}))
            << state;
        // No follow-up may run here, since the method clears its registered abort methods before
        // it shows the message.
        EXPECT_EQ(MethodsRun(lines), (std::vector<std::string>{"m_remote_calibration"})) << state;
        EXPECT_TRUE(analyser.writes.empty()) << state;
    }
}

TEST(RemoteCalibration, MeasuringDeviceIsStartedWithCommandOneAndPolled) {
    MethodRun run("cancel");
    // State 0 is the one state from which the method itself has to start the sequencer; the other
    // start states join in at a later step.
    Analyser analyser(run, 0);
    const auto lines = run.Run("m_remote_calibration");
    const std::vector<std::string> expected = {
        "MethodContext.Send(15, ByteBuffer) -> 0",
        "MethodContext.AddAbortMethod(\"m_kal_menu_abbr\") -> true",
        "MethodContext.AssignLong(\"variable_array_index\", 2) -> true",
        "MethodContext.Send(144, ByteBuffer) -> 0",
        "MethodContext.AssignLong(\"v_remote_calibration\", 1) -> true",
        "MethodContext.AssignLong(\"variable_array_index\", 16) -> true",
        "MethodContext.Send(145, ByteBuffer) -> 0",
        "MethodContext.AssignLong(\"variable_array_index\", 2) -> true",
        "MethodContext.Send(144, ByteBuffer) -> 0",
        "MethodContext.SelectFromList(\"Calibration|de|Kalibration\", I4[]:{0,0,0}, \"Airset;Cal cell const;Cal "
        "inst fact|de|Airset;Kal Zellkonst.;Kal Einbaufakt\") -> -1",
    };
    // The filter drops buffer handling and abort checks, so the comparison is about the order of
    // registration, assignment and exchange: the index is assigned before each send, and the abort
    // method is registered before the first write.
    const auto steps = Only(lines, {".AddAbortMethod(", ".AssignLong(", ".Send(", ".SelectFromList("});
    // Keeps the range below inside the vector: with fewer steps than expected, adding the size to
    // begin() would run past the end.
    ASSERT_GE(steps.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + expected.size()), expected);
    // The cancelled choice runs m_kal_menu_abbr, which leaves the waiting device.
    EXPECT_EQ(analyser.writes,
              (std::vector<std::string>{"16 = 1 in state 0", "16 = 3 in state 1", "16 = 0 in state 0"}));
    // The abort method writes 3 while the device waits in state 1. Command 0 there would start the
    // airset and leave the device in state 5 instead of 0.
    EXPECT_EQ(MethodsRun(lines), (std::vector<std::string>{"m_remote_calibration", "m_kal_menu_abbr"}));
}

TEST(RemoteCalibration, OperatingStateThreeStartsAtTheTemperatureCoefficient) {
    MethodRun run("cancel");
    // In state 3 a calibration is already under way, so the method joins at that step and neither
    // writes command 1 nor asks which calibration is meant.
    Analyser analyser(run, 3);
    const auto lines = run.Run("m_remote_calibration");
    const auto prompts = Only(lines, {".Acknowledge(", ".SelectFromList(", ".EditDeviceValue("});
    // An assertion, not an expectation, because the next line indexes the first prompt.
    ASSERT_FALSE(prompts.empty());
    // The 1 in the array is the id just obtained for the coefficient. Ids are numbered by first
    // request within the run, so the same prompt carries id 2 in a whole calibration, where the
    // temperature was asked for before. The result 1 means that the entry was cancelled.
    EXPECT_EQ(prompts[0], "MethodContext.EditDeviceValue(\"%[L]{0}\", I4[]:{1,0,0}, \"v_cal_alpha_komp_lin\") -> 1");
    EXPECT_EQ(Only(lines, {".GetVariableId("}),
              (std::vector<std::string>{"MethodContext.GetVariableId(\"v_cal_alpha_komp_lin\") -> 1"}));
    // The cancelled entry runs m_kal_menu_abbr, registered at the start.
    EXPECT_EQ(MethodsRun(lines), (std::vector<std::string>{"m_remote_calibration", "m_kal_menu_abbr"}));
    // The first write meets state 3 and uses 0, since 3 as a command belongs to the waiting state.
    // A leading "16 = 1" would mean that the method had restarted the device.
    EXPECT_EQ(analyser.writes, (std::vector<std::string>{"16 = 0 in state 3", "16 = 0 in state 0"}));
}

TEST(RemoteCalibration, WriteProtectionRunsOnlyTheWriteProtectMethod) {
    MethodRun run("ok");
    run.Set("write_protect", host::Variant::Byte(1));
    // State 1 would lead straight to the choice, so the missing prompt is due to the write
    // protection and not to the state.
    Analyser analyser(run, 1);
    const auto lines = run.Run("m_remote_calibration");
    const auto own = Before(WithoutSerials(lines), kEpilogue);
    // The check below steps back four lines from the end, which needs at least four.
    ASSERT_GE(own.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(own.end() - 4, own.end()),
              (std::vector<std::string>{
                  "MethodContext.GetIntValue(\"write_protect\") -> 1",
                  "MethodContext.AddAbortMethod(\"m_write_protect\") -> true",
                  "MethodContext.ProcessAbort()",
                  "MethodContext.IsAborted() -> true",
              }));
    // Command 144 is missing from the sends: the operating state is not even read once the device
    // is found to be protected.
    EXPECT_EQ(Only(own, {".Send("}), (std::vector<std::string>{"MethodContext.Send(15, ByteBuffer) -> 0"}));
    // The menu abort method is absent because the method reads the write protection before it
    // registers anything else.
    EXPECT_EQ(MethodsRun(lines), (std::vector<std::string>{"m_remote_calibration", "m_write_protect"}));
    EXPECT_EQ(WithoutSerials(lines).back(), "Kernel.GetMethod(ItemId) -> MethodDef");
    EXPECT_TRUE(analyser.writes.empty());
}

// ---- Whole calibrations --------------------------------------------------------

struct CalibrationCase {
    // Becomes the name of the generated test, so it has to be unique and made of letters, digits
    // or underscores.
    std::string name;
    // Consumed one by one in the order of the prompts, across the calibration and its follow-up
    // methods.
    std::string answers;
    std::vector<std::string> writes;
    std::vector<std::string> prompts;  // Acknowledge, SelectFromList, EditDeviceValue, Delay
};

// Ends before the result so that a case can append the chosen index: 0 for the airset, 1 for the
// cell constant, 2 for the installation factor.
const std::string kChoice =
    "SelectFromList(\"Calibration|de|Kalibration\", I4[]:{0,0,0}, \"Airset;Cal cell const;Cal inst "
    "fact|de|Airset;Kal Zellkonst.;Kal Einbaufakt\") -> ";
// Index 0 reads the value again and brings the same list back, index 1 accepts it and goes on. The
// array repeats the ids 3 and 4 of the solution prompt.
const std::string kRunning =
    "SelectFromList(\"Calibration running MV %{0}%{1}|de|Kalibrierung aktiv MV %{0}%{1}\", I4[]:{3,4,0}, \"Read "
    "value;Accept value|de|Wert aktualisieren;Wert uebernehmen\") -> ";
// Comes from the follow-up that shows the results; index 0 ends that display at once, so the list
// appears a single time.
const std::string kResultsSeen =
    "SelectFromList(\"Calibr. parameters|de|Kalibr. Parameter\", I2:0, \"End of calibration;Cell constant;Airset "
    "value;Installat. factor|de|Ende Kalibrierung;Zellkonstante;Airsetwert;Einbaufaktor\") -> 0";
const std::string kSuccess =
    "Acknowledge(\"Successful end of calibration|de|Kalibrierung erfolgreich beendet\", I2:0) -> 0";
// The wait of m_kal_abbrechen_2, answered with ok and therefore 0; a cancelled wait returns 1.
const std::string kLeaveWait = "Delay(1, \"\", I2:0) -> 0";

// Cell constant and installation factor ask for the same values in the same order, so their
// prompts differ in the first answer alone.
std::vector<std::string> ValueCalibrationPrompts(const std::string& choice) {
    // Nine prompts for the nine answers of a case. With "1,25,2.1,12.88,0,1,ok,0,ok" the choice
    // takes 1, the three entries take 25, 2.1 and 12.88, the running list takes 0 and then 1, the
    // success message ok, the result list 0 and the wait ok.
    return {kChoice + choice,
            "EditDeviceValue(\"Cal.-temperature|de|Kal.-Temperatur\", I4[]:{1,0,0}, \"v_cal_temperature\") -> 0",
            "EditDeviceValue(\"%[L]{0}\", I4[]:{2,0,0}, \"v_cal_alpha_komp_lin\") -> 0",
            "EditDeviceValue(\"%[L]{0}\", I4[]:{3,4,0}, \"v_leitfaehloesung\") -> 0",
            kRunning + "0",
            kRunning + "1",
            kSuccess,
            kResultsSeen,
            kLeaveWait};
}

class WholeCalibration : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(WholeCalibration, RunsEndToEndAndHandsOverToTheFollowUps) {
    const CalibrationCase& c = GetParam();
    MethodRun run(c.answers);
    // With 1 instead of 2 the calibration temperature is typed in directly. With 2 the list for
    // reading, accepting or entering it would come first and use up an answer, which would shift
    // all later ones.
    run.Set("v_temp_komp_art", host::Variant::Byte(1));
    Analyser analyser(run, 0);
    const auto lines = run.Run("m_remote_calibration");
    EXPECT_EQ(analyser.writes, c.writes);
    std::vector<std::string> prompts;
    for (const auto& line : Only(lines, {".Acknowledge(", ".SelectFromList(", ".EditDeviceValue(", ".Delay("})) {
        // Cuts the object name off, which all the filtered calls share, so the constants above can
        // start with the name of the call.
        prompts.push_back(line.substr(std::string("MethodContext.").size()));
    }
    EXPECT_EQ(prompts, c.prompts);
    EXPECT_EQ(MethodsRun(lines),
              (std::vector<std::string>{"m_remote_calibration", "m_kal_update_kal_parameter",
                                        "m_kal_ohne_fehler_beendet", "m_kal_parameter_anzeigen",
                                        "m_kal_abbrechen_2"}));
    // The recorded writes alone would not show where the last one led; this confirms that the
    // device is back to measuring.
    EXPECT_EQ(analyser.operating_state, 0);
    // Nothing left over means that no expected prompt was skipped. The opposite case, a prompt too
    // many, shows as a cancelled line in the prompts.
    EXPECT_EQ(run.user.Remaining(), 0u);
}

// Each value is written before the command 1 that takes the device past its step: "35 = 25" comes
// before "16 = 1 in state 2". The last entry of each list, 0 in state 0, is a second leave that
// finds the device already measuring and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    RemoteCalibration, WholeCalibration,
    ::testing::Values(
        CalibrationCase{"Airset",
                        "0,ok,ok,0,ok",
                        {"16 = 1 in state 0", "16 = 0 in state 1", "16 = 1 in state 5", "16 = 0 in state 6",
                         "16 = 0 in state 0"},
                        {kChoice + "0", "Acknowledge(\"Cell in air|de|Zelle in Luft\", I2:0) -> 0", kSuccess,
                         kResultsSeen, kLeaveWait}},
        CalibrationCase{"CellConstant",
                        "1,25,2.1,12.88,0,1,ok,0,ok",
                        {"16 = 1 in state 0", "16 = 1 in state 1", "35 = 25", "16 = 1 in state 2", "33 = 2.1",
                         "16 = 1 in state 3", "32 = 12.88", "16 = 1 in state 4", "16 = 0 in state 6",
                         "16 = 0 in state 0"},
                        ValueCalibrationPrompts("1")},
        CalibrationCase{"InstallationFactor",
                        "2,25,2.1,12.88,0,1,ok,0,ok",
                        {"16 = 1 in state 0", "16 = 2 in state 1", "35 = 25", "16 = 1 in state 2", "33 = 2.1",
                         "16 = 1 in state 3", "32 = 12.88", "16 = 1 in state 4", "16 = 0 in state 6",
                         "16 = 0 in state 0"},
                        ValueCalibrationPrompts("2")}),
    [](const auto& info) { return info.param.name; });

TEST(RemoteCalibration, SolutionPromptsShowTheSolutionInMilliSiemensPerCentimetre) {
    MethodRun run("cancel");
    // Starting in state 4 puts the solution first, so its two variables get the ids 1 and 2 here
    // instead of 3 and 4.
    Analyser analyser(run, 4);
    const auto lines = run.Run("m_remote_calibration");
    EXPECT_EQ(Only(lines, {".AssignInt(", ".GetVariableId("}),
              (std::vector<std::string>{"MethodContext.GetVariableId(\"v_leitfaehloesung\") -> 1",
                                        "MethodContext.AssignInt(\"v_pv_unit_mS_cm\", 66) -> true",
                                        "MethodContext.GetVariableId(\"v_pv_unit_mS_cm\") -> 2"}));
    // The unit is set before its id is requested for the prompt, and it remains in the host after
    // the cancelled entry.
    EXPECT_EQ(run.Value("v_pv_unit_mS_cm").ToNumber(), 66);
}

// ---- The device does not do what was asked -------------------------------------

TEST(RemoteCalibration, DeviceThatNeverMovesIsPolledFiveTimesThenAborted) {
    // Five answers go to the waits between the polls and one is spare, so the abort comes from the
    // poll counter and not from a cancelled wait.
    MethodRun run("ok,ok,ok,ok,ok,ok");
    Analyser analyser(run, 0);
    analyser.moves = false;
    const auto lines = run.Run("m_remote_calibration");
    std::vector<std::string> expected = {"MethodContext.Send(145, ByteBuffer) -> 0"};
    // The wait follows the fifth poll as well, before the abort: five reads and five waits, not
    // four waits between five reads.
    for (int poll = 0; poll < 5; ++poll) {
        expected.push_back("MethodContext.Send(144, ByteBuffer) -> 0");
        expected.push_back("MethodContext.Delay(1, \"Please wait...|de|Bitte warten...\", I2:0) -> 0");
    }
    expected.push_back("MethodContext.ProcessAbort()");
    const auto steps = Only(lines, {".Send(", ".Delay(", ".ProcessAbort(", ".Acknowledge("});
    // The first two sends are command 15 and the initial read of the operating state. They are
    // skipped below, which accounts for the 2 added here.
    ASSERT_GE(steps.size(), expected.size() + 2);
    EXPECT_EQ(std::vector<std::string>(steps.begin() + 2, steps.begin() + 2 + expected.size()), expected);
    EXPECT_EQ(MethodsRun(lines), (std::vector<std::string>{"m_remote_calibration", "m_kal_menu_abbr"}));
}

struct FirstPollCase {
    std::string name;
    // Holds the command it answers, the reply, and the variables the reply sets in the host.
    hartcomps::ScriptedDevice::Step poll;  // the reply to the first poll after the start
    std::vector<std::string> steps;        // Delay, SelectFromList, DisplayCommStatus, ProcessAbort
};

// Looks at the first poll alone: unlike an unchanged state, an unexpected state or a failed
// exchange must not lead to another poll.
class CalibrationFirstPoll : public ::testing::TestWithParam<FirstPollCase> {};

TEST_P(CalibrationFirstPoll, AbortsAndRunsWhatIsRegistered) {
    MethodRun run("ok,ok");
    Analyser analyser(run, 0);
    // These four steps answer the start of the method in its fixed order: command 15, the read of
    // the state, the write that starts the device, and the first poll. The last one is the case
    // under test; what follows is left to the analyser.
    run.device.Queue({15, {}, {}});
    run.device.Queue({144, {}, {{"v_state_operation_mode", host::Variant::Integer(0)}}});
    run.device.Queue({145, {}, {}});
    run.device.Queue(GetParam().poll);
    const auto lines = run.Run("m_remote_calibration");
    // The list contains the waits on purpose: none in the expected steps proves that the method
    // gave up at once instead of polling on.
    EXPECT_EQ(Only(lines, {".Delay(", ".SelectFromList(", ".DisplayCommStatus(", ".ProcessAbort("}),
              GetParam().steps);
    EXPECT_EQ(MethodsRun(lines), (std::vector<std::string>{"m_remote_calibration", "m_kal_menu_abbr"}));
}

// The communication status 0x12 is 18, that is 2 plus 16, and the method reports each set bit by a
// call of its own. An unexpected state is aborted without a message.
INSTANTIATE_TEST_SUITE_P(
    RemoteCalibration, CalibrationFirstPoll,
    ::testing::Values(
        // started, the device jumps to the solution step
        FirstPollCase{"UnexpectedState",
                      {144, {}, {{"v_state_operation_mode", host::Variant::Integer(4)}}},
                      {"MethodContext.ProcessAbort()"}},
        FirstPollCase{"CommunicationError",
                      {144, DeviceReply{true, 0, 0x12, 0}, {}},
                      {"MethodContext.DisplayCommStatus(2) -> 0", "MethodContext.DisplayCommStatus(16) -> 0",
                       "MethodContext.ProcessAbort()"}}),
    [](const auto& info) { return info.param.name; });

TEST(RemoteCalibration, ResponseCodesOfCommandFifteenAndOfTheSequencerWriteAreShownWithoutAbort) {
    MethodRun run("cancel");
    Analyser analyser(run, 0);
    // Queued for the first command alone; the rest of the run is answered by the analyser.
    run.device.Queue({15, DeviceReply{true, 32, 0, 0}, {}});
    // The device still moves to state 1 in spite of the code, so the choice can come up after the
    // message.
    analyser.write_replies[16] = DeviceReply{true, 3, 0, 0};
    // The cut matters here: the abort method writes parameter 16 too, and code 3 would be returned
    // for that write as well.
    const auto own = Before(WithoutSerials(run.Run("m_remote_calibration")), kEpilogue);
    // Two messages and the choice make three lines, so a ProcessAbort besides them would raise the
    // count.
    EXPECT_EQ(Only(own, {".DisplayResponseStatus(", ".ProcessAbort(", ".SelectFromList("}).size(), 3u);
    EXPECT_EQ(Only(own, {".DisplayResponseStatus("}),
              (std::vector<std::string>{"MethodContext.DisplayResponseStatus(15, 32) -> 0",
                                        "MethodContext.DisplayResponseStatus(145, 3) -> 0"}));
}

// ---- Response code 8 of the calibration-temperature write ----------------------

struct NearestValueCase {
    std::string name;
    // 2 brings up the list for reading, accepting or entering the measured temperature, 1 goes
    // straight to the entry.
    int32_t compensation;  // v_temp_komp_art
    int32_t start_state;
    // When the answers run out the next prompt is cancelled, which ends a case that was not
    // aborted at the coefficient.
    std::string answers;
    uint8_t code;
    // Whether the code is reported at all; aborted tells whether the method then gives up. Code 8
    // is at most shown, whereas code 9 does both.
    bool shown;
    bool aborted;
};

class CalibrationNearestValue : public ::testing::TestWithParam<NearestValueCase> {};

TEST_P(CalibrationNearestValue, IsShownUnlessTheMeasuredValueWasAccepted) {
    const NearestValueCase& c = GetParam();
    MethodRun run(c.answers);
    // The list with the measured value needs its references resolved; this gives them a value and
    // a unit to find.
    DeclareMeasuredTemperature(*run.host);
    run.Set("v_temp_komp_art", host::Variant::Byte(static_cast<uint8_t>(c.compensation)));
    run.Set("v_temperature_parameter", host::Variant::Single(24.5f));
    Analyser analyser(run, c.start_state);
    // Tied to the temperature parameter, so writes to the sequencer still succeed and one message
    // at most can come from this code.
    analyser.write_replies[35] = DeviceReply{true, c.code, 0, 0};
    const auto lines = run.Run("m_remote_calibration");
    const auto shown = Only(lines, {".DisplayResponseStatus("});
    EXPECT_EQ(shown.size(), c.shown ? 1u : 0u);
    if (c.shown) {
        EXPECT_EQ(shown[0], "MethodContext.DisplayResponseStatus(145, " + std::to_string(c.code) + ") -> 0");
    }
    // Asking for the id gives one such line and the prompt a second. The id line alone is not
    // proof that the user was asked, hence more than one.
    const bool coefficient_asked = CountOf(lines, "\"v_cal_alpha_komp_lin\") -> ") > 1;  // id, then the prompt
    EXPECT_EQ(coefficient_asked, !c.aborted);
    // A case that goes on ends with a cancelled prompt, which needs no ProcessAbort from the
    // method; a count of 0 therefore belongs to it.
    EXPECT_EQ(CountOf(lines, ".ProcessAbort()"), c.aborted ? 1u : 0u);
}

// In the first four cases the list answers 0, 1 and 2 stand for reading again, accepting and
// entering; "0,0,2,25" shows that earlier readings do not count as acceptance. The last two cases
// both enter 25 and differ in the choice of calibration, 1 or 2, and with it in whether code 8 is
// shown.
INSTANTIATE_TEST_SUITE_P(
    RemoteCalibration, CalibrationNearestValue,
    ::testing::Values(NearestValueCase{"AcceptedMeasuredValue", 2, 2, "1", 8, false, false},
                      NearestValueCase{"EnteredValue", 2, 2, "2,25", 8, true, false},
                      NearestValueCase{"EnteredAfterReading", 2, 2, "0,0,2,25", 8, true, false},
                      NearestValueCase{"OtherCodeAfterAccepting", 2, 2, "1", 9, true, true},
                      // without the table compensation the choice of the calibration is what is tested
                      NearestValueCase{"CellConstantChosen", 1, 1, "1,25", 8, false, false},
                      NearestValueCase{"InstallationFactorChosen", 1, 1, "2,25", 8, true, false}),
    [](const auto& info) { return info.param.name; });

TEST(RemoteCalibration, AcceptedMeasuredTemperatureIsReadAgainAndWritten) {
    MethodRun run("1");
    DeclareMeasuredTemperature(*run.host);
    run.Set("v_temp_komp_art", host::Variant::Byte(2));
    // 24.5 can be held exactly in single precision, so the trace and the written value show the
    // same digits.
    run.Set("v_temperature_parameter", host::Variant::Single(24.5f));
    Analyser analyser(run, 2);
    const auto lines = run.Run("m_remote_calibration");
    // Command 3 goes out twice: once to fill the list and once more after the acceptance. The
    // value is fetched after the second one, so what is written is the latest measurement and not
    // the one displayed.
    EXPECT_EQ(Only(lines, {".Send(3,", ".SelectFromList(", ".GetFloatValue(", ".AssignFloat("}),
              (std::vector<std::string>{
                  "MethodContext.Send(3, ByteBuffer) -> 0",
                  "MethodContext.SelectFromList(\"Temp. calibration MV   %{0} %{1}|de|Temp.-Kalibrierung MV   %{0} "
                  "%{1}\", I4[]:{1,2,0}, \"Read value;Accept value;Enter value|de|Wert aktualisieren;Wert "
                  "uebernehmen;Wert aendern\") -> 1",
                  "MethodContext.Send(3, ByteBuffer) -> 0",
                  "MethodContext.GetFloatValue(\"v_temperature_parameter\") -> 24.5",
                  "MethodContext.AssignFloat(\"v_cal_temperature\", 24.5) -> true",
              }));
    ASSERT_FALSE(analyser.writes.empty());
    // The first write of all, since a start in state 2 needs no command to the sequencer
    // beforehand.
    EXPECT_EQ(analyser.writes[0], "35 = 24.5");
}

// ---- The measured temperature, resolved at run time ----------------------------

TEST(RemoteCalibration, MeasuredTemperatureIsResolvedThroughTheSecondaryVariable) {
    MethodRun run("cancel");
    DeclareMeasuredTemperature(*run.host);
    run.Set("v_temp_komp_art", host::Variant::Byte(2));
    Analyser analyser(run, 2);
    const auto lines = WithoutSerials(run.Run("m_remote_calibration"));
    // The first mention of the array is where the walk to the measured value begins; earlier
    // set-up calls are not part of the comparison.
    const auto start = std::find(lines.begin(), lines.end(), "ItemId.Define(\"dynamic_variables\", 8)");
    ASSERT_NE(start, lines.end());
    // The path goes from the array to element 2, whose kind 9 allows it to be opened as a
    // collection, then to the member, whose kind 0 allows it to be used as a variable. The closing
    // two lines show that the unit starts again from the array instead of reusing the collection
    // found for the value.
    const std::vector<std::string> value = {
        "ItemId.Define(\"dynamic_variables\", 8)",
        "Kernel.GetArray(ItemId) -> ArrayDef",
        "Kernel.ElementAt(ArrayDef, I2:2) -> Item",
        "Item.ItemId() -> ItemId",
        "ItemId.Kind() -> 9",
        "Item.AsCollection() -> CollectionDef",
        "Kernel.MemberNamed(CollectionDef, \"DIGITAL_VALUE\") -> Item",
        "Item.ItemId() -> ItemId",
        "ItemId.Kind() -> 0",
        "ItemId.Name() -> \"v_temperature_parameter\"",
        "MethodContext.GetVariableId(\"v_temperature_parameter\") -> 1",
        "MethodContext.IsAborted() -> false",
        "new ItemId",
        "ItemId.Define(\"dynamic_variables\", 8)",
    };
    // Guards the range taken from start, which would otherwise reach past the end of a shorter
    // trace.
    ASSERT_GE(lines.end() - start, static_cast<long>(value.size()));
    EXPECT_EQ(std::vector<std::string>(start, start + value.size()), value);
    EXPECT_EQ(Only(lines, {".GetVariableId("}),
              (std::vector<std::string>{"MethodContext.GetVariableId(\"v_temperature_parameter\") -> 1",
                                        "MethodContext.GetVariableId(\"v_temp_mess_unit\") -> 2"}));
    // A reference that resolves leaves no diagnostic; the failing cases below check the texts.
    EXPECT_TRUE(run.host->model->log->messages.empty());
}

struct ResolutionCase {
    std::string name;
    std::vector<Entry> elements;  // of dynamic_variables
    std::vector<Entry> members;   // of temperature
    // Expected diagnostics in the order of the references, value before unit. An empty list means
    // that the failure is silent.
    std::vector<std::string> messages;
    // The first is for the value, the second for the unit; a failed reference hands on the text
    // for nothing in place of a name.
    std::vector<std::string> variables;  // the names whose ids the prompt gets
};

class CalibrationTemperatureResolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(CalibrationTemperatureResolution, UnresolvedReferencesGiveNothingAndADiagnostic) {
    const ResolutionCase& c = GetParam();
    MethodRun run("cancel");
    // Both definitions are replaced even if the case gives no entries, so nothing of the computed
    // content can resolve by accident.
    SetElements(*run.host, "dynamic_variables", c.elements);
    SetMembers(*run.host, "temperature", c.members);
    run.Set("v_temp_komp_art", host::Variant::Byte(2));
    Analyser analyser(run, 2);
    const auto lines = run.Run("m_remote_calibration");
    EXPECT_EQ(run.host->model->log->messages, c.messages);
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.variables.size(); ++i) {
        // A name that was asked for before keeps its id. Two failed references therefore both give
        // 1, while a failed value and a resolved unit give 1 and 2. This holds for the two names a
        // case has.
        const int32_t id = c.variables[i] == c.variables[0] ? 1 : 2;
        expected.push_back("MethodContext.GetVariableId(\"" + c.variables[i] + "\") -> " + std::to_string(id));
    }
    EXPECT_EQ(Only(lines, {".GetVariableId("}), expected);
}

INSTANTIATE_TEST_SUITE_P(
    RemoteCalibration, CalibrationTemperatureResolution,
    ::testing::Values(
        ResolutionCase{"NoElements", {}, {}, {}, {"!Nothing!", "!Nothing!"}},
        ResolutionCase{"ElementIsAVariable",
                       {{"2", "v_temperature_parameter", 0}},
                       {},
                       {R"(QX\\8E\\0201\\Rondel_H1.ddl:2660, 65: reference must evaluate to collections)",
                        R"(QX\\8E\\0201\\Rondel_H1.ddl:2661, 65: reference must evaluate to collections)"},
                       {"!Nothing!", "!Nothing!"}},
        ResolutionCase{"NoMembers",
                       {{"2", "temperature", 9}},
                       {},
                       {R"(QX\\8E\\0201\\Rondel_H1.ddl:2660, 71: reference evaluates to Nothing)",
                        R"(QX\\8E\\0201\\Rondel_H1.ddl:2661, 71: reference evaluates to Nothing)"},
                       {"!Nothing!", "!Nothing!"}},
        ResolutionCase{"MemberIsNotAVariable",
                       {{"2", "temperature", 9}},
                       {{"DIGITAL_VALUE", "hauptmesswert", 9}, {"DIGITAL_UNITS", "v_temp_mess_unit", 0}},
                       {R"(QX\\8E\\0201\\Rondel_H1.ddl:2660, 71: reference must evaluate to Variable)"},
                       {"!Nothing!", "v_temp_mess_unit"}}),
    [](const auto& info) { return info.param.name; });

// ---- The end: the follow-up methods --------------------------------------------

struct FinishCase {
    uint8_t xmtr_status_0;
    std::string outcome;
};

class CalibrationFollowUpChoice : public ::testing::TestWithParam<FinishCase> {};

TEST_P(CalibrationFollowUpChoice, FollowUpsAreRegisteredAndRunInOrder) {
    MethodRun run("");  // every prompt of the follow-ups is cancelled
    // State 6 means that the result has been taken; no calibration prompt remains, and the method
    // goes directly to its closing steps.
    Analyser analyser(run, 6);
    analyser.xmtr_status_0 = GetParam().xmtr_status_0;
    const auto lines = run.Run("m_remote_calibration");
    const auto own = Before(WithoutSerials(lines), kEpilogue);
    // The menu abort method has to go before the follow-ups are registered, or it would run ahead
    // of them. The status is read between the first and the second registration, because its bits
    // select the method that reports the outcome.
    EXPECT_EQ(Only(own, {".AddAbortMethod(", ".RemoveAllAbortMethods(", ".GetMoreStatus(", ".ProcessAbort("}),
              (std::vector<std::string>{
                  "MethodContext.AddAbortMethod(\"m_kal_menu_abbr\") -> true",
                  "MethodContext.RemoveAllAbortMethods()",
                  "MethodContext.AddAbortMethod(\"m_kal_update_kal_parameter\") -> true",
                  "MethodContext.GetMoreStatus(ByteBuffer, ByteBuffer) -> 0",
                  "MethodContext.AddAbortMethod(\"" + GetParam().outcome + "\") -> true",
                  "MethodContext.AddAbortMethod(\"m_kal_parameter_anzeigen\") -> true",
                  "MethodContext.AddAbortMethod(\"m_kal_abbrechen_2\") -> true",
                  "MethodContext.ProcessAbort()",
              }));
    // Registration alone is not enough: this shows that all four bodies ran, in the order in which
    // they were added, although each prompt was cancelled.
    EXPECT_EQ(MethodsRun(lines),
              (std::vector<std::string>{"m_remote_calibration", "m_kal_update_kal_parameter", GetParam().outcome,
                                        "m_kal_parameter_anzeigen", "m_kal_abbrechen_2"}));
    // Each follow-up runs as an abort method: m_kal_abbrechen_2 reads parameter 3
    // after its cancelled wait.
    const auto tail = Only(lines, {".Delay(", ".IsAborted(", "\"variable_array_index\", 3"});
    const auto wait = std::find(tail.begin(), tail.end(), "MethodContext.Delay(1, \"\", I2:0) -> 1");
    // The wait and two lines after it are needed. If the wait is missing, the difference is 0 and
    // the test stops here instead of reading past the end.
    ASSERT_GE(tail.end() - wait, 3);
    EXPECT_EQ(std::vector<std::string>(wait + 1, wait + 3),
              (std::vector<std::string>{"MethodContext.IsAborted() -> true",
                                        "MethodContext.AssignLong(\"variable_array_index\", 3) -> true"}));
}

// 0x08, 0x10 and 0x20 each suffice for the outcome with an error. 0xC7 sets the other five bits
// together and still counts as success, and so does 0x47, so the decision rests on those three
// bits.
INSTANTIATE_TEST_SUITE_P(RemoteCalibration, CalibrationFollowUpChoice,
                         ::testing::Values(FinishCase{0x10, "m_kal_mit_fehler_beendet"},
                                           FinishCase{0x08, "m_kal_mit_fehler_beendet"},
                                           FinishCase{0x20, "m_kal_mit_fehler_beendet"},
                                           FinishCase{0x47, "m_kal_ohne_fehler_beendet"},
                                           FinishCase{0x00, "m_kal_ohne_fehler_beendet"},
                                           FinishCase{0xC7, "m_kal_ohne_fehler_beendet"}));

// ---- Run as an abort method ----------------------------------------------------

TEST(RemoteCalibration, AsAnAbortMethodItGoesOnAfterAnAbortAndEndsWithItsLastStep) {
    // The five ok answers go to the waits of the polls, cancel goes to the choice, and the closing
    // message finds no answer left and returns 1.
    MethodRun run("ok,ok,ok,ok,ok,cancel");
    Analyser analyser(run, 0);
    analyser.moves = false;
    // The second argument runs the body as an abort method. In that mode an abort does not end the
    // body, so later steps still appear in the trace.
    const auto lines = run.Run("m_remote_calibration", true);
    // Five polls and the abort, then the choice all the same; the cancelled
    // choice leads to "not possible", which ends the method without an epilogue.
    const auto steps = Only(lines, {".ProcessAbort(", ".SelectFromList(", ".Acknowledge(", ".AbortMethods("});
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "MethodContext.ProcessAbort()",
                         "MethodContext.SelectFromList(\"Calibration|de|Kalibration\", I4[]:{0,0,0}, \"Airset;Cal "
                         "cell const;Cal inst fact|de|Airset;Kal Zellkonst.;Kal Einbaufakt\") -> -1",
                         "MethodContext.Acknowledge(\"Calibration not possible|de|Kalibrierung nicht moeglich\", "
                         "I2:0) -> 1",
                         "MethodContext.ProcessAbort()",
                     }));
    // The menu abort method was registered but does not run: without an epilogue nobody asks for
    // the registered methods.
    EXPECT_EQ(MethodsRun(lines), (std::vector<std::string>{"m_remote_calibration"}));
}

// ---- Every calibration method ends ---------------------------------------------

constexpr const char* kCalibrationMethods[] = {
    "m_remote_calibration",       "m_kal_parameter_anzeigen", "m_kal_mit_fehler_beendet", "m_kal_ohne_fehler_beendet",
    "m_kal_update_kal_parameter", "m_kal_abbrechen_temp",     "m_kal_abbrechen_2",        "m_kal_menu_abbr"};

// Repeated("ok", 3) gives "ok,ok,ok"; the comma is put before each token but the first, and zero
// times gives an empty script.
std::string Repeated(const std::string& token, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += (i ? "," : "") + token;
    return out;
}

struct EndCase {
    const char* method;
    std::string answers;
    DeviceReply reply;  // every reply, unless it is plain success: then the sequencer's
    // Both values are needed because the two modes end differently: as an abort method the body
    // carries on after an abort, so a loop must find its end without that exit.
    bool in_abort;
    int32_t operating_state;
};

// The sweep has no named test cases, so a failure has to carry the whole combination in its text
// to be repeatable.
std::string Describe(const EndCase& c) {
    return std::string(c.method) + " with answers \"" + c.answers + "\", response " +
           std::to_string(c.reply.response_code) + ", communication " + std::to_string(c.reply.comm_status) +
           (c.reply.answered ? "" : ", no device") + (c.in_abort ? ", in abort" : "") + ", operating state " +
           std::to_string(c.operating_state);
}

// Runs the method untraced; a run that makes more host calls than any run
// of these methods needs is stopped by a failing host call.
void ExpectEnds(const EndCase& c) {
    // Turns an endless loop into an error that can be reported; without it a method that does not
    // end would hang the whole test program.
    constexpr int64_t kHostCallLimit = 20000;
    MethodRun run(c.answers);
    // Even states get 2 and odd ones 1, so the states of the sweep cover both ways of obtaining
    // the calibration temperature without doubling the runs.
    run.Set("v_temp_komp_art", host::Variant::Byte(c.operating_state % 2 == 0 ? 2 : 1));
    run.Set("v_state_operation_mode", host::Variant::Integer(static_cast<int16_t>(c.operating_state)));
    Analyser analyser(run, c.operating_state);
    // With all bits set, the outcome with an error is selected wherever the status is evaluated.
    analyser.xmtr_status_0 = 0xFF;
    const bool success = c.reply.answered && c.reply.response_code == 0 && c.reply.comm_status == 0;
    // The capture copies the analyser's responder before the assignment replaces it. Taken by
    // reference, the new responder would call itself without end.
    run.device.respond = [&, sequencer = run.device.respond](int32_t command) {
        // The sequencer runs even if its reply is thrown away, so states move and variables are
        // filled while the method sees a failure.
        const DeviceReply answer = sequencer(command);
        return success ? answer : c.reply;
    };
    host::ObjectPtr obj = run.host->factory->MakeMethodDef();
    bool in_abort = c.in_abort;
    run.host->session->BeginEntry(false);
    // Set inside the entry that was just begun and before the body starts, so the limit covers the
    // calls of this one run.
    run.host->session->SetFailAt(kHostCallLimit);
    try {
        run.host->component->ExecuteMethodBody(run.host->kernel, run.host->model, c.method, obj, in_abort);
    } catch (const host::Error& e) {
        // Reports and returns, so one failing combination does not hide the results of the ones
        // after it.
        ADD_FAILURE() << Describe(c) << ": " << e.Description();
    }
    // Reached after a caught host error as well, so the entry is closed in both cases.
    run.host->session->EndEntry();
}

// Every answer script with a device that does what it is asked or does not
// answer; every response code and communication error with one script.
TEST(CalibrationMethodsEnd, UnderEveryAnswerAndDeviceReply) {
    // Besides the plain answers there are ones outside the lists, such as 7, a whole number too
    // large for 32 bits, and 1e40, which is beyond single precision. Forty repetitions keep a loop
    // supplied for a while; after that the prompts are cancelled, as in the empty script.
    const std::vector<std::string> scripts = {
        "",
        Repeated("ok", 40),
        Repeated("cancel", 40),
        Repeated("0", 40),
        Repeated("2", 40),
        Repeated("7", 40),
        Repeated("99999999999", 40),
        "1,1e40,-1,3,4,ok,ok",
    };
    // The second entry is a device that does not answer at all; it still belongs here because it
    // is combined with all the scripts.
    const std::vector<DeviceReply> working = {{true, 0, 0, 0}, {false, 0, 0, 0}};
    // Starts with all communication bits set, then takes eleven single response codes and four
    // communication errors, sixteen replies in total.
    std::vector<DeviceReply> failing = {{true, 0, 0xFF, 0xFF}};
    for (const uint8_t code : {1, 2, 3, 4, 5, 7, 8, 9, 16, 32, 255}) failing.push_back({true, code, 0, 0});
    for (const uint8_t comm : {0x02, 0x40, 0x7E, 0x80}) failing.push_back({true, 0, comm, 0});
    // For each method, state and mode there are 8 scripts with 2 replies and 16 failing replies
    // with one script, 32 runs. The states add up to 16 over all methods, so with both modes the
    // sweep makes 1024 runs.
    for (const char* method : kCalibrationMethods) {
        // The operating state matters to these two only.
        const std::vector<int32_t> states = std::string(method) == "m_remote_calibration"
                                                ? std::vector<int32_t>{0, 1, 2, 3, 5, 6, 7, 300}
                                            : std::string(method) == "m_kal_menu_abbr" ? std::vector<int32_t>{0, 1}
                                                                                        : std::vector<int32_t>{0};
        // 300 stands for a value that does not fit in one byte: its low byte is 44, again above 7.
        for (const int32_t state : states) {
            for (const bool in_abort : {false, true}) {
                for (const std::string& answers : scripts) {
                    for (const DeviceReply& reply : working) ExpectEnds({method, answers, reply, in_abort, state});
                }
                for (const DeviceReply& reply : failing) {
                    // Forty answers that alternate between list index 1, which accepts or chooses,
                    // and ok for messages and waits, so the runs get past the prompts and reach
                    // the failing exchanges.
                    ExpectEnds({method, Repeated("1,ok", 20), reply, in_abort, state});
                }
            }
        }
    }
}

}  // namespace
