// The methods that finish or cancel a remote calibration. The calibration
// registers them as abort methods, so they run with InAbort set: an abort
// inside them does not stop them.
#include <string>
#include <vector>

#include "frame/host_calls.h"
#include "methods/binary_shift.h"
#include "methods/method_bodies.h"
#include "methods/method_frame.h"

namespace zorqlt {

namespace {

constexpr int32_t kReadUnitParameter = 144;
constexpr int32_t kWriteUnitParameter = 145;
constexpr int32_t kRemoteCalibrationParameter = 16;
constexpr int32_t kPvUnitParameter = 3;
constexpr int32_t kTempOffsetParameter = 25;
constexpr int32_t kTemperatureCompensationByTable = 2;  // v_temp_komp_art

// Command values of v_remote_calibration that take the device out of a calibration.
constexpr int32_t kLeaveCalibration = 0;
constexpr int32_t kLeaveCalibrationChoice = 3;  // while the device waits for the choice (operating state 1)
constexpr int32_t kWaitingForChoice = 1;

// The calibration results re-read after a calibration, in this order.
constexpr int32_t kCalibrationResults[] = {20, 21, 22, 5, 6, 25};

// ---- The calibration-parameter view: an option of the list shows element
// vh_pos of variable_array_val, with its unit from variable_array_unit.

struct CalibrationParameter {
    int32_t index;  // in the list
    int32_t vh_pos;
    bool with_unit;
};
constexpr CalibrationParameter kCalibrationParameters[] = {
    {1, 21, true},   // Cell constant: v_zellkonstante in v_zk_unit
    {2, 20, true},   // Airset value: v_airset_value in v_airset_unit
    {3, 22, false},  // Installat. factor: v_factor
    {4, 25, true},   // Temp. correction: v_temp_offset in v_temp_offset_unit
};

// One list of options and the source positions of its three references.
struct ParameterList {
    std::string_view options;
    std::string_view value_position;
    std::string_view unit_position;
    std::string_view factor_position;  // the value without a unit
};
constexpr std::string_view kFiveOptions =
    "End of calibration;Cell constant;Airset value;Installat. factor;Temp. correction|de|Ende "
    "Kalibrierung;Zellkonstante;Airsetwert;Einbaufaktor;Temp. Korrektur";
constexpr std::string_view kFourOptions =
    "End of calibration;Cell constant;Airset value;Installat. factor|de|Ende "
    "Kalibrierung;Zellkonstante;Airsetwert;Einbaufaktor";
constexpr ParameterList kResultsWithTempCorrection{kFiveOptions, R"(QX\\8E\\0201\\Rondel_H1.ddl:2818, 50)",
                                                   R"(QX\\8E\\0201\\Rondel_H1.ddl:2819, 51)",
                                                   R"(QX\\8E\\0201\\Rondel_H1.ddl:2824, 50)"};
constexpr ParameterList kResults{kFourOptions, R"(QX\\8E\\0201\\Rondel_H1.ddl:2843, 50)",
                                 R"(QX\\8E\\0201\\Rondel_H1.ddl:2844, 51)",
                                 R"(QX\\8E\\0201\\Rondel_H1.ddl:2849, 50)"};
constexpr ParameterList kResultsAfterCancel{kFiveOptions, R"(QX\\8E\\0201\\Rondel_H1.ddl:2986, 50)",
                                            R"(QX\\8E\\0201\\Rondel_H1.ddl:2987, 51)",
                                            R"(QX\\8E\\0201\\Rondel_H1.ddl:2992, 50)"};

constexpr std::string_view kNothing = "!Nothing!";
constexpr std::string_view kMustBeVariable = ": reference must evaluate to Variable";

// The variable of element vh_pos of the array, or "!Nothing!" (logged at
// `position` when the element is missing or is not a variable).
std::string ElementVariable(const Host& host, std::string_view array_name, int32_t vh_pos,
                            std::string_view position) {
    const host::ArrayDefPtr array = host.kernel->GetArray(NewItemId(host.factory, array_name, host::KIND_ARRAY));
    if (!array) return std::string(kNothing);
    const host::ItemPtr element = host.kernel->ElementAt(array, host::Variant::Long(vh_pos));
    if (!element) {
        Diagnose(host, position, kEvaluatesToNothing);
        return std::string(kNothing);
    }
    const host::ItemIdPtr id = element->ItemId();
    if (id->Kind() != host::KIND_VARIABLE) {
        Diagnose(host, position, kMustBeVariable);
        return std::string(kNothing);
    }
    return id->Name();
}

// The id of the element's variable, resolved now.
int32_t ElementVariableId(MethodFrame& f, std::string_view array_name, int32_t vh_pos, std::string_view position) {
    return f.GetVariableId(ElementVariable(f.GetHost(), array_name, vh_pos, position));
}

// The locals the view works on, in declaration order.
struct ParameterView {
    MethodFrame& f;
    std::vector<int32_t>& ids;
    int32_t& result;
    int32_t& vh_pos;

    // Shows results until "End of calibration" or an index without a row.
    void ShowUntilEnd(const ParameterList& list) {
        do {
            ShowOnce(list);
        } while (result >= 1);
    }

    void ShowOnce(const ParameterList& list) {
        result = f.SelectFromList("Calibr. parameters|de|Kalibr. Parameter", list.options);
        const CalibrationParameter* shown = nullptr;
        for (const CalibrationParameter& row : kCalibrationParameters) {
            if (row.index == result) shown = &row;
        }
        if (!shown) {
            result = 0;
            return;
        }
        vh_pos = shown->vh_pos;
        if (shown->with_unit) {
            ids[0] = ElementVariableId(f, "variable_array_val", vh_pos, list.value_position);
            ids[1] = ElementVariableId(f, "variable_array_unit", vh_pos, list.unit_position);
            f.Acknowledge("%[L]{0}   %{0} %{1}", MethodFrame::PromptIds(ids));
        } else {
            ids[0] = ElementVariableId(f, "variable_array_val", vh_pos, list.factor_position);
            f.Acknowledge("%[L]{0}   %{0}", MethodFrame::PromptIds(ids));
        }
    }
};

// The next mask of a status byte: LShift by 1.
int32_t NextBit(int32_t mask) { return BinaryShift::LShift(host::Variant::Long(mask), 1).AsLong(); }

// The handling of m_kal_abbrechen_2 and m_kal_menu_abbr.
void SetLeaveHandling(host::MethodContext& context) {
    context.SetCommErrorAction(0);
    context.SetDeviceStatusAction(255, 0);
    context.SetXmtrCommErrorAction(0);
    context.SetXmtrDeviceStatusAction(255, 0);
    context.SetNoDeviceAction(2);
    context.SetResponseCodeAction(255, 2);
    context.SetResponseCodeAction(127, 2);
    context.SetXmtrResponseCodeAction(127, 0);
    context.SetRetryCount(5);
}

// v_remote_calibration := value, written to the device as parameter 16.
void WriteRemoteCalibration(MethodFrame& f, int32_t value, const host::ByteBufferPtr& status) {
    f.AssignLong("v_remote_calibration", value);
    f.WriteParameter(kRemoteCalibrationParameter, status);
}

// The same, each report that shows something followed by an abort.
void WriteRemoteCalibrationOrAbort(MethodFrame& f, int32_t value, const host::ByteBufferPtr& status) {
    WriteRemoteCalibration(f, value, status);
    f.AbortOnReports(kWriteUnitParameter, status);
}

}  // namespace

// m_kal_parameter_anzeigen: lets the user look at the calibration results.
void ShowCalibrationParameters(MethodFrame& f) {
    ParameterView view{f, f.Ids("ids", 3), f.Long("result"), f.Long("vh_pos")};
    f.Start();
    const bool temp_correction = f.IntValue("v_temp_komp_art") == kTemperatureCompensationByTable;
    view.ShowUntilEnd(temp_correction ? kResultsWithTempCorrection : kResults);
}

// m_kal_mit_fehler_beendet: offers the transmitter-status bits of the calibration.
void CalibrationEndedWithErrors(MethodFrame& f) {
    const host::ByteBufferPtr status = f.Buffer("status", 3);
    const host::ByteBufferPtr xmtr_status = f.Buffer("xmtr_status", 4);
    int32_t& x = f.Long("x");
    f.Start();
    host::MethodContext& context = f.Context();
    context.SetResponseCodeAction(127, 0);
    context.SetCommErrorAction(0);
    context.SetDeviceStatusAction(255, 0);
    context.SetNoDeviceAction(1);
    context.SetXmtrResponseCodeAction(127, 0);
    context.SetXmtrCommErrorAction(0);
    context.SetXmtrDeviceStatusAction(255, 0);
    context.SetXmtrNoDeviceAction(1);
    f.GetMoreStatus(status, xmtr_status);
    const int32_t display = f.SelectFromList(
        "Calibration ended with errors Display status?|de|Kalibrierung mit Statusmeldungen beendet Anzeigen?",
        "Yes;No|de|Ja;Nein");
    if (display != 0) return;
    const uint8_t bits = xmtr_status->GetByte(0);
    for (x = 8; x <= 128; x = NextBit(x)) {
        if ((bits & x) != 0) f.DisplayXmtrStatus("xmtr_specific_status_0", x);
    }
}

// m_kal_ohne_fehler_beendet.
void CalibrationEndedWithoutErrors(MethodFrame& f) {
    f.Start();
    f.Acknowledge("Successful end of calibration|de|Kalibrierung erfolgreich beendet");
}

// m_kal_update_kal_parameter: re-reads the calibration results; shows each
// communication error once, whichever reads reported it.
void UpdateCalibrationParameters(MethodFrame& f) {
    const host::ByteBufferPtr status = f.Buffer("status", 3);
    uint8_t& comm_errors = f.Byte("comm_errors");
    f.Start();
    host::MethodContext& context = f.Context();
    context.SetResponseCodeAction(127, 0);
    context.SetCommErrorAction(0);
    context.SetDeviceStatusAction(255, 0);
    context.SetXmtrCommErrorAction(0);
    context.SetXmtrDeviceStatusAction(255, 0);
    context.SetXmtrResponseCodeAction(127, 0);
    context.SetNoDeviceAction(2);
    context.SetResponseCodeAction(255, 2);
    context.SetRetryCount(5);
    for (const int32_t parameter : kCalibrationResults) {
        f.ReadParameter(parameter, status);
        comm_errors = static_cast<uint8_t>(comm_errors | status->GetByte(1));
    }
    f.ShowCommStatusBits(comm_errors);
}

// m_kal_abbrechen_temp: cancel during a cell-constant or installation-factor calibration.
void CancelCalibrationTemperature(MethodFrame& f) {
    ParameterView view{f, f.Ids("ids", 3), f.Long("result"), f.Long("vh_pos")};
    const host::ByteBufferPtr status = f.Buffer("status", 3);
    f.Start();
    host::MethodContext& context = f.Context();
    context.SetCommErrorAction(0);
    context.SetDeviceStatusAction(255, 0);
    context.SetXmtrCommErrorAction(0);
    context.SetXmtrDeviceStatusAction(255, 0);
    context.SetNoDeviceAction(2);
    context.SetXmtrNoDeviceAction(2);
    context.SetResponseCodeAction(255, 2);
    context.SetXmtrResponseCodeAction(255, 2);
    context.SetResponseCodeAction(127, 2);
    context.SetXmtrResponseCodeAction(127, 0);
    context.SetRetryCount(5);
    WriteRemoteCalibration(f, kLeaveCalibration, status);
    f.ResponseCodeReport(kWriteUnitParameter, status);
    f.CommStatusReport(status);
    f.Acknowledge("Calibration aborted|de|Kalib. abgebrochen");
    if (f.IntValue("v_temp_komp_art") == kTemperatureCompensationByTable) {
        f.AssignLong("variable_array_index", kTempOffsetParameter);
    }
    f.Send(kReadUnitParameter, status);  // parameter 25, or the index still set (16)
    view.ShowUntilEnd(kResultsAfterCancel);
}

// m_kal_abbrechen_2: takes the device out of remote calibration.
void LeaveRemoteCalibration(MethodFrame& f) {
    const host::ByteBufferPtr status = f.Buffer("status", 3);
    f.Start();
    SetLeaveHandling(f.Context());
    WriteRemoteCalibrationOrAbort(f, kLeaveCalibration, status);
    f.Delay(1, "");
    f.ReadParameter(kPvUnitParameter, status);
}

// m_kal_menu_abbr: cancel before or during an airset.
void CancelCalibrationMenu(MethodFrame& f) {
    const host::ByteBufferPtr status = f.Buffer("status", 3);
    int32_t& zustand_local = f.Long("zustand_local");
    f.Start();
    SetLeaveHandling(f.Context());
    f.Acknowledge("Calibration aborted|de|Kalib. abgebrochen");
    zustand_local = f.IntValue("v_state_operation_mode") & 0xFF;
    WriteRemoteCalibrationOrAbort(f, zustand_local == kWaitingForChoice ? kLeaveCalibrationChoice : kLeaveCalibration,
                                  status);
    WriteRemoteCalibrationOrAbort(f, kLeaveCalibration, status);
}

}  // namespace zorqlt
