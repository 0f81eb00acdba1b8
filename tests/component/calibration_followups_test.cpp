// The methods that finish or cancel a remote calibration, each run on its
// own: their handling settings, the writes that take the device out of the
// calibration, the reports, the calibration-parameter view with its
// element resolution, and that they go on after an abort when they run as
// abort methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hartcomps/model/groups.h"
#include "hartcomps/model/items.h"
#include "method_support.h"

namespace {

using namespace testing_support;
using hartcomps::DeviceReply;

// The declared array as the host computed it, then given exactly these elements.
void SetElements(hartcomps::HostModel& host, const std::string& array,
                 const std::vector<std::pair<int16_t, std::string>>& elements, int32_t kind = host::KIND_VARIABLE) {
    // `array` must name a declared array, since the definition is cast to ArrayDefImpl and used
    // without a check. It is computed before its element list is replaced as a whole, so elements
    // the host found that are not in `elements` are gone afterwards.
    auto item = host.Find(array, host::KIND_ARRAY);
    host.EnsureComputed(item);
    auto list = std::make_shared<hartcomps::ArrayElementListImpl>(host.session);
    for (const auto& [index, name] : elements) {
        auto element = std::make_shared<hartcomps::ArrayElementImpl>(host.session);
        element->index = index;
        auto id = std::make_shared<hartcomps::ItemIdImpl>(host.session);
        id->name = id->Keep(name);
        // The default kind makes the element a variable, as the view expects. Another kind, such
        // as KIND_COLLECTION, gives an element that exists but cannot be shown as a variable.
        id->kind = kind;
        element->item = id;
        list->entries.push_back({element, false});
    }
    std::dynamic_pointer_cast<hartcomps::ArrayDefImpl>(item->DefinitionObject())->elements = list;
}

// The calibration results behind the view's four options.
void DeclareCalibrationResults(hartcomps::HostModel& host) {
    // A result has the same index in both arrays, so 21 gives v_zellkonstante here and its unit
    // v_zk_unit below. The options are in another order than the indexes: option 1 is element 21,
    // option 2 is 20, option 3 is 22 and option 4 is 25.
    SetElements(host, "variable_array_val",
                {{20, "v_airset_value"}, {21, "v_zellkonstante"}, {22, "v_factor"}, {25, "v_temp_offset"}});
    // Element 22 has a unit entry too, but the view shows the factor by its value alone and does
    // not look this entry up.
    SetElements(host, "variable_array_unit",
                {{20, "v_airset_unit"}, {21, "v_zk_unit"}, {22, "v_no_unit"}, {25, "v_temp_offset_unit"}});
}

// Keeps the order of the trace and its repeated lines, so a test can compare both the sequence and
// the number of calls. The match is a plain substring, which is why callers include the dot, the
// parenthesis or the quotes to avoid catching other calls.
std::vector<std::string> Containing(const std::vector<std::string>& lines, const std::string& fragment) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        if (line.find(fragment) != std::string::npos) out.push_back(line);
    }
    return out;
}

// The option list as the trace prints it, quotes included. Semicolons separate the options and
// "|de|" starts the German list. An answer is the zero-based position, so 0 is "End of
// calibration" and 3 the installation factor.
const std::string kFourOptions =
    "\"End of calibration;Cell constant;Airset value;Installat. factor|de|Ende "
    "Kalibrierung;Zellkonstante;Airsetwert;Einbaufaktor\"";
// Offered when v_temp_komp_art is 2; the tests with 0 and 1 get the four options. The added entry
// is position 4 and leaves the others where they were.
const std::string kFiveOptions =
    "\"End of calibration;Cell constant;Airset value;Installat. factor;Temp. correction|de|Ende "
    "Kalibrierung;Zellkonstante;Airsetwert;Einbaufaktor;Temp. Korrektur\"";

// ---- Expected trace lines of the methods with a status buffer (ByteBuffer#1) and
// their context (MethodContext#4).

std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts) {
    // Joins the parts in the order given, so that an expected trace can be built from shared
    // blocks and the lines particular to one test.
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The trace numbers objects as they first appear, so the buffer, the model, the method definition
// and the context take 1 to 4 and the next object in these methods is 5. A method with no buffer
// or with two has other numbers and spells out its own start.
std::vector<std::string> Prologue(const std::string& method) {
    return {"new ByteBuffer#1", "ByteBuffer#1.SetSize(3)",
            "ComponentModel#2.GetMethodContext(MethodDef#3, \"" + method + "\") -> MethodContext#4"};
}

// The handling of m_kal_abbrechen_2 and m_kal_menu_abbr.
const std::vector<std::string> kLeaveHandling = {
    "MethodContext#4.SetCommErrorAction(0)",
    "MethodContext#4.SetDeviceStatusAction(255, 0)",
    "MethodContext#4.SetXmtrCommErrorAction(0)",
    "MethodContext#4.SetXmtrDeviceStatusAction(255, 0)",
    "MethodContext#4.SetNoDeviceAction(2)",
    "MethodContext#4.SetResponseCodeAction(255, 2)",
    "MethodContext#4.SetResponseCodeAction(127, 2)",
    "MethodContext#4.SetXmtrResponseCodeAction(127, 0)",
    "MethodContext#4.SetRetryCount(5)",
};

// `value` written to v_remote_calibration (parameter 16); both reports find nothing.
std::vector<std::string> RemoteCalibrationWritten(int value) {
    // The index has to be assigned before the send, because command 145 writes the parameter it
    // selects. Byte 0 of the buffer is the response code and byte 1 the communication status.
    // These lines hold only while both are zero; otherwise display calls come in between, and the
    // tests with errors list their lines themselves.
    return {"MethodContext#4.AssignLong(\"v_remote_calibration\", " + std::to_string(value) + ") -> true",
            "MethodContext#4.AssignLong(\"variable_array_index\", 16) -> true",
            "MethodContext#4.Send(145, ByteBuffer#1) -> 0",
            "MethodContext#4.IsAborted() -> false",
            "ByteBuffer#1.GetByte(0) -> 0",
            "ByteBuffer#1.GetByte(1) -> 0"};
}

// Ends before the result so that a test can add it: "0" when the prompt is confirmed, "1" when it
// is cancelled.
const std::string kCalibrationAborted =
    "MethodContext#4.Acknowledge(\"Calibration aborted|de|Kalib. abgebrochen\", I2:0) -> ";

// ---- m_kal_ohne_fehler_beendet ---------------------------------------------------

TEST(CalibrationEndedWithoutErrors, ConfirmsTheSuccessAfterAnEmptyLocalsCollection) {
    // The constructor takes the answers to the prompts, separated by commas and used up in the
    // order the prompts appear.
    MethodRun run("ok");
    // The first IsAborted follows the prompt and the second closes the method. The numbering
    // starts with ComponentModel#1 because this method creates no status buffer.
    EXPECT_EQ(run.Run("m_kal_ohne_fehler_beendet"),
              (std::vector<std::string>{
                  "ComponentModel#1.GetMethodContext(MethodDef#2, \"m_kal_ohne_fehler_beendet\") -> MethodContext#3",
                  "MethodContext#3.SetLocals(Collection#4)",
                  "MethodContext#3.Acknowledge(\"Successful end of calibration|de|Kalibrierung erfolgreich "
                  "beendet\", I2:0) -> 0",
                  "MethodContext#3.IsAborted() -> false",
                  "MethodContext#3.IsAborted() -> false",
              }));
}

// ---- m_kal_mit_fehler_beendet ----------------------------------------------------

TEST(CalibrationEndedWithErrors, AsksThenShowsEachCalibrationStatusBit) {
    // The answer 0 is the first entry of the list, "Yes".
    MethodRun run("0");
    // 0x18 is 24, or 16 + 8: the two lowest of the bits this method shows. It comes back below as
    // byte 0 of the second buffer, the one GetMoreStatus fills.
    run.Set("xmtr_specific_status_0", host::Variant::Byte(0x18));
    // With two buffers ahead of it the context is number 5 here, not 4. The status is fetched
    // before the question is asked, and the bits are then shown from the lowest up, with an abort
    // check after each display.
    EXPECT_EQ(run.Run("m_kal_mit_fehler_beendet"),
              (std::vector<std::string>{
                  "new ByteBuffer#1",
                  "ByteBuffer#1.SetSize(3)",
                  "new ByteBuffer#2",
                  "ByteBuffer#2.SetSize(4)",
                  "ComponentModel#3.GetMethodContext(MethodDef#4, \"m_kal_mit_fehler_beendet\") -> MethodContext#5",
                  "MethodContext#5.SetResponseCodeAction(127, 0)",
                  "MethodContext#5.SetCommErrorAction(0)",
                  "MethodContext#5.SetDeviceStatusAction(255, 0)",
                  "MethodContext#5.SetNoDeviceAction(1)",
                  "MethodContext#5.SetXmtrResponseCodeAction(127, 0)",
                  "MethodContext#5.SetXmtrCommErrorAction(0)",
                  "MethodContext#5.SetXmtrDeviceStatusAction(255, 0)",
                  "MethodContext#5.SetXmtrNoDeviceAction(1)",
                  "MethodContext#5.GetMoreStatus(ByteBuffer#1, ByteBuffer#2) -> 0",
                  "MethodContext#5.IsAborted() -> false",
                  "MethodContext#5.SetLocals(Collection#6)",
                  "MethodContext#5.SelectFromList(\"Calibration ended with errors Display status?|de|Kalibrierung "
                  "mit Statusmeldungen beendet Anzeigen?\", I2:0, \"Yes;No|de|Ja;Nein\") -> 0",
                  "MethodContext#5.IsAborted() -> false",
                  "ByteBuffer#2.GetByte(0) -> 24",
                  "MethodContext#5.DisplayXmtrStatus(\"xmtr_specific_status_0\", 8) -> 0",
                  "MethodContext#5.IsAborted() -> false",
                  "MethodContext#5.DisplayXmtrStatus(\"xmtr_specific_status_0\", 16) -> 0",
                  "MethodContext#5.IsAborted() -> false",
                  "MethodContext#5.IsAborted() -> false",
              }));
}

// One run of the status question: what is answered, the status byte the device holds, and the bits
// expected to be displayed, as values in ascending order.
struct XmtrCase {
    std::string answers;
    uint8_t status;
    std::vector<int> shown;
};

class CalibrationXmtrStatusShown : public ::testing::TestWithParam<XmtrCase> {};

TEST_P(CalibrationXmtrStatusShown, OnlyOnYesAndOnlyTheBitsFromEightUp) {
    MethodRun run(GetParam().answers);
    run.Set("xmtr_specific_status_0", host::Variant::Byte(GetParam().status));
    std::vector<std::string> expected;
    // One expected line per bit. MethodContext#5 depends on the two buffers the method creates
    // first, so a change in that count changes these lines as well.
    for (int bit : GetParam().shown) {
        expected.push_back("MethodContext#5.DisplayXmtrStatus(\"xmtr_specific_status_0\", " + std::to_string(bit) +
                           ") -> 0");
    }
    // Comparing the whole filtered list also catches a bit shown twice, out of order or without
    // being asked for; an empty list means that nothing may be displayed.
    EXPECT_EQ(Containing(run.Run("m_kal_mit_fehler_beendet"), ".DisplayXmtrStatus("), expected);
}

// Only the answer 0 shows bits. "1" is No, an empty script gives no answer and 5 is not in the
// list, and in these three cases nothing is displayed. A status of 0x07 has just the bits 1, 2 and
// 4, all below eight, so even Yes displays nothing, while 0xFF gives 8, 16, 32, 64 and 128.
INSTANTIATE_TEST_SUITE_P(CalibrationEndedWithErrors, CalibrationXmtrStatusShown,
                         ::testing::Values(XmtrCase{"0", 0x18, {8, 16}}, XmtrCase{"1", 0x18, {}},
                                           XmtrCase{"0", 0xFF, {8, 16, 32, 64, 128}}, XmtrCase{"0", 0x07, {}},
                                           XmtrCase{"", 0xFF, {}}, XmtrCase{"5", 0xFF, {}}));

// ---- m_kal_update_kal_parameter ----------------------------------------------------

TEST(UpdateCalibrationParameters, ReadsTheSixResultsWithoutPrompts) {
    // No answers are supplied, and the expected trace contains no prompt that would need one.
    MethodRun run;
    const auto lines = run.Run("m_kal_update_kal_parameter");
    // The order of these calls is part of the expectation, as the whole trace is compared. It
    // differs from kLeaveHandling, where the response code 127 is set after 255, so the two lists
    // cannot share one constant.
    std::vector<std::string> expected = Lines({Prologue("m_kal_update_kal_parameter"), {
        "MethodContext#4.SetResponseCodeAction(127, 0)",
        "MethodContext#4.SetCommErrorAction(0)",
        "MethodContext#4.SetDeviceStatusAction(255, 0)",
        "MethodContext#4.SetXmtrCommErrorAction(0)",
        "MethodContext#4.SetXmtrDeviceStatusAction(255, 0)",
        "MethodContext#4.SetXmtrResponseCodeAction(127, 0)",
        "MethodContext#4.SetNoDeviceAction(2)",
        "MethodContext#4.SetResponseCodeAction(255, 2)",
        "MethodContext#4.SetRetryCount(5)",
    }});
    // The parameters are read in this order, not by number. Each read sets variable_array_index
    // first, because command 144 reads the parameter it selects. Afterwards only byte 1, the
    // communication status, is looked at; byte 0 with the response code is not fetched.
    for (int parameter : {20, 21, 22, 5, 6, 25}) {
        expected.push_back("MethodContext#4.AssignLong(\"variable_array_index\", " + std::to_string(parameter) +
                           ") -> true");
        expected.push_back("MethodContext#4.Send(144, ByteBuffer#1) -> 0");
        expected.push_back("MethodContext#4.IsAborted() -> false");
        expected.push_back("ByteBuffer#1.GetByte(1) -> 0");
    }
    // The check that closes the method, in addition to the one after each send.
    expected.push_back("MethodContext#4.IsAborted() -> false");
    EXPECT_EQ(lines, expected);
}

TEST(UpdateCalibrationParameters, ShowsEachCommunicationErrorOnceAndNoResponseCode) {
    MethodRun run;
    // One reply for each of the six reads, all with response code 5. The first shows bit 2. The
    // second, 0x06, is 4 + 2, but 2 was already shown, so just 4 appears. 0x40 shows 64, and the
    // repeated 0x02 shows nothing more.
    for (const uint8_t comm : {0x02, 0x06, 0x00, 0x40, 0x02, 0x00}) {
        run.device.Queue({144, DeviceReply{true, 5, comm, 0}, {}});
    }
    const auto lines = run.Run("m_kal_update_kal_parameter");
    // The fragment ".Display" would match DisplayResponseStatus as well, so this list also proves
    // that response code 5 is not shown.
    EXPECT_EQ(Containing(lines, ".Display"),
              (std::vector<std::string>{"MethodContext#4.DisplayCommStatus(2) -> 0",
                                        "MethodContext#4.DisplayCommStatus(4) -> 0",
                                        "MethodContext#4.DisplayCommStatus(64) -> 0"}));
    EXPECT_TRUE(Containing(lines, ".ProcessAbort(").empty());
    // All six reads go out although errors were reported: this method shows them and carries on.
    EXPECT_EQ(Containing(lines, ".Send(").size(), 6u);
}

// ---- m_kal_abbrechen_2 -----------------------------------------------------------

TEST(LeaveRemoteCalibration, WritesZeroWaitsAndReadsTheUnit) {
    MethodRun run("ok");
    // After the write of 0 the method waits and then reads parameter 3. No GetByte follows that
    // read, so its status is not reported. The two IsAborted calls at the end are the check after
    // the send and the one that closes the method.
    EXPECT_EQ(run.Run("m_kal_abbrechen_2"),
              Lines({Prologue("m_kal_abbrechen_2"), kLeaveHandling, RemoteCalibrationWritten(0),
                     {
                         "MethodContext#4.SetLocals(Collection#5)",
                         "MethodContext#4.Delay(1, \"\", I2:0) -> 0",
                         "MethodContext#4.IsAborted() -> false",
                         "MethodContext#4.AssignLong(\"variable_array_index\", 3) -> true",
                         "MethodContext#4.Send(144, ByteBuffer#1) -> 0",
                         "MethodContext#4.IsAborted() -> false",
                         "MethodContext#4.IsAborted() -> false",
                     }}));
}

// A body run as an abort method performs every step after the run was aborted.
TEST(LeaveRemoteCalibration, AsAnAbortMethodGoesOnAfterAReportedError) {
    // The second argument of Run below makes this body run as an abort method. The abort state is
    // still set and reported, but it no longer ends the method.
    MethodRun run("ok");
    // The reply has response code 5 and communication status 0x42, which is 66 or 64 + 2. Both
    // reports therefore have something to show, and each asks for an abort.
    run.device.Queue({145, DeviceReply{true, 5, 0x42, 0}, {}});
    const auto lines = run.Run("m_kal_abbrechen_2", true);
    // Skips 14 lines: 3 of the prologue, 9 of the handling and the 2 assignments before the send.
    // A line added to Prologue or kLeaveHandling moves this offset.
    const std::vector<std::string> after_write(lines.begin() + 14, lines.end());
    // The response code is shown first and calls ProcessAbort, after which IsAborted stays true.
    // The bits 2 and 64 are shown nevertheless, followed by a second ProcessAbort. The wait
    // returns 1 instead of 0, and the read of parameter 3 is still sent.
    EXPECT_EQ(after_write, (std::vector<std::string>{
                               "MethodContext#4.Send(145, ByteBuffer#1) -> 0",
                               "MethodContext#4.IsAborted() -> false",
                               "ByteBuffer#1.GetByte(0) -> 5",
                               "MethodContext#4.DisplayResponseStatus(145, 5) -> 0",
                               "MethodContext#4.IsAborted() -> false",
                               "MethodContext#4.ProcessAbort()",
                               "MethodContext#4.IsAborted() -> true",
                               "ByteBuffer#1.GetByte(1) -> 66",
                               "MethodContext#4.DisplayCommStatus(2) -> 0",
                               "MethodContext#4.IsAborted() -> true",
                               "MethodContext#4.DisplayCommStatus(64) -> 0",
                               "MethodContext#4.IsAborted() -> true",
                               "MethodContext#4.ProcessAbort()",
                               "MethodContext#4.IsAborted() -> true",
                               "MethodContext#4.SetLocals(Collection#5)",
                               "MethodContext#4.Delay(1, \"\", I2:0) -> 1",
                               "MethodContext#4.IsAborted() -> true",
                               "MethodContext#4.AssignLong(\"variable_array_index\", 3) -> true",
                               "MethodContext#4.Send(144, ByteBuffer#1) -> 0",
                               "MethodContext#4.IsAborted() -> true",
                               "MethodContext#4.IsAborted() -> true",
                           }));
}

TEST(LeaveRemoteCalibration, OnItsOwnAReportedErrorEndsIt) {
    MethodRun run("ok");
    // A response code alone, with a communication status of 0, is enough to end the method.
    run.device.Queue({145, DeviceReply{true, 5, 0, 0}, {}});
    const auto lines = run.Run("m_kal_abbrechen_2");
    // The abort comes straight after the response code is shown. The host then asks for the abort
    // methods and finds none. The list is number 5 because the method stopped before it created
    // its locals collection.
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "MethodContext#4.IsAborted() -> false",
                        "MethodContext#4.ProcessAbort()",
                        "MethodContext#4.IsAborted() -> true",
                        "MethodContext#4.AbortMethods() -> ItemIdList#5",
                        "ItemIdList#5.Count() -> 0",
                    }));
    // The wait comes after the write's reports, so its absence shows that the steps behind the
    // abort were left out.
    EXPECT_TRUE(Containing(lines, ".Delay(").empty());
}

// ---- m_kal_menu_abbr -------------------------------------------------------------

TEST(CancelCalibrationMenu, LeavesTheWaitingDeviceWithThreeThenZero) {
    // Confirms the "Calibration aborted" message, the one prompt of this method.
    MethodRun run("ok");
    run.Set("v_state_operation_mode", host::Variant::Integer(1));
    // The message is confirmed before the operating state is read and before anything is written.
    // In state 1 the value 3 goes out first and then 0, each as a full write with its index
    // assignment and its reports.
    EXPECT_EQ(run.Run("m_kal_menu_abbr"),
              Lines({Prologue("m_kal_menu_abbr"), kLeaveHandling,
                     {"MethodContext#4.SetLocals(Collection#5)", kCalibrationAborted + "0",
                      "MethodContext#4.IsAborted() -> false",
                      "MethodContext#4.GetIntValue(\"v_state_operation_mode\") -> 1"},
                     RemoteCalibrationWritten(3), RemoteCalibrationWritten(0),
                     {"MethodContext#4.IsAborted() -> false"}}));
}

// An operating state and the value expected in the first of the two writes. The second write is 0
// in every case.
struct MenuCancelCase {
    int16_t operating_state;
    int first_command;
};

class CancelCalibrationMenuStates : public ::testing::TestWithParam<MenuCancelCase> {};

// In a state that does not call for 3, the first write is not dropped but carries 0, so the device
// gets 0 twice and the number of commands stays the same.
TEST_P(CancelCalibrationMenuStates, WritesThreeOnlyWhileTheDeviceWaitsForTheChoice) {
    MethodRun run("ok");
    run.Set("v_state_operation_mode", host::Variant::Integer(GetParam().operating_state));
    const auto lines = run.Run("m_kal_menu_abbr");
    // The quotes in the fragment limit the match to calls that name exactly this variable.
    EXPECT_EQ(Containing(lines, "\"v_remote_calibration\""),
              (std::vector<std::string>{"MethodContext#4.AssignLong(\"v_remote_calibration\", " +
                                            std::to_string(GetParam().first_command) + ") -> true",
                                        "MethodContext#4.AssignLong(\"v_remote_calibration\", 0) -> true"}));
    EXPECT_TRUE(run.device.Sent() == (std::vector<int32_t>{145, 145}));
}

// The state is a signed 16-bit number, but only its low byte decides. 0x0101 and -255, which is
// 0xFF01, both end in 01 and count as state 1, so 3 is written. 0x0100 ends in 00 and gives 0, as
// the plain states 0, 5, 6 and 7 do.
INSTANTIATE_TEST_SUITE_P(CancelCalibrationMenu, CancelCalibrationMenuStates,
                         ::testing::Values(MenuCancelCase{1, 3}, MenuCancelCase{0, 0}, MenuCancelCase{5, 0},
                                           MenuCancelCase{6, 0}, MenuCancelCase{7, 0},
                                           MenuCancelCase{0x0101, 3},  // the low byte counts
                                           MenuCancelCase{-255, 3}, MenuCancelCase{0x0100, 0}));

// Cancelling the message aborts the method before it has read the state or written a value.
TEST(CancelCalibrationMenu, CancelledOnItsOwnItWritesNothing) {
    MethodRun run("cancel");
    run.Set("v_state_operation_mode", host::Variant::Integer(1));
    const auto lines = run.Run("m_kal_menu_abbr");
    // The abort-method list is number 6 here, as the locals collection made for the prompt already
    // took number 5.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{
                  kCalibrationAborted + "1",
                  "MethodContext#4.IsAborted() -> true",
                  "MethodContext#4.AbortMethods() -> ItemIdList#6",
                  "ItemIdList#6.Count() -> 0",
              }));
    // No command at all was sent, so the device stays in the calibration as it was.
    EXPECT_TRUE(run.device.Sent().empty());
}

TEST(CancelCalibrationMenu, CancelledAsAnAbortMethodItStillLeavesTheCalibration) {
    MethodRun run("cancel");
    run.Set("v_state_operation_mode", host::Variant::Integer(1));
    const auto lines = run.Run("m_kal_menu_abbr", true);
    // Skips the 3 prologue lines, the 9 handling lines and SetLocals, which puts the message at
    // index 13. These four lines show the state being read and 3 being written after the cancel.
    const std::vector<std::string> after(lines.begin() + 13, lines.begin() + 17);
    EXPECT_EQ(after, (std::vector<std::string>{
                         kCalibrationAborted + "1",
                         "MethodContext#4.IsAborted() -> true",
                         "MethodContext#4.GetIntValue(\"v_state_operation_mode\") -> 1",
                         "MethodContext#4.AssignLong(\"v_remote_calibration\", 3) -> true",
                     }));
    // Both writes reach the device, first 3 and then 0, although the run was already aborted.
    EXPECT_TRUE(run.device.Sent() == (std::vector<int32_t>{145, 145}));
    // The run is still aborted when the method closes, and no query for abort methods follows,
    // unlike in the run on its own.
    EXPECT_EQ(lines.back(), "MethodContext#4.IsAborted() -> true");
}

// ---- m_kal_parameter_anzeigen: the calibration-parameter view --------------------

TEST(ShowCalibrationParameters, ResolvesTheChosenElementAndShowsIt) {
    // The answers pick option 3, confirm the value shown and then end the view with option 0.
    MethodRun run("3,ok,0");
    DeclareCalibrationResults(*run.host);
    run.Set("v_temp_komp_art", host::Variant::Byte(1));
    // Option 3 leads to element 22 and so to v_factor. The element's item id must be of kind 0,
    // the kind DeclareCalibrationResults gave it, before its name is turned into a variable id.
    // That id, 1, goes into the first slot of the prompt's array; the unit slot stays 0 because
    // the factor is shown without one. The list is then offered again with new locals.
    EXPECT_EQ(run.Run("m_kal_parameter_anzeigen"),
              (std::vector<std::string>{
                  "ComponentModel#1.GetMethodContext(MethodDef#2, \"m_kal_parameter_anzeigen\") -> MethodContext#3",
                  "MethodContext#3.GetIntValue(\"v_temp_komp_art\") -> 1",
                  "MethodContext#3.SetLocals(Collection#4)",
                  "MethodContext#3.SelectFromList(\"Calibr. parameters|de|Kalibr. Parameter\", I2:0, " + kFourOptions +
                      ") -> 3",
                  "MethodContext#3.IsAborted() -> false",
                  "new ItemId#5",
                  "ItemId#5.Define(\"variable_array_val\", 8)",
                  "Kernel#6.GetArray(ItemId#5) -> ArrayDef#7",
                  "Kernel#6.ElementAt(ArrayDef#7, I4:22) -> Item#8",
                  "Item#8.ItemId() -> ItemId#9",
                  "ItemId#9.Kind() -> 0",
                  "ItemId#9.Name() -> \"v_factor\"",
                  "MethodContext#3.GetVariableId(\"v_factor\") -> 1",
                  "MethodContext#3.IsAborted() -> false",
                  "MethodContext#3.SetLocals(Collection#10)",
                  "MethodContext#3.Acknowledge(\"%[L]{0}   %{0}\", I4[]:{1,0,0}) -> 0",
                  "MethodContext#3.IsAborted() -> false",
                  "MethodContext#3.SetLocals(Collection#11)",
                  "MethodContext#3.SelectFromList(\"Calibr. parameters|de|Kalibr. Parameter\", I2:0, " + kFourOptions +
                      ") -> 0",
                  "MethodContext#3.IsAborted() -> false",
                  "MethodContext#3.IsAborted() -> false",
              }));
}

// One pass through the view: the compensation setting, the scripted answers, and what the trace
// must then show of options, variables and prompts.
struct ViewCase {
    std::string name;
    int compensation;  // v_temp_komp_art
    std::string answers;
    std::string options;
    std::vector<std::string> variables;  // whose ids the prompts get, in order
    // From the opening parenthesis to the result, so a cancelled prompt ends in "-> 1".
    std::vector<std::string> prompts;
};

class CalibrationParameterView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(CalibrationParameterView, ShowsValueAndUnitOfTheChosenResult) {
    const ViewCase& c = GetParam();
    MethodRun run(c.answers);
    DeclareCalibrationResults(*run.host);
    run.Set("v_temp_komp_art", host::Variant::Byte(static_cast<uint8_t>(c.compensation)));
    const auto lines = run.Run("m_kal_parameter_anzeigen");
    // The list comes back after every value shown, and each time it must offer the same options.
    for (const auto& line : Containing(lines, ".SelectFromList(")) {
        EXPECT_NE(line.find(c.options), std::string::npos) << line;
    }
    std::vector<std::string> variables;
    // Cuts the line down to the quoted name. These lines come from resolved elements, in the order
    // the view looked them up: the value first, then its unit.
    for (const auto& line : Containing(lines, ".Name() -> ")) variables.push_back(line.substr(line.find('"')));
    EXPECT_EQ(variables, c.variables);
    std::vector<std::string> prompts;
    // Drops the object in front of the call, so that the expected text does not depend on the
    // number of the context.
    for (const auto& line : Containing(lines, ".Acknowledge(")) prompts.push_back(line.substr(line.find('(')));
    EXPECT_EQ(prompts, c.prompts);
    // A reference that did not resolve would leave a diagnostic here even if the prompts looked
    // right.
    EXPECT_TRUE(run.host->model->log->messages.empty());
}

// Variable ids are given out from 1 in order of first use. In AirsetThenFactor the value and unit
// take 1 and 2 and the factor 3; slot two still holds the 2 of the earlier unit, which does not
// show because the factor's text uses only {0}. Where the view should end at once, a spare answer
// 1 follows: had the view gone on, it would have opened the cell constant and the expected empty
// lists would fail.
INSTANTIATE_TEST_SUITE_P(
    ShowCalibrationParameters, CalibrationParameterView,
    ::testing::Values(
        ViewCase{"CellConstant", 1, "1,ok,0", kFourOptions, {"\"v_zellkonstante\"", "\"v_zk_unit\""},
                 {"(\"%[L]{0}   %{0} %{1}\", I4[]:{1,2,0}) -> 0"}},
        ViewCase{"AirsetThenFactor", 1, "2,ok,3,ok,0", kFourOptions,
                 {"\"v_airset_value\"", "\"v_airset_unit\"", "\"v_factor\""},
                 {"(\"%[L]{0}   %{0} %{1}\", I4[]:{1,2,0}) -> 0", "(\"%[L]{0}   %{0}\", I4[]:{3,2,0}) -> 0"}},
        ViewCase{"TempCorrection", 2, "4,ok,0", kFiveOptions, {"\"v_temp_offset\"", "\"v_temp_offset_unit\""},
                 {"(\"%[L]{0}   %{0} %{1}\", I4[]:{1,2,0}) -> 0"}},
        ViewCase{"EndAtOnce", 2, "0,1", kFiveOptions, {}, {}},
        ViewCase{"FourOptionsWithoutTableCompensation", 0, "0", kFourOptions, {}, {}},
        ViewCase{"IndexWithoutRowEnds", 1, "9,1", kFourOptions, {}, {}},
        ViewCase{"CancelledEnds", 1, "cancel,1", kFourOptions, {}, {}},
        ViewCase{"CancelledPromptEndsTheView", 1, "1,cancel", kFourOptions,
                 {"\"v_zellkonstante\"", "\"v_zk_unit\""}, {"(\"%[L]{0}   %{0} %{1}\", I4[]:{1,2,0}) -> 1"}}),
    [](const auto& info) { return info.param.name; });

// The counterpart of CancelledPromptEndsTheView. After the cancelled cell constant the view comes
// back, shows the factor and ends at 0.
TEST(ShowCalibrationParameters, AsAnAbortMethodACancelledPromptDoesNotStopTheView) {
    MethodRun run("1,cancel,3,ok,0");
    DeclareCalibrationResults(*run.host);
    const auto lines = run.Run("m_kal_parameter_anzeigen", true);
    // Three lists for the answers 1, 3 and 0, and below two prompts, one cancelled and one
    // confirmed.
    EXPECT_EQ(Containing(lines, ".SelectFromList(").size(), 3u);
    EXPECT_EQ(Containing(lines, ".Acknowledge(").size(), 2u);
}

// ---- Unresolved elements of the view ----------------------------------------------

struct UnresolvedCase {
    std::string name;
    std::string method;
    int compensation;
    std::string answers;
    bool value_is_a_collection;  // else the arrays hold no elements
    std::vector<std::string> messages;
};

class CalibrationViewUnresolvedElement : public ::testing::TestWithParam<UnresolvedCase> {};

TEST_P(CalibrationViewUnresolvedElement, GivesNothingAndADiagnosticAtTheViewsPosition) {
    const UnresolvedCase& c = GetParam();
    MethodRun run(c.answers);
    if (c.value_is_a_collection) {
        // The value elements exist but are collections, which is a different failure from a
        // missing element. The unit at 21 is a proper variable, so only the value lookups are
        // reported.
        SetElements(*run.host, "variable_array_val", {{21, "temperature"}, {22, "hauptmesswert"}},
                    host::KIND_COLLECTION);
        SetElements(*run.host, "variable_array_unit", {{21, "v_zk_unit"}});
    } else {
        // Both arrays stay declared but are empty, so value and unit lookups alike evaluate to
        // Nothing.
        SetElements(*run.host, "variable_array_val", {});
        SetElements(*run.host, "variable_array_unit", {});
    }
    run.Set("v_temp_komp_art", host::Variant::Byte(static_cast<uint8_t>(c.compensation)));
    const auto lines = run.Run(c.method);
    // The comparison covers order and number, so a failed lookup must be reported once, at its own
    // position.
    EXPECT_EQ(run.host->model->log->messages, c.messages);
    // A failed lookup does not stop the view: it passes on "!Nothing!" as the name. The id is 1
    // each time because it is the first name used and a repeated name keeps its id. The unit that
    // does resolve in the collection case is left out of this check.
    for (const auto& line : Containing(lines, ".GetVariableId(")) {
        if (line.find("v_zk_unit") == std::string::npos) {
            EXPECT_NE(line.find("GetVariableId(\"!Nothing!\") -> 1"), std::string::npos) << line;
        }
    }
}

// An option with a unit gives two messages and the factor one, so an empty array gives three in
// all, as in FiveOptions at 2818, 2819 and 2824. NotAVariable gives two, since its unit resolves.
// AfterCancel starts with an extra "ok" for the "Calibration aborted" message that comes before
// its view.
INSTANTIATE_TEST_SUITE_P(
    CalibrationFollowUps, CalibrationViewUnresolvedElement,
    ::testing::Values(
        UnresolvedCase{"FiveOptions",
                       "m_kal_parameter_anzeigen",
                       2,
                       "1,ok,3,ok,0",
                       false,
                       {R"(QX\\8E\\0201\\Rondel_H1.ddl:2818, 50: reference evaluates to Nothing)",
                        R"(QX\\8E\\0201\\Rondel_H1.ddl:2819, 51: reference evaluates to Nothing)",
                        R"(QX\\8E\\0201\\Rondel_H1.ddl:2824, 50: reference evaluates to Nothing)"}},
        UnresolvedCase{"FourOptions",
                       "m_kal_parameter_anzeigen",
                       1,
                       "2,ok,3,ok,0",
                       false,
                       {R"(QX\\8E\\0201\\Rondel_H1.ddl:2843, 50: reference evaluates to Nothing)",
                        R"(QX\\8E\\0201\\Rondel_H1.ddl:2844, 51: reference evaluates to Nothing)",
                        R"(QX\\8E\\0201\\Rondel_H1.ddl:2849, 50: reference evaluates to Nothing)"}},
        UnresolvedCase{"AfterCancel",
                       "m_kal_abbrechen_temp",
                       1,
                       "ok,4,ok,3,ok,0",
                       false,
                       {R"(QX\\8E\\0201\\Rondel_H1.ddl:2986, 50: reference evaluates to Nothing)",
                        R"(QX\\8E\\0201\\Rondel_H1.ddl:2987, 51: reference evaluates to Nothing)",
                        R"(QX\\8E\\0201\\Rondel_H1.ddl:2992, 50: reference evaluates to Nothing)"}},
        UnresolvedCase{"NotAVariable",
                       "m_kal_parameter_anzeigen",
                       1,
                       "1,ok,3,ok,0",
                       true,
                       {R"(QX\\8E\\0201\\Rondel_H1.ddl:2843, 50: reference must evaluate to Variable)",
                        R"(QX\\8E\\0201\\Rondel_H1.ddl:2849, 50: reference must evaluate to Variable)"}}),
    [](const auto& info) { return info.param.name; });

// ---- m_kal_abbrechen_temp ----------------------------------------------------------

TEST(CancelCalibrationTemperature, LeavesTheCalibrationThenShowsTheResults) {
    // The "ok" confirms the cancel message and the 0 then ends the view at its first list.
    MethodRun run("ok,0");
    run.Set("v_temp_komp_art", host::Variant::Byte(2));
    // Unlike m_kal_menu_abbr, this method writes 0 before it shows the message and does not write
    // 3. Its handling also sets the transmitter's no-device action and response code 255, so
    // kLeaveHandling does not fit. With compensation 2 it selects parameter 25 and reads it before
    // the five options are offered, so the temperature correction is fetched first.
    EXPECT_EQ(run.Run("m_kal_abbrechen_temp"),
              Lines({Prologue("m_kal_abbrechen_temp"),
                     {
                         "MethodContext#4.SetCommErrorAction(0)",
                         "MethodContext#4.SetDeviceStatusAction(255, 0)",
                         "MethodContext#4.SetXmtrCommErrorAction(0)",
                         "MethodContext#4.SetXmtrDeviceStatusAction(255, 0)",
                         "MethodContext#4.SetNoDeviceAction(2)",
                         "MethodContext#4.SetXmtrNoDeviceAction(2)",
                         "MethodContext#4.SetResponseCodeAction(255, 2)",
                         "MethodContext#4.SetXmtrResponseCodeAction(255, 2)",
                         "MethodContext#4.SetResponseCodeAction(127, 2)",
                         "MethodContext#4.SetXmtrResponseCodeAction(127, 0)",
                         "MethodContext#4.SetRetryCount(5)",
                     },
                     RemoteCalibrationWritten(0),
                     {
                         "MethodContext#4.SetLocals(Collection#5)",
                         kCalibrationAborted + "0",
                         "MethodContext#4.IsAborted() -> false",
                         "MethodContext#4.GetIntValue(\"v_temp_komp_art\") -> 2",
                         "MethodContext#4.AssignLong(\"variable_array_index\", 25) -> true",
                         "MethodContext#4.Send(144, ByteBuffer#1) -> 0",
                         "MethodContext#4.IsAborted() -> false",
                         "MethodContext#4.SetLocals(Collection#6)",
                         "MethodContext#4.SelectFromList(\"Calibr. parameters|de|Kalibr. Parameter\", I2:0, " +
                             kFiveOptions + ") -> 0",
                         "MethodContext#4.IsAborted() -> false",
                         "MethodContext#4.IsAborted() -> false",
                     }}));
}

// With compensation 1 the method does not select parameter 25, yet command 144 is still sent. It
// goes out with index 16, left over from the write of v_remote_calibration.
TEST(CancelCalibrationTemperature, WithoutTableCompensationReadsTheIndexStillSet) {
    MethodRun run("ok,0");
    run.Set("v_temp_komp_art", host::Variant::Byte(1));
    const auto lines = run.Run("m_kal_abbrechen_temp");
    // The single assignment is the one belonging to the write.
    EXPECT_EQ(Containing(lines, "\"variable_array_index\""),
              (std::vector<std::string>{"MethodContext#4.AssignLong(\"variable_array_index\", 16) -> true"}));
    EXPECT_TRUE(run.device.Sent() == (std::vector<int32_t>{145, 144}));
    // The index keeps its value after the method, so whatever uses variable_array_index next has
    // to set it first.
    EXPECT_EQ(run.Value("variable_array_index").ToNumber(), 16);
}

TEST(CancelCalibrationTemperature, ReportsOfTheWriteDoNotAbort) {
    MethodRun run("ok,0");
    // Response code 5 and communication bit 4 give both reports of the write something to show.
    run.device.Queue({145, DeviceReply{true, 5, 0x04, 0}, {}});
    const auto lines = run.Run("m_kal_abbrechen_temp");
    EXPECT_EQ(Containing(lines, ".Display"),
              (std::vector<std::string>{"MethodContext#4.DisplayResponseStatus(145, 5) -> 0",
                                        "MethodContext#4.DisplayCommStatus(4) -> 0"}));
    // The same response code ends m_kal_abbrechen_2 when that runs on its own. Here the errors are
    // shown and the method goes on to its message, which the count below confirms.
    EXPECT_TRUE(Containing(lines, ".ProcessAbort(").empty());
    EXPECT_EQ(Containing(lines, ".Acknowledge(").size(), 1u);
}

}  // namespace
