// The remote calibration: a state machine over the device's calibration
// sequencer. The device reports the sequencer's position as its operating
// state (v_state_operation_mode, parameter 2); the method writes a command
// value to v_remote_calibration (parameter 16), waits until the device has
// left the state it was in, and asks the user for the values the device needs
// in between. At the start the device's operating state picks the step, so a
// calibration left in the middle is resumed.
#include <algorithm>
#include <string>
#include <vector>

#include "frame/host_calls.h"
#include "methods/method_bodies.h"
#include "methods/method_frame.h"

namespace zorqlt {

namespace {

// Calibration state of each device operating state 0 to 7.
constexpr uint8_t kCalibrationStateOf[] = {1, 3, 10, 11, 12, 6, 13, 2};
constexpr int32_t kLastOperatingState = 7;  // parameter setting; anything above counts as it
constexpr uint8_t kDeviceMeasuring = 1;     // the calibration state of operating state 0

constexpr int32_t kOperatingStateParameter = 2;    // v_state_operation_mode
constexpr int32_t kRemoteCalibrationParameter = 16;
constexpr int32_t kSolutionParameter = 32;         // v_leitfaehloesung
constexpr int32_t kAlphaParameter = 33;            // v_cal_alpha_komp_lin
constexpr int32_t kTemperatureParameter = 35;      // v_cal_temperature

constexpr int32_t kReadPvOutputInfo = 15;
constexpr int32_t kReadDynamicVariables = 3;
constexpr int32_t kReadPv = 1;
constexpr int32_t kWriteUnitParameter = 145;
constexpr uint8_t kSetToNearestPossibleValue = 8;  // response code of 145: accepted
constexpr int32_t kTemperatureCompensationByTable = 2;  // v_temp_komp_art
constexpr int16_t kMilliSiemensPerCm = 66;              // unit code of v_pv_unit_mS_cm
constexpr uint8_t kCalibrationErrorBits = 0x08 | 0x10 | 0x20;  // of xmtr_specific_status_0
constexpr int32_t kPolls = 5;                                   // one second apart

// ---- The measured temperature: a member of the secondary variable's
// collection, element 2 of dynamic_variables.

struct TemperatureMember {
    std::string_view member;
    std::string_view collection_position;  // where the element is taken as a collection
    std::string_view variable_position;    // where the member is taken as a variable
};
constexpr TemperatureMember kTemperatureValue{"DIGITAL_VALUE", R"(QX\\8E\\0201\\Rondel_H1.ddl:2660, 65)",
                                              R"(QX\\8E\\0201\\Rondel_H1.ddl:2660, 71)"};
constexpr TemperatureMember kTemperatureUnit{"DIGITAL_UNITS", R"(QX\\8E\\0201\\Rondel_H1.ddl:2661, 65)",
                                             R"(QX\\8E\\0201\\Rondel_H1.ddl:2661, 71)"};
constexpr int16_t kSecondaryVariable = 2;
constexpr std::string_view kNothing = "!Nothing!";
constexpr std::string_view kMustBeCollection = ": reference must evaluate to collections";
constexpr std::string_view kMustBeVariable = ": reference must evaluate to Variable";

// The secondary variable's collection, or nothing (a wrong kind is logged).
host::CollectionDefPtr SecondaryVariable(const Host& host, const TemperatureMember& reference) {
    const host::ArrayDefPtr array =
        host.kernel->GetArray(NewItemId(host.factory, "dynamic_variables", host::KIND_ARRAY));
    if (!array) return nullptr;
    const host::ItemPtr element = host.kernel->ElementAt(array, host::Variant::Integer(kSecondaryVariable));
    if (!element) return nullptr;
    if (element->ItemId()->Kind() != host::KIND_COLLECTION) {
        Diagnose(host, reference.collection_position, kMustBeCollection);
        return nullptr;
    }
    return element->AsCollection();
}

// The name of the member's variable, or "!Nothing!".
std::string TemperatureVariable(const Host& host, const TemperatureMember& reference) {
    const host::CollectionDefPtr collection = SecondaryVariable(host, reference);
    if (!collection) return std::string(kNothing);
    const host::ItemPtr member = host.kernel->MemberNamed(collection, std::string(reference.member));
    if (!member) {
        Diagnose(host, reference.variable_position, kEvaluatesToNothing);
        return std::string(kNothing);
    }
    const host::ItemIdPtr id = member->ItemId();
    if (id->Kind() != host::KIND_VARIABLE) {
        Diagnose(host, reference.variable_position, kMustBeVariable);
        return std::string(kNothing);
    }
    return id->Name();
}

// The id of the member's variable, resolved now.
int32_t TemperatureVariableId(MethodFrame& f, const TemperatureMember& reference) {
    return f.GetVariableId(TemperatureVariable(f.GetHost(), reference));
}

// ---- Handling.

void SetHandling(host::MethodContext& context) {
    context.SetCommErrorAction(0);
    context.SetDeviceStatusAction(255, 0);
    context.SetXmtrCommErrorAction(0);
    context.SetXmtrDeviceStatusAction(255, 0);
    context.SetNoDeviceAction(1);
    context.SetResponseCodeAction(255, 2);
    context.SetXmtrResponseCodeAction(255, 2);
    context.SetResponseCodeAction(127, 2);
    context.SetXmtrResponseCodeAction(127, 2);
    context.SetRetryCount(5);
}

// One run of the method: its locals, in declaration order, and its steps.
struct Calibration {
    MethodFrame& f;
    int32_t& result;
    int32_t& h_var;
    host::ByteBufferPtr status;
    uint8_t& kalibrierzustand;
    int32_t& fernkalibrierung_local;  // never set; only handed to prompts
    host::ByteBufferPtr kalibriermapping;
    int32_t& bedienzustand_local;
    int32_t& index;
    int32_t& flag_kal_zustand_weiterschaltung;
    int32_t& fern_kal_soll;
    int32_t& fern_kal_ist;
    int32_t& kal_zustand;
    std::vector<int32_t>& ids;
    host::ByteBufferPtr xmtr_status;

    // False when the device is write protected: the method ends.
    bool Prepare() {
        SetHandling(f.Context());
        f.Send(kReadPvOutputInfo, status);
        f.ResponseCodeReport(kReadPvOutputInfo, status);
        f.CommStatusReport(status);
        if (f.IntValue("write_protect") != 0) {
            f.AddAbortMethod("m_write_protect");
            f.Abort();
            return false;
        }
        f.AddAbortMethod("m_kal_menu_abbr");
        for (index = 0; index <= kLastOperatingState; ++index) {
            kalibriermapping->SetByte(index, kCalibrationStateOf[index]);
        }
        ReadOperatingState();
        kalibrierzustand = kalibriermapping->GetByte(bedienzustand_local);
        return true;
    }

    // The main loop: each step, then the state change it asked for.
    void Run() {
        for (;;) {
            flag_kal_zustand_weiterschaltung = 0;
            if (!PerformStep()) return;
            if (flag_kal_zustand_weiterschaltung == 1) ChangeState();
        }
    }

    // The step of the current calibration state; false when it ends the method.
    bool PerformStep() {
        switch (kalibrierzustand) {
            case 1: DeviceMeasuring(); return true;
            case 2: CalibrationNotPossible(); return false;
            case 3: ChooseCalibration(); return true;
            case 5: Airset(); return true;
            case 6: AirsetTaken(); return true;
            case 10: CalibrationTemperature(); return true;
            case 11: TemperatureCoefficient(); return true;
            case 12: CalibrationSolution(); return true;
            case 13: CalibrationTaken(); return true;
            case 14: Finish(); return false;
            default: f.Abort(); return false;
        }
    }

    // The command value to write, the operating state to leave, the step done.
    void Transition(int32_t command, int32_t leave_state, int32_t step) {
        fern_kal_soll = command;
        fern_kal_ist = leave_state;
        kal_zustand = step;
        flag_kal_zustand_weiterschaltung = 1;
    }

    void DeviceMeasuring() {
        kalibrierzustand = 3;
        Transition(1, 0, 1);
    }

    void CalibrationNotPossible() {
        f.Context().RemoveAllAbortMethods();
        f.Acknowledge("Calibration not possible|de|Kalibrierung nicht moeglich");
        f.Abort();
    }

    void ChooseCalibration() {
        result = f.SelectFromList("Calibration|de|Kalibration",
                                  "Airset;Cal cell const;Cal inst fact|de|Airset;Kal Zellkonst.;Kal Einbaufakt",
                                  MethodFrame::PromptIds(ids));
        switch (result) {
            case 0:  // airset
                kalibrierzustand = 5;
                break;
            case 1:  // cell constant
                kalibrierzustand = 10;
                Transition(1, 1, 3);
                break;
            case 2:  // installation factor
                kalibrierzustand = 10;
                Transition(2, 1, 3);
                break;
            default:
                kalibrierzustand = 2;
                break;
        }
        f.Context().RemoveAllAbortMethods();
        f.AddAbortMethod("m_kal_abbrechen_temp");
        f.AddAbortMethod("m_kal_abbrechen_2");
    }

    void Airset() {
        kalibrierzustand = 6;
        f.Context().RemoveAllAbortMethods();
        f.AddAbortMethod("m_kal_menu_abbr");
        f.Acknowledge("Cell in air|de|Zelle in Luft");
        Transition(0, 1, 5);
    }

    void AirsetTaken() {
        kalibrierzustand = 13;
        Transition(1, 5, 6);
    }

    void CalibrationTemperature() {
        kalibrierzustand = 11;
        if (f.IntValue("v_temp_komp_art") == kTemperatureCompensationByTable) {
            ids[0] = TemperatureVariableId(f, kTemperatureValue);
            ids[1] = TemperatureVariableId(f, kTemperatureUnit);
            do {
                f.Send(kReadDynamicVariables, status);
                result = f.SelectFromList(
                    "Temp. calibration MV   %{0} %{1}|de|Temp.-Kalibrierung MV   %{0} %{1}",
                    "Read value;Accept value;Enter value|de|Wert aktualisieren;Wert uebernehmen;Wert aendern",
                    MethodFrame::PromptIds(ids));
            } while (result == 0);
            if (result == 1) {
                f.Send(kReadDynamicVariables, status);
                bool ok = false;
                const double measured = f.Context().GetFloatValue("v_temperature_parameter");
                f.Context().AssignFloat("v_cal_temperature", static_cast<float>(measured), ok);
            } else {
                ids[0] = f.GetVariableId("v_cal_temperature");
                f.EditDeviceValue("%[L]{0}", "v_cal_temperature", MethodFrame::PromptIds(ids));
            }
        } else {
            ids[0] = f.GetVariableId("v_cal_temperature");
            f.EditDeviceValue("Cal.-temperature|de|Kal.-Temperatur", "v_cal_temperature", MethodFrame::PromptIds(ids));
        }
        f.WriteParameter(kTemperatureParameter, status);
        CheckValueWritten(result == 1);
        Transition(1, 2, 10);
    }

    void TemperatureCoefficient() {
        kalibrierzustand = 12;
        ids[0] = f.GetVariableId("v_cal_alpha_komp_lin");
        f.EditDeviceValue("%[L]{0}", "v_cal_alpha_komp_lin", MethodFrame::PromptIds(ids));
        f.WriteParameter(kAlphaParameter, status);
        CheckValueWritten(false);
        Transition(1, 3, 11);
    }

    void CalibrationSolution() {
        kalibrierzustand = 13;
        ids[0] = f.GetVariableId("v_leitfaehloesung");
        h_var = kMilliSiemensPerCm;
        bool ok = false;
        f.Context().AssignInt("v_pv_unit_mS_cm", static_cast<int16_t>(h_var), ok);
        ids[1] = f.GetVariableId("v_pv_unit_mS_cm");
        f.EditDeviceValue("%[L]{0}", "v_leitfaehloesung", MethodFrame::PromptIds(ids));
        f.WriteParameter(kSolutionParameter, status);
        CheckValueWritten(false);
        do {
            f.Send(kReadPv, status);
            result = f.SelectFromList("Calibration running MV %{0}%{1}|de|Kalibrierung aktiv MV %{0}%{1}",
                                      "Read value;Accept value|de|Wert aktualisieren;Wert uebernehmen",
                                      MethodFrame::PromptIds(ids));
        } while (result == 0);
        Transition(1, 4, 12);
    }

    void CalibrationTaken() {
        kalibrierzustand = 14;
        Transition(0, 6, 13);
    }

    // Registers the follow-up methods and hands over to them.
    void Finish() {
        f.Context().RemoveAllAbortMethods();
        f.AddAbortMethod("m_kal_update_kal_parameter");
        f.GetMoreStatus(status, xmtr_status);
        f.AddAbortMethod((xmtr_status->GetByte(0) & kCalibrationErrorBits) != 0 ? "m_kal_mit_fehler_beendet"
                                                                                 : "m_kal_ohne_fehler_beendet");
        f.AddAbortMethod("m_kal_parameter_anzeigen");
        f.AddAbortMethod("m_kal_abbrechen_2");
        f.Abort();
    }

    // After a calibration value was written: a response code is shown and
    // aborts, except "Set to nearest possible value", which is accepted (and
    // not even shown when `accepted_silently`); a communication error aborts.
    void CheckValueWritten(bool accepted_silently) {
        const uint8_t code = status->GetByte(0);
        if (code != 0) {
            if (!(accepted_silently && code == kSetToNearestPossibleValue)) {
                f.DisplayResponseStatus(kWriteUnitParameter, code);
            }
            if (code != kSetToNearestPossibleValue) f.Abort();
        }
        if (f.CommStatusReport(status)) f.Abort();
    }

    // Steps the device's sequencer with the command value and polls until it
    // has left the operating state, five times at most.
    void ChangeState() {
        bool ok = false;
        f.Context().AssignLong("v_remote_calibration", fern_kal_soll, ok);
        f.WriteParameter(kRemoteCalibrationParameter, status);
        f.ResponseCodeReport(kWriteUnitParameter, status);
        if (f.CommStatusReport(status)) f.Abort();
        index = kPolls;
        while (index > 0) {
            index = index - 1;
            ReadOperatingState();
            if (bedienzustand_local == fern_kal_ist) {
                f.Delay(1, "Please wait...|de|Bitte warten...");
                if (index == 0) f.Abort();  // the device did not move
            } else {
                const uint8_t reached = kalibriermapping->GetByte(bedienzustand_local);
                if (reached != kalibrierzustand && reached != kDeviceMeasuring) f.Abort();
                index = 0;
            }
        }
    }

    // Reads parameter 2 and keeps the low byte of the operating state, at most 7.
    void ReadOperatingState() {
        f.ReadParameter(kOperatingStateParameter, status);
        if (f.CommStatusReport(status)) f.Abort();
        bedienzustand_local = std::min(f.IntValue("v_state_operation_mode") & 0xFF, kLastOperatingState);
    }
};

}  // namespace

void RemoteCalibration(MethodFrame& f) {
    Calibration calibration{f,
                            f.Long("result"),
                            f.Long("h_var"),
                            f.Buffer("status", 3),
                            f.Byte("kalibrierzustand"),
                            f.Long("fernkalibrierung_local"),
                            f.Buffer("kalibriermapping", 8),
                            f.Long("bedienzustand_local"),
                            f.Long("index"),
                            f.Long("flag_kal_zustand_weiterschaltung"),
                            f.Long("fern_kal_soll"),
                            f.Long("fern_kal_ist"),
                            f.Long("kal_zustand"),
                            f.Ids("ids", 3),
                            f.Buffer("xmtr_status", 4, false)};
    f.Start();
    if (!calibration.Prepare()) return;
    calibration.Run();
}

}  // namespace zorqlt
