// Service and diagnosis methods: write-protect notice, locking code, live
// diagnosis code, software and hardware versions, reset to factory values
// with the re-reading of the device, and the configuration-changed flag.
#include <string>
#include <string_view>
#include <vector>

#include "methods/binary_shift.h"
#include "methods/method_bodies.h"
#include "methods/method_frame.h"
#include "methods/method_handling.h"

namespace zorqlt {

namespace {

constexpr int32_t kReadUnitParameter = 144;
constexpr int32_t kWriteUnitParameter = 145;
constexpr int32_t kReadPvOutputInfo = 15;  // carries the write-protection code
constexpr std::string_view kLabelPrompt = "%[L]{0}";

// Device parameters (elements of variable_array_val).
constexpr int32_t kLockingCode = 137;    // v_verriegelung
// Same number as kReadUnitParameter but another kind of value: this one is an element index for
// ReadParameter, the other a command number for the reports.
constexpr int32_t kDiagnosisCode = 144;  // v_diagnosecode
constexpr int32_t kSetDefault = 149;     // v_set_default

constexpr int32_t kHardwareLocked = 9999;  // locking code while the hardware switch locks the device

// ---- Diagnosis codes ------------------------------------------------------------

// The transmitter-status bit that explains a diagnosis code; `var` 1 to 4 names
// xmtr_specific_status_0 to _3, 0 no error.
struct DiagnosisBit {
    int32_t code;
    int32_t bit;
    int32_t var;
};

// Within one var the bits double from 1 to 128, then restart at 1 in the next: code 37 is bit 128
// of var 1, code 45 is bit 1 of var 2. Codes 116 and 150 share bit 4 of var 4.
constexpr DiagnosisBit kDiagnosisBits[] = {
    {0, 1, 0},    {1, 1, 1},    {2, 2, 1},    {7, 4, 1},    {8, 8, 1},    {10, 16, 1},  {25, 32, 1},
    {36, 64, 1},  {37, 128, 1}, {45, 1, 2},   {46, 2, 2},   {47, 4, 2},   {49, 8, 2},   {50, 16, 2},
    {55, 32, 2},  {57, 64, 2},  {59, 128, 2}, {61, 1, 3},   {63, 2, 3},   {64, 4, 3},   {77, 8, 3},
    {78, 16, 3},  {79, 32, 3},  {80, 64, 3},  {100, 128, 3}, {101, 1, 4}, {106, 2, 4},  {116, 4, 4},
    {150, 4, 4},
};
// Its bit and var equal those of code 1, so an unlisted code leads to the same status text as code
// 1.
constexpr DiagnosisBit kUnlistedDiagnosis{-1, 1, 1};

constexpr std::string_view kTransmitterStatus[] = {"xmtr_specific_status_0", "xmtr_specific_status_1",
                                                   "xmtr_specific_status_2", "xmtr_specific_status_3"};

// Searches the table in order and returns a reference to a static entry, so the caller may keep
// it. Code 5, for example, is not listed and yields the fallback.
const DiagnosisBit& DiagnosisBitOf(int32_t code) {
    for (const DiagnosisBit& entry : kDiagnosisBits) {
        if (entry.code == code) return entry;
    }
    return kUnlistedDiagnosis;
}

// ---- Re-reading the device after a reset -----------------------------------------

constexpr int32_t kIdentityCommands[] = {0, 12, 13, 16};  // unique identifier, message, tag, final assembly
// Parameters 17, 19 and 25 are left out because UpdateMatrix reads them separately, depending on
// the temperature compensation settings.
constexpr int32_t kMatrixParameters[] = {2,  3,  4,  5,  6,  18, 20, 21, 22, 23, 24, 32, 33, 35, 41,
                                         80, 81, 82, 83, 84, 85, 86, 87, 96, 97, 98, 99, 100, 130, 131};
constexpr int32_t kAlphaLinear = 17;          // v_alpha_komp_lin
constexpr int32_t kReferenceTemperature = 19;  // v_bezugstemperatur
constexpr int32_t kTemperatureOffset = 25;    // v_temp_offset

// ---- Shared steps of this file ---------------------------------------------------

// After a command of the locking method: a response code is only shown, a
// communication error is shown and aborts.
void ReportAbortOnCommError(MethodFrame& f, int32_t command, const host::ByteBufferPtr& status) {
    f.ResponseCodeReport(command, status);
    // Abort() also leaves the calling body, unless that body runs as an abort method; then the
    // caller goes on with its next step.
    if (f.CommStatusReport(status)) f.Abort();
}

// The display runs until the user cancels it; as an abort method the abort
// check does not leave the body, so the loop looks at the aborted state itself.
bool DisplayCancelled(MethodFrame& f) { return f.InAbort() && f.Context().IsAborted(); }

}  // namespace

void WriteProtectNotice(MethodFrame& f) {
    f.Start();
    f.Acknowledge("In write protect mode Calibration not possible|de|Schreibschutz aktiv Kalibrierung nicht moeglich");
}

void SecurityLocking(MethodFrame& f) {
    const host::ByteBufferPtr status = f.Buffer("status", 3);
    std::vector<int32_t>& ids = f.Ids("ids", 2);
    f.Start();
    ids[0] = f.GetVariableId("v_verriegelung");
    host::MethodContext& c = f.Context();
    c.SetResponseCodeAction(127, 0);
    c.SetCommErrorAction(0);
    c.SetDeviceStatusAction(255, 0);
    c.SetNoDeviceAction(0);
    c.SetXmtrResponseCodeAction(127, 0);
    c.SetXmtrCommErrorAction(0);
    c.SetXmtrDeviceStatusAction(255, 0);
    c.SetXmtrNoDeviceAction(0);
    // Read before the test below, so that the lock is judged by the device's present code and not
    // by a value held from earlier.
    f.ReadParameter(kLockingCode, status);
    ReportAbortOnCommError(f, kReadUnitParameter, status);
    if (f.IntValue("v_verriegelung") == kHardwareLocked) {
        f.Delay(4, "Note - device is hardware write protected|de|Geraet ist Hardware- schreibgeschuetzt");
        f.Abort();
        // Abort() comes back here when the body runs as an abort method; without the return, the
        // edit and the write would still follow on a locked device.
        return;
    }
    f.EditDeviceValue(kLabelPrompt, "v_verriegelung", MethodFrame::PromptIds(ids));
    f.WriteParameter(kLockingCode, status);
    ReportAbortOnCommError(f, kWriteUnitParameter, status);
    // Sent after the write because its reply carries the write-protection code, which the new
    // locking code may have changed.
    f.Send(kReadPvOutputInfo, status);
    ReportAbortOnCommError(f, kReadPvOutputInfo, status);
}

void ShowDiagnosisCode(MethodFrame& f) {
    const host::ByteBufferPtr status = f.Buffer("status", 3);
    int32_t& diagnose_code = f.Long("diagnose_code");
    int32_t& bit = f.Long("bit");
    int32_t& var = f.Long("var");
    const host::ByteBufferPtr string = f.Buffer("string", 80);
    f.Start();
    SetStatusHandling(f);
    // In a normal run DisplayCancelled() is false, so the way out is an abort check inside one of
    // the calls, which leaves the body.
    do {
        f.ReadParameter(kDiagnosisCode, status);
        // Both results are dropped, so a reported error does not by itself abort the display as it
        // would through AbortOnReports.
        f.ResponseCodeReport(kReadUnitParameter, status);
        f.CommStatusReport(status);
        diagnose_code = f.IntValue("v_diagnosecode");
        const DiagnosisBit& entry = DiagnosisBitOf(diagnose_code);
        bit = entry.bit;
        var = entry.var;
        // The range test keeps the index var - 1 within the four names. Code 45 gives bit 1 and
        // var 2, so the text comes from xmtr_specific_status_1.
        if (var >= 1 && var <= 4) {
            f.GetStatusCodeString(kTransmitterStatus[var - 1], bit, string);
            // The one-second delay also paces the loop: the code is read again after each display.
            f.Delay(1, string->GetText());
        }
        if (var == 0) f.Delay(1, "No errors detected|de|Keine Fehler erkannt");
    } while (!DisplayCancelled(f));
}

void ShowSoftwareVersion(MethodFrame& f) {
    std::vector<int32_t>& ids = f.Ids("ids", 2);
    int32_t& software_ver = f.Long("software_ver");
    float& soft_ver_anzeige = f.Single("soft_ver_anzeige");
    f.Start();
    // The version is an unsigned 16-bit value: its bit pattern read as such.
    soft_ver_anzeige = static_cast<float>(static_cast<uint16_t>(f.IntValue("v_software_version"))) + 0.5f;
    // Adding 0.5 and cutting the fraction rounds to the nearest integer: 234 becomes 234.5, then
    // 234 again.
    software_ver = static_cast<int32_t>(soft_ver_anzeige);  // toward zero
    // The divisor is a double, so 234 gives 2.34; integer division would give 2. The result goes
    // back into the local that the prompt names.
    soft_ver_anzeige = static_cast<float>(software_ver / 100.0);
    ids[0] = f.GetVariableId("v_software_version");
    f.Acknowledge("%[L]{0}   %[5.2f]{soft_ver_anzeige}", MethodFrame::PromptIds(ids));
}

void ShowHardwareVersion(MethodFrame& f) {
    std::vector<int32_t>& ids = f.Ids("ids", 2);
    int32_t& hardware_ver_part1 = f.Long("hardware_ver_part1");
    int32_t& hardware_ver_part2 = f.Long("hardware_ver_part2");
    f.Start();
    hardware_ver_part1 = static_cast<uint16_t>(f.IntValue("v_hardware_version"));  // unsigned 16-bit
    // The low byte must be taken first, because the next line overwrites part1 with the high byte.
    // 0x0205 splits into 2 and 5.
    hardware_ver_part2 = hardware_ver_part1 & 0xFF;
    hardware_ver_part1 = BinaryShift::RShift(host::Variant::Long(hardware_ver_part1), 8).AsLong();
    ids[0] = f.GetVariableId("v_hardware_version");
    // A single digit needs a literal zero before it: low byte 5 is shown as .05, while 10 is shown
    // as .10. Without the zero, 5 could be taken for 50.
    if (hardware_ver_part2 > 9) {
        f.Acknowledge("%[L]{0}   %[2u]{hardware_ver_part1}.%[2u]{hardware_ver_part2}", MethodFrame::PromptIds(ids));
    } else {
        f.Acknowledge("%[L]{0}   %[2u]{hardware_ver_part1}.0%[1u]{hardware_ver_part2}", MethodFrame::PromptIds(ids));
    }
}

void SetDefaultValues(MethodFrame& f) {
    const host::ByteBufferPtr status = f.Buffer("status", 3);
    int32_t& rc = f.Long("rc");
    std::vector<int32_t>& ids = f.Ids("ids", 2);
    f.Start();
    SetStatusHandling(f);
    ids[0] = f.GetVariableId("v_set_default");
    rc = f.SelectFromList(kLabelPrompt,
                          "No reset     ;Device  reset;Sensor  reset;General reset"
                          "|de|Kein Reset   ;Geraete Reset;Sensor  Reset;General Reset",
                          MethodFrame::PromptIds(ids));
    // The choice counts from 0, the "No reset" entry, so 1 to 3 are the real resets and anything
    // else ends here.
    if (rc < 1 || rc > 3) {
        f.Abort();
        return;  // "No reset": nothing is written
    }
    // WriteParameter takes only the element number, so the choice has to be in the variable before
    // the write.
    f.AssignLong("v_set_default", rc);
    f.Acknowledge("Attention! data are to be reset|de|Achtung! Werte werden zurueckgesetzt");
    f.WriteParameter(kSetDefault, status);
    f.AbortOnReports(kWriteUnitParameter, status);
    f.Delay(5, "Please wait...|de|Bitte warten...");
    // Must come before Abort(), which ends even a successful reset: the device is then re-read by
    // the abort method. The earlier aborts happen before this registration, so they do not start
    // the re-read from here.
    f.AddAbortMethod("m_update_matrix");
    f.Abort();
}

void UpdateMatrix(MethodFrame& f) {
    const host::ByteBufferPtr status = f.Buffer("status", 3);
    uint8_t& comm_status = f.Byte("comm_status");
    f.Start();
    host::MethodContext& c = f.Context();
    c.SetRetryCount(10);
    c.SetCommErrorAction(0);
    c.SetDeviceStatusAction(255, 0);
    c.SetXmtrCommErrorAction(0);
    c.SetXmtrDeviceStatusAction(255, 0);
    SetReadBackHandling(f);
    // SetReadBackHandling has just set both response code masks to 255; these two calls bring them
    // back to 127, so they must follow it. Its no-device actions stay in force.
    c.SetResponseCodeAction(127, 0);
    c.SetXmtrResponseCodeAction(127, 0);
    // Each status overwrites the last one in the shared buffer, so byte 1 is gathered by OR after
    // every read. 0x08 from one read and 0x40 from another give 0x48, and thus two messages at the
    // end, however many reads failed.
    const auto collect = [&] { comm_status |= status->GetByte(1); };
    for (const int32_t command : kIdentityCommands) {
        f.Send(command, status);
        collect();
    }
    for (const int32_t n : kMatrixParameters) {
        f.ReadParameter(n, status);
        collect();
    }
    // Medium 1 reads both parameters 17 and 19, 2 and 3 read only 19, and other values read
    // neither. The setting is fetched after the loop above has re-read the device.
    const int32_t medium = f.IntValue("v_temp_komp_medium");
    if (medium == 1) {
        f.ReadParameter(kAlphaLinear, status);
        collect();
    }
    if (medium >= 1 && medium <= 3) {
        f.ReadParameter(kReferenceTemperature, status);
        collect();
    }
    const int32_t compensation = f.IntValue("v_temp_komp_art");
    if (compensation == 1 || compensation == 2) {
        f.ReadParameter(kTemperatureOffset, status);
        collect();
    }
    f.ShowCommStatusBits(comm_status);
}

void ResetConfigurationChangedFlag(MethodFrame& f) {
    const host::ByteBufferPtr status = f.Buffer("status", 3);
    f.Start();
    host::MethodContext& c = f.Context();
    c.SetCommErrorAction(0);
    c.SetXmtrCommErrorAction(0);
    c.SetDeviceStatusAction(255, 0);
    c.SetXmtrDeviceStatusAction(255, 0);
    f.Send(38, status);  // reset_configuration_change_flag
    // The result is dropped: a response code is shown, but no abort is requested for it.
    f.ResponseCodeReport(38, status);
}

}  // namespace zorqlt
