/*
 * Serves reads and writes of the analyser's numbered parameters from one table, kParameters, whose
 * rows carry the wire type, unit, access rule, value check and read and write functions.
 * ReadParameter and WriteParameter find the row by the request's first byte; a write then passes
 * through Store, which applies locking, operation mode and value check in that order before the
 * row's write function runs. All values travel as double between the wire and the state. A reply
 * that carries data is built from the state as it stands at that moment, so after a write it shows
 * what was really stored.
 */
#include "parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "diagnosis.h"
#include "measurement.h"
#include "response_codes.h"
#include "service.h"
#include "sequencer.h"
#include "tables.h"

namespace analyser {

namespace {

// Request: index, unit, value; reply: index, unit, value.
constexpr size_t kIndexBytes = 1;
// The index and the unit byte, which precede the value in a write request and in a reply.
constexpr size_t kHeaderBytes = 2;

// ---- checks ----------------------------------------------------------------

// Compared in single precision, as the values come on the wire: a limit
// written as a FLOAT is inside its own range.
constexpr ValueCheck InRange(double min, double max) { return ValueCheck(min, max); }

// Both limits are inclusive. The nearest value handed back is the limit that was crossed, which
// Store writes in place of the request where the row clamps.
Verdict CheckRange(const ValueCheck& range, double value) {
    const float single = static_cast<float>(value);
    if (single > static_cast<float>(range.max)) return {Verdict::kTooHigh, range.max};
    if (single < static_cast<float>(range.min)) return {Verdict::kTooLow, range.min};
    return {};
}

// The accepted units are single codes rather than a range, so there is no nearest value to offer;
// the 0 is only a filler, as Store refuses kInvalid without looking at it.
Verdict PrimaryUnitEntry(const DeviceState&, double value) {
    for (uint8_t unit : {kUnitMicroSiemensPerCm, kUnitMilliSiemensPerCm, kUnitSiemensPerMeter, kUnitPercent}) {
        if (value == unit) return {};
    }
    return {Verdict::kInvalid, 0};
}

// The limits are worked out for each check, because they depend on the primary unit and, for
// conductivity, on the cell constant and installation factor. In percent they are 0 and 100; in
// uS/cm the upper one is 1000 times its mS/cm value.
Verdict RangeValue(const DeviceState& state, double value) {
    const PrimaryLimits limits = PrimaryValueLimits(state);
    if (value > limits.upper) return {Verdict::kTooHigh, limits.upper};
    if (value < limits.lower) return {Verdict::kTooLow, limits.lower};
    return {};
}

// A point of a table, from 1 to its number of points.
template <auto Table>
Verdict PointNumber(const DeviceState& state, double value) {
    // The bound is the table's present number of points, not its capacity: with 5 points in use,
    // selecting point 6 is too high even if the table has more slots.
    const uint8_t count = (state.configuration.*Table).count;
    if (value > count) return {Verdict::kTooHigh, static_cast<double>(count)};
    if (value < 1) return {Verdict::kTooLow, 1};
    return {};
}

// ---- plain fields ------------------------------------------------------------

template <auto Group, auto Member>
double ReadField(const DeviceState& state) {
    return static_cast<double>((state.*Group).*Member);
}

// The cast to the field's own type relies on CheckValue having run first: it has refused NaN,
// fractions for integer rows and values outside the row's limits. The 0 returned is the response
// code for success.
template <auto Group, auto Member>
uint8_t WriteField(DeviceState& state, double value) {
    auto& field = (state.*Group).*Member;
    field = static_cast<std::remove_reference_t<decltype(field)>>(value);
    return 0;
}

// Pairs the reader and writer of one member, named by its group in DeviceState and its place in
// that group. It suits only members whose change needs no follow-up; the others get write
// functions of their own below.
template <auto Group, auto Member>
constexpr ParameterAccess kField{&ReadField<Group, Member>, &WriteField<Group, Member>};

template <auto Member>
constexpr ParameterAccess kConfig = kField<&DeviceState::configuration, Member>;

// ---- the device's own values -------------------------------------------------

double PrimaryValue(const DeviceState& s) { return Measure(s).primary_value; }
// Runs the whole measuring chain on each read; nothing is cached, so the value follows the
// simulated time and the configuration.
double MeasuredTemperature(const DeviceState& s) { return Measure(s).temperature; }
double OperationMode(const DeviceState& s) { return s.operation_mode; }
// Derived from the stored air conductance, so it changes when the cell constant or installation
// factor does, without a new airset.
double ShownAirset(const DeviceState& s) { return AirsetValue(s.calibration); }
double ConcentrationTableStatus(const DeviceState& s) { return s.configuration.concentration_table_status; }
double TcStatus(const DeviceState& s) { return TcTableStatus(s.configuration); }
double DiagnosisCodeNow(const DeviceState& s) { return DiagnosisCode(ReadDevice(s).status); }
// Answers for the diagnosis chosen through parameter 128, so a client has to write 128 before
// reading 129.
double SelectedDiagnosisActive(const DeviceState& s) {
    return Active(ReadDevice(s).status, DiagnosisNumber(s.configuration.selected_diagnosis)) ? 1 : 0;
}
double SoftwareVersion(const DeviceState&) { return kSoftwareVersion; }
double HardwareVersion(const DeviceState&) { return kHardwareVersion; }
// A reset is an action and leaves no value behind, so parameter 149 reads as this constant.
double NoReset(const DeviceState&) { return kNoReset; }

// ---- values with side effects ------------------------------------------------

double PrimaryUnit(const DeviceState& s) { return s.configuration.pv_unit; }
// Goes through ChangePrimaryUnit because the range values are held in the primary unit. From mS/cm
// to uS/cm an upper range of 200 becomes 200000; a change to percent sets the range to 0 to 10.
// Storing the unit alone would leave the old numbers under a new unit.
uint8_t WritePrimaryUnit(DeviceState& s, double v) {
    ChangePrimaryUnit(s.configuration, static_cast<uint8_t>(v));
    return 0;
}

double RemoteCalibration(const DeviceState& s) { return s.remote_calibration; }
// The sequencer decides whether the command is acceptable now; its response code goes back to the
// client unchanged through Store.
uint8_t WriteRemoteCalibrationCommand(DeviceState& s, double v) {
    return WriteRemoteCalibration(s, static_cast<uint8_t>(v));
}

// The written number selects an action on the table and is not stored here; a read of parameter 81
// returns the process_table field.
uint8_t WriteConcentrationTableAction(DeviceState& s, double v) {
    RunConcentrationTableAction(s.configuration, static_cast<uint8_t>(v));
    return 0;
}

// The tables: the number of points (the selection follows it down), the
// selected point, and the values of the selected point. An edit of the
// concentration table waits to be accepted; the TC table is used at once.
void TableEdited(Configuration& c, const ConcentrationTable&) { MarkConcentrationTableEdited(c); }
// The overload is picked by the table's type, which lets the shared writers below call TableEdited
// without knowing which table they change.
void TableEdited(Configuration&, const TcTable&) {}

template <auto Table>
double ReadPointCount(const DeviceState& s) {
    return (s.configuration.*Table).count;
}

// Sets the count before adjusting the selection, since the selection is measured against the new
// count. Point values are left alone, including those past a lowered count.
template <auto Table>
uint8_t WritePointCount(DeviceState& s, double v) {
    auto& table = s.configuration.*Table;
    table.count = static_cast<uint8_t>(v);
    // Keeps the selection from pointing past the last point: with point 8 of 10 selected, a count
    // of 5 moves it to 5. Raising the count leaves it where it is.
    table.selected = std::min(table.selected, table.count);
    TableEdited(s.configuration, table);
    return 0;
}

template <auto Table>
double ReadSelectedPoint(const DeviceState& s) {
    return (s.configuration.*Table).selected;
}

// Moves only the cursor that parameters 84 to 86 or 98 and 99 work through. No table content
// changes, so TableEdited is not called.
template <auto Table>
uint8_t WriteSelectedPoint(DeviceState& s, double v) {
    (s.configuration.*Table).selected = static_cast<uint8_t>(v);
    return 0;
}

template <auto Table, auto Member>
double ReadPointValue(const DeviceState& s) {
    return (s.configuration.*Table).Selected().*Member;
}

// Writes one coordinate of the selected point, so a client selects the point first and then sends
// its values one by one; each of them counts as an edit.
template <auto Table, auto Member>
uint8_t WritePointValue(DeviceState& s, double v) {
    auto& table = s.configuration.*Table;
    table.Selected().*Member = v;
    TableEdited(s.configuration, table);
    return 0;
}

template <auto Table>
constexpr ParameterAccess kPointCount{&ReadPointCount<Table>, &WritePointCount<Table>};
template <auto Table>
constexpr ParameterAccess kSelectedPoint{&ReadSelectedPoint<Table>, &WriteSelectedPoint<Table>};
template <auto Table, auto Member>
constexpr ParameterAccess kPointValue{&ReadPointValue<Table, Member>, &WritePointValue<Table, Member>};

// Shared by the rows for temperatures a user enters; the temperature offset has narrower limits of
// its own, and measured temperatures are not checked against it.
constexpr ValueCheck kTemperatureRange = InRange(kTemperatureLowerLimit, kTemperatureUpperLimit);

constexpr auto kConcentrations = &Configuration::concentration_table;
constexpr auto kTcs = &Configuration::tc_table;

// Parameter 130 is a window on one array element, the one chosen by parameter 128. The index is
// not checked here; the range in row 128 keeps it between 0 and kDiagnosisCount - 1.
double ErrorCurrentAssignment(const DeviceState& s) {
    return s.configuration.error_current_assignment[s.configuration.selected_diagnosis];
}
uint8_t WriteErrorCurrentAssignment(DeviceState& s, double v) {
    s.configuration.error_current_assignment[s.configuration.selected_diagnosis] = static_cast<uint8_t>(v);
    return 0;
}

// Passes the present installation factor along, because the measuring range depends on the product
// of both. Halving the cell constant can lower the upper limit from 2000 to 1000 mS/cm, and an
// upper range of 1500 is then pulled down to 1000.
uint8_t WriteCellConstant(DeviceState& s, double v) {
    ChangeCellFactors(s, v, s.calibration.factor);
    return 0;
}

uint8_t WriteInstallationFactor(DeviceState& s, double v) {
    ChangeCellFactors(s, s.calibration.zellkonstante, v);
    return 0;
}

// The locking code: a code written while unlocked locks the device with it
// (0 leaves it unlocked); the same code written again unlocks it; any other
// code, and every code while the hardware switch locks it, is refused.
double LockingCode(const DeviceState& s) { return s.locking_code; }
// Store lets this row through even while the device is locked, so the refusal has to happen here.
// For example, 1234 locks an unlocked device, 1111 then returns kWriteProtected and changes
// nothing, and a second 1234 unlocks it.
uint8_t WriteLockingCode(DeviceState& s, double v) {
    const auto code = static_cast<uint16_t>(v);
    if (s.locking_code == kUnlocked) s.locking_code = code;
    else if (s.locking_code != kHardwareLock && code == s.locking_code) s.locking_code = kUnlocked;
    else return kWriteProtected;
    return 0;
}

// The reply is built after the reset and reads NoReset, so it doesn't echo the number that was
// sent.
uint8_t WriteFactoryReset(DeviceState& s, double v) {
    FactoryReset(s, static_cast<uint8_t>(v));
    return 0;
}

// Leaves the write function null. MayWrite refuses rows with read-only access before Store could
// call it, so such a row must keep Access::kReadOnly.
constexpr ParameterAccess ReadOnly(double (*read)(const DeviceState&)) { return {read, nullptr}; }

using W = WireType;
using A = Access;
using C = Configuration;

// Each row gives index, name, wire type, width in bytes, unit name, access, whether to clamp,
// value check, and the read and write pair. Index and name must be unique, as the lookups stop at
// the first match. Only the calibration entries 32, 33 and 35 clamp: 2500 written to 32 is stored
// as 2000, while other numeric rows refuse a value out of range.
constexpr ParameterRow kParameters[] = {
    {0, "v_dummy", W::kFloat, 4, "v_pv_unit", A::kReadOnly, false, nullptr, ReadOnly(PrimaryValue)},
    {1, "v_temperature_parameter", W::kFloat, 4, "v_temp_mess_unit", A::kReadOnly, false, nullptr,
          ReadOnly(MeasuredTemperature)},
    {2, "v_state_operation_mode", W::kEnumerated, 2, "v_no_unit", A::kReadOnly, false, nullptr,
          ReadOnly(OperationMode)},
    {3, "v_pv_unit", W::kEnumerated, 1, "v_no_unit", A::kSetting, false, PrimaryUnitEntry,
          {PrimaryUnit, WritePrimaryUnit}},
    {4, "v_input_damping", W::kUnsigned, 1, "v_no_unit", A::kSetting, false, InRange(1.0, 10.0),
          kConfig<&C::input_damping>},
    {5, "v_lower_range_value", W::kFloat, 4, "v_range_value_unit", A::kSetting, false, RangeValue,
          kConfig<&C::lower_range>},
    {6, "v_upper_range_value", W::kFloat, 4, "v_range_value_unit", A::kSetting, false, RangeValue,
          kConfig<&C::upper_range>},
    {16, "v_remote_calibration", W::kUnsigned, 1, "v_unit_remote_calibration", A::kCalibrationCommand, false,
          InRange(0.0, double{kHighestCalibrationCommand}), {RemoteCalibration, WriteRemoteCalibrationCommand}},
    {17, "v_alpha_komp_lin", W::kFloat, 4, "v_perc_per_kelvin_unit", A::kSetting, false, InRange(0.0, 10.0),
          kConfig<&C::alpha_komp_lin>},
    {18, "v_temp_komp_medium", W::kEnumerated, 1, "v_no_unit", A::kSetting, false, InRange(0.0, 3.0),
          kConfig<&C::temp_komp_medium>},
    {19, "v_bezugstemperatur", W::kFloat, 4, "v_temp_bezug_unit", A::kSetting, false, kTemperatureRange,
          kConfig<&C::bezugstemperatur>},
    {20, "v_airset_value", W::kFloat, 4, "v_airset_unit", A::kReadOnly, false, nullptr, ReadOnly(ShownAirset)},
    {21, "v_zellkonstante", W::kFloat, 4, "v_zk_unit", A::kSetting, false, InRange(kCellConstantMin, kCellConstantMax),
          {ReadField<&DeviceState::calibration, &SensorCalibration::zellkonstante>, WriteCellConstant}},
    {22, "v_factor", W::kFloat, 4, "v_no_unit", A::kSetting, false, InRange(kFactorMin, kFactorMax),
          {ReadField<&DeviceState::calibration, &SensorCalibration::factor>, WriteInstallationFactor}},
    {23, "v_temp_komp_art", W::kEnumerated, 1, "v_no_unit", A::kSetting, false, InRange(0.0, 2.0),
          kConfig<&C::temp_komp_art>},
    {24, "v_mtc_temperatur", W::kFloat, 4, "v_temperature_unit", A::kSetting, false, kTemperatureRange,
          kConfig<&C::mtc_temperatur>},
    {25, "v_temp_offset", W::kFloat, 4, "v_temp_offset_unit", A::kSetting, false,
          InRange(kTempOffsetMin, kTempOffsetMax),
          kField<&DeviceState::calibration, &SensorCalibration::temp_offset>},
    {32, "v_leitfaehloesung", W::kFloat, 4, "v_cal_loesung_unit", A::kCalibrationEntry, true,
          InRange(0.0, 2000.0), kConfig<&C::leitfaehloesung>},
    {33, "v_cal_alpha_komp_lin", W::kFloat, 4, "v_perc_per_kelvin_unit", A::kCalibrationEntry, true,
          InRange(0.0, 10.0), kConfig<&C::cal_alpha_komp_lin>},
    {35, "v_cal_temperature", W::kFloat, 4, "v_temperature_unit", A::kCalibrationEntry, true,
          kTemperatureRange, kConfig<&C::cal_temperature>},
    {41, "v_auto_hold_bei_cal", W::kEnumerated, 1, "v_no_unit", A::kSetting, false, InRange(0.0, 1.0),
          kConfig<&C::auto_hold>},
    {80, "v_select_substance", W::kEnumerated, 1, "v_no_unit", A::kSetting, false, InRange(0.0, 4.0),
          kConfig<&C::select_substance>},
    {81, "v_process_table", W::kEnumerated, 1, "v_no_unit", A::kSetting, false, InRange(0.0, 3.0),
          {ReadField<&DeviceState::configuration, &C::process_table>, WriteConcentrationTableAction}},
    {82, "v_anz_stuetzpunkte_lv5", W::kUnsigned, 1, "v_no_unit", A::kSetting, false,
          InRange(5.0, double{kConcentrationTableSlots}), kPointCount<kConcentrations>},
    {83, "v_ausw_stuetzpunkt_lv5", W::kUnsigned, 1, "v_no_unit", A::kSetting, false, PointNumber<kConcentrations>,
          kSelectedPoint<kConcentrations>},
    {84, "v_table_concentration", W::kFloat, 4, "v_concentration_unit", A::kSetting, false, InRange(0.0, 99.99),
          kPointValue<kConcentrations, &ConcentrationPoint::concentration>},
    {85, "v_table_temp_lv5", W::kFloat, 4, "v_temperature_unit", A::kSetting, false, kTemperatureRange,
          kPointValue<kConcentrations, &ConcentrationPoint::temperature>},
    {86, "v_table_conductivity", W::kFloat, 4, "v_conductivity_unit", A::kSetting, false, InRange(0.0, 2000.0),
          kPointValue<kConcentrations, &ConcentrationPoint::conductivity>},
    {87, "v_table_status_lv5", W::kEnumerated, 1, "v_no_unit", A::kReadOnly, false, nullptr,
          ReadOnly(ConcentrationTableStatus)},
    {96, "v_anz_stuetzpunkte", W::kUnsigned, 1, "v_no_unit", A::kSetting, false,
          InRange(2.0, double{kTcTableSlots}), kPointCount<kTcs>},
    {97, "v_ausw_stuetzpunkt", W::kUnsigned, 1, "v_no_unit", A::kSetting, false, PointNumber<kTcs>,
          kSelectedPoint<kTcs>},
    {98, "v_tk_tab_temperature", W::kFloat, 4, "v_temperature_unit", A::kSetting, false, kTemperatureRange,
          kPointValue<kTcs, &TcPoint::temperature>},
    {99, "v_alpha_tk_tab", W::kFloat, 4, "v_perc_per_kelvin_unit", A::kSetting, false, InRange(0.0, 10.0),
          kPointValue<kTcs, &TcPoint::alpha>},
    {100, "v_table_status_lv6", W::kEnumerated, 1, "v_no_unit", A::kReadOnly, false, nullptr, ReadOnly(TcStatus)},
    {128, "v_auswahl_diag", W::kEnumerated, 1, "v_no_unit", A::kSetting, false,
          InRange(0.0, double{kDiagnosisCount - 1}), kConfig<&C::selected_diagnosis>},
    {129, "v_fehlerstatus", W::kEnumerated, 1, "v_no_unit", A::kReadOnly, false, nullptr,
          ReadOnly(SelectedDiagnosisActive)},
    {130, "v_fehlerstromzuordnung", W::kEnumerated, 1, "v_no_unit", A::kSetting, false, InRange(0.0, 1.0),
          {ErrorCurrentAssignment, WriteErrorCurrentAssignment}},
    {131, "v_fehlerstromverzoegerung", W::kUnsigned, 1, "v_strom_verz_unit", A::kSetting, false,
          InRange(0.0, 30.0), kConfig<&C::alarm_delay>},
    {137, "v_verriegelung", W::kUnsigned, 2, "v_no_unit", A::kLocking, false, InRange(0.0, 9998.0),
          {LockingCode, WriteLockingCode}},
    {144, "v_diagnosecode", W::kUnsigned, 2, "v_no_unit", A::kReadOnly, false, nullptr,
          ReadOnly(DiagnosisCodeNow)},
    {147, "v_software_version", W::kUnsigned, 2, "v_no_unit", A::kReadOnly, false, nullptr,
          ReadOnly(SoftwareVersion)},
    {148, "v_hardware_version", W::kUnsigned, 2, "v_no_unit", A::kReadOnly, false, nullptr,
          ReadOnly(HardwareVersion)},
    {149, "v_set_default", W::kEnumerated, 1, "v_no_unit", A::kSetting, false, InRange(0.0, 3.0),
          {NoReset, WriteFactoryReset}},
    {152, "v_ao_simulation", W::kEnumerated, 1, "v_no_unit", A::kSetting, false, InRange(0.0, 1.0),
          kConfig<&C::ao_simulation>},
    {153, "v_ao_simulation_value", W::kFloat, 4, "v_ao_sim_val_unit", A::kSetting, false, InRange(4.0, 22.0),
          kConfig<&C::ao_simulation_value>},
};

// Ties a unit name used in kParameters to its code on the wire; the code is ignored where
// follows_primary is set.
struct UnitRow {
    const char* name;
    uint8_t code;
    bool follows_primary;  // the unit of the primary value, whatever it is
};

// A new unit name in kParameters needs a row here, or UnitCode reports kUnitNone for it.
constexpr UnitRow kUnits[] = {
    {"v_pv_unit", 0, true},
    {"v_range_value_unit", 0, true},
    {"v_no_unit", kUnitNone, false},
    {"v_unit_remote_calibration", kUnitNone, false},
    {"v_temp_mess_unit", kUnitDegC, false},
    {"v_temp_bezug_unit", kUnitDegC, false},
    {"v_temperature_unit", kUnitDegC, false},
    {"v_temp_offset_unit", kUnitDegC, false},
    {"v_perc_per_kelvin_unit", kUnitPercentPerKelvin, false},
    {"v_airset_unit", kUnitMicroSiemensPerCm, false},
    {"v_zk_unit", kUnitPerCm, false},
    {"v_cal_loesung_unit", kUnitMilliSiemensPerCm, false},
    {"v_conductivity_unit", kUnitMilliSiemensPerCm, false},
    {"v_concentration_unit", kUnitPercent, false},
    {"v_strom_verz_unit", kUnitSeconds, false},
    {"v_ao_sim_val_unit", kUnitMilliAmpere, false},
};

void PutValue(Bytes& out, const ParameterRow& row, double value) {
    if (row.type == WireType::kFloat) {
        PutFloat(out, value);
    } else {
        // The largest number the width can hold, 255 for one byte and 65535 for two. Clamping to
        // it first matters because converting a negative or oversized double to an unsigned
        // integer is undefined.
        const double largest = std::ldexp(1.0, 8 * row.width) - 1;
        PutUnsigned(out, static_cast<uint32_t>(std::clamp(value, 0.0, largest)), row.width);
    }
}

// Counterpart of PutValue. The caller must have made sure that row.width bytes follow the offset,
// as WriteParameter does.
double GetValue(std::span<const uint8_t> bytes, size_t offset, const ParameterRow& row) {
    if (row.type == WireType::kFloat) return GetFloat(bytes, offset);
    return GetUnsigned(bytes, offset, row.width);
}

Bytes ReplyData(const ParameterRow& row, const DeviceState& state) {
    Bytes data{row.index, UnitCode(row, state)};
    PutValue(data, row, WireValue(row, state));
    return data;
}

// Settings can change only while measuring, and calibration entries only outside it, so a running
// calibration keeps the settings it started with. Commands and the locking code are open in every
// mode; the default refuses read-only rows.
bool MayWrite(const ParameterRow& row, const DeviceState& state) {
    switch (row.access) {
        case Access::kSetting:
            return state.operation_mode == kStateMeasuring;
        case Access::kCalibrationEntry:
            return state.operation_mode != kStateMeasuring;
        case Access::kCalibrationCommand:
        case Access::kLocking:
            return true;
        default:
            return false;
    }
}

// The order decides which code a client sees: on a locked device even a read-only parameter
// answers kWriteProtected, not kAccessRestricted. The value is judged only once the write is
// allowed at all.
uint8_t Store(DeviceState& state, const ParameterRow& row, double value) {
    if (WriteProtected(state) && row.access != Access::kLocking) return kWriteProtected;
    if (!MayWrite(row, state)) return kAccessRestricted;
    const Verdict verdict = CheckValue(row, state, value);
    switch (verdict.kind) {
        case Verdict::kInvalid:
            return kInvalidSelection;
        case Verdict::kTooHigh:
        case Verdict::kTooLow:
            // Without clamping nothing is written and the old value stays.
            if (!row.clamps) return verdict.kind == Verdict::kTooHigh ? kValueTooHigh : kValueTooLow;
            // Stores the crossed limit and reports kSetToNearest, which tells the client that its
            // value was replaced; the write function's own code is not used here.
            row.value.write(state, verdict.nearest);
            return kSetToNearest;
        default:
            // The write function has the last word, as the locking code and the calibration
            // command can still refuse a value that passed the check.
            return row.value.write(state, value);
    }
}

}  // namespace

// Returns null for an unknown index. The pointer leads into the constant table, so it stays valid
// and nobody has to free it.
const ParameterRow* FindParameter(uint8_t index) {
    for (const ParameterRow& row : kParameters) {
        if (row.index == index) return &row;
    }
    return nullptr;
}

// Matches the whole name, case included, and returns null when there is none.
const ParameterRow* FindParameter(const std::string& name) {
    for (const ParameterRow& row : kParameters) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

std::span<const ParameterRow> Parameters() { return kParameters; }

// Names are compared as text, since equal literals need not share an address. For rows that follow
// the primary value the code is taken from the state, so the range parameters report the new unit
// right after parameter 3 is written.
uint8_t UnitCode(const ParameterRow& row, const DeviceState& state) {
    for (const UnitRow& unit : kUnits) {
        if (std::strcmp(unit.name, row.unit) != 0) continue;
        return unit.follows_primary ? state.configuration.pv_unit : unit.code;
    }
    return kUnitNone;
}

// Rounds a FLOAT to single precision, the form in which it is sent, so that 0.1 comes back as
// about 0.1000000015. Integer types pass unchanged.
double WireValue(const ParameterRow& row, const DeviceState& state) {
    const double value = row.value.read(state);
    return row.type == WireType::kFloat ? static_cast<float>(value) : value;
}

Verdict CheckValue(const ParameterRow& row, const DeviceState& state, double value) {
    // NaN has to go first: it compares false with both limits and would otherwise pass CheckRange
    // as a good value.
    if (std::isnan(value)) return {Verdict::kInvalid, 0};
    // A fraction would be cut off by the cast on storing, 2.5 becoming 2. Values decoded from a
    // request are whole already; this guards callers that bring their own double.
    if (row.type != WireType::kFloat && value != std::floor(value)) return {Verdict::kInvalid, 0};
    // A row has either a rule that looks at the state or a fixed range; the rule wins when
    // present.
    Verdict verdict = row.check.rule ? row.check.rule(state, value) : CheckRange(row.check, value);
    // Too high or too low means little for a list of choices, so 4 for parameter 18, which takes 0
    // to 3, ends as kInvalidSelection instead of kValueTooHigh.
    if (row.type == WireType::kEnumerated && verdict.kind != Verdict::kOk) verdict.kind = Verdict::kInvalid;
    return verdict;
}

// Only the index byte is used and further bytes are ignored. Without a known row there is no unit
// or value to report, so these errors carry no data.
CommandReply ReadParameter(const DeviceState& state, std::span<const uint8_t> request) {
    if (request.size() < kIndexBytes) return {kTooFewDataBytes, {}};
    const ParameterRow* row = FindParameter(request[0]);
    if (row == nullptr) return {kInvalidSelection, {}};
    return {0, ReplyData(*row, state)};
}

// The unit byte of the request is not examined: the value is taken to be in the parameter's
// present unit, which the reply states.
CommandReply WriteParameter(DeviceState& state, std::span<const uint8_t> request) {
    if (request.size() < kIndexBytes) return {kTooFewDataBytes, {}};
    const ParameterRow* row = FindParameter(request[0]);
    if (row == nullptr) return {kInvalidSelection, {}};
    // A FLOAT needs 6 bytes in all, a one-byte value 3. The row is known by now, so even this
    // error returns the present value.
    if (request.size() < kHeaderBytes + row->width) return {kTooFewDataBytes, ReplyData(*row, state)};
    const uint8_t code = Store(state, *row, GetValue(request, kHeaderBytes, *row));
    return {code, ReplyData(*row, state)};
}

}  // namespace analyser
