/*
 * Works out which diagnoses are active and condenses them into a diagnosis code, an alarm decision
 * and the device status byte. kDiagnoses ties each number to a position and a status bit, and
 * Raise and Active go through it. ReadDevice runs the whole chain: measured values give the
 * status, and the status decides whether the loop carries the error current. Nothing is remembered
 * here; the status is rebuilt from the state on each call.
 */
#include "diagnosis.h"

#include <cmath>
#include <iterator>

#include "tables.h"

namespace analyser {

namespace {

// Ties a printed number to a byte index and a bit mask in TransmitterStatus; 49, for example, is
// bit 0x08 of byte 1. The row's position also indexes error_current_assignment and sets the
// priority in DiagnosisCode, so reordering rows changes both.
struct DiagnosisRow {
    uint16_t number;
    uint8_t status_byte;
    uint8_t bit;
};

// In the order of the selection list of parameter 128.
constexpr DiagnosisRow kDiagnoses[kDiagnosisCount] = {
    {1, 0, 0x01},  {2, 0, 0x02},  {7, 0, 0x04},   {8, 0, 0x08},   {10, 0, 0x10},  {25, 0, 0x20},  {36, 0, 0x40},
    {37, 0, 0x80}, {45, 1, 0x01}, {46, 1, 0x02},  {47, 1, 0x04},  {49, 1, 0x08},  {50, 1, 0x10},  {55, 1, 0x20},
    {57, 1, 0x40}, {59, 1, 0x80}, {61, 2, 0x01},  {63, 2, 0x02},  {64, 2, 0x04},  {77, 2, 0x08},  {78, 2, 0x10},
    {79, 2, 0x20}, {80, 2, 0x40}, {100, 2, 0x80}, {101, 3, 0x01}, {106, 3, 0x02}, {116, 3, 0x04}, {150, 3, 0x08},
};

// Electronics and sensor faults: the device malfunctions.
constexpr uint16_t kMalfunctions[] = {1, 2, 7, 8, 10};
// Conductivity below or above the sensor's range; the next list holds the same pair for
// temperature.
constexpr uint16_t kPrimaryOutOfLimitsDiagnoses[] = {55, 57};
constexpr uint16_t kNonPrimaryOutOfLimitsDiagnoses[] = {59, 61};
constexpr uint16_t kSaturationDiagnoses[] = {63, 64};

// Pairs a diagnosis with the test that raises it. Numbers without a test here, such as 1 or 45,
// can only come from latched or forced bits.
struct Condition {
    uint16_t number;
    bool (*active)(const DeviceState&, const ProcessValues&);
};

bool IsReversedRange(const DeviceState& s, const ProcessValues&) {
    return s.configuration.lower_range > s.configuration.upper_range;
}
bool IsBelowSensorRange(const DeviceState&, const ProcessValues& v) { return v.conductivity < kConductivityLowerLimit; }
// Unlike the fixed lower limit, the upper one depends on the sensor's calibration data.
bool IsAboveSensorRange(const DeviceState& s, const ProcessValues& v) {
    return v.conductivity > ConductivityUpperLimit(s.calibration);
}
bool IsTemperatureLow(const DeviceState&, const ProcessValues& v) { return v.temperature < kTemperatureLowerLimit; }
bool IsTemperatureHigh(const DeviceState&, const ProcessValues& v) { return v.temperature > kTemperatureUpperLimit; }
// Exactly 0 % and exactly 100 % still count as inside the range.
bool IsBelowRange(const DeviceState&, const ProcessValues& v) { return v.percent_of_range < 0; }
bool IsAboveRange(const DeviceState&, const ProcessValues& v) { return v.percent_of_range > 100; }
bool IsOutsideTcTable(const DeviceState&, const ProcessValues& v) { return v.outside_tc_table; }
bool IsTemperatureOutsideConcentration(const DeviceState&, const ProcessValues& v) {
    return v.temperature_outside_concentration;
}
bool IsConductivityOutsideConcentration(const DeviceState&, const ProcessValues& v) {
    return v.conductivity_outside_concentration;
}
bool IsSpanTooSmall(const DeviceState& s, const ProcessValues&) {
    const Configuration& c = s.configuration;
    // The absolute value lets a reversed range pass this test: 100 to 0 has a span of 100, and
    // only diagnosis 46 reports the reversal.
    return std::abs(c.upper_range - c.lower_range) < PrimaryValueLimits(s).minimum_span;
}
bool IsSimulating(const DeviceState& s, const ProcessValues&) { return s.configuration.ao_simulation == 1; }
bool IsTcTableInvalid(const DeviceState& s, const ProcessValues&) { return !TcTableValid(s.configuration); }

constexpr Condition kConditions[] = {
    {46, IsReversedRange},
    {55, IsBelowSensorRange},
    {57, IsAboveSensorRange},
    {59, IsTemperatureLow},
    {61, IsTemperatureHigh},
    {63, IsBelowRange},
    {64, IsAboveRange},
    {77, IsOutsideTcTable},
    {78, IsTemperatureOutsideConcentration},
    {79, IsConductivityOutsideConcentration},
    {80, IsSpanTooSmall},
    {100, IsSimulating},
    {150, IsTcTableInvalid},
};

template <size_t N>
bool AnyActive(const TransmitterStatus& status, const uint16_t (&numbers)[N]) {
    for (uint16_t n : numbers) {
        if (Active(status, n)) return true;
    }
    return false;
}

}  // namespace

std::optional<size_t> DiagnosisPosition(uint16_t number) {
    for (size_t i = 0; i < std::size(kDiagnoses); ++i) {
        if (kDiagnoses[i].number == number) return i;
    }
    return std::nullopt;
}

// The position counts from 0 and must be below kDiagnosisCount; it is not checked.
uint16_t DiagnosisNumber(size_t position) { return kDiagnoses[position].number; }

// A number that is not in the list leaves the status unchanged, and Active reports such a number
// as inactive.
void Raise(TransmitterStatus& status, uint16_t number) {
    if (const auto i = DiagnosisPosition(number)) status[kDiagnoses[*i].status_byte] |= kDiagnoses[*i].bit;
}

bool Active(const TransmitterStatus& status, uint16_t number) {
    const auto i = DiagnosisPosition(number);
    return i && (status[kDiagnoses[*i].status_byte] & kDiagnoses[*i].bit) != 0;
}

TransmitterStatus CurrentStatus(const DeviceState& state, const ProcessValues& values) {
    TransmitterStatus status{};
    // Latched and forced bits form the base and the conditions only add to it, so a forced fault
    // stays visible even when its own condition is false.
    for (size_t i = 0; i < status.size(); ++i) status[i] = state.latched_status[i] | state.forced_status[i];
    for (const Condition& c : kConditions) {
        if (c.active(state, values)) Raise(status, c.number);
    }
    return status;
}

// List order decides, not severity or time: with 59 and 63 both active the result is 59.
uint16_t DiagnosisCode(const TransmitterStatus& status) {
    for (const DiagnosisRow& row : kDiagnoses) {
        if (Active(status, row.number)) return row.number;
    }
    return 0;
}

bool AlarmPending(const DeviceState& state, const TransmitterStatus& status) {
    for (size_t i = 0; i < std::size(kDiagnoses); ++i) {
        // Both arrays use the list position, so i selects the same diagnosis in each.
        if (state.configuration.error_current_assignment[i] == 1 && Active(status, kDiagnoses[i].number)) return true;
    }
    return false;
}

bool AlarmActive(const DeviceState& state, const TransmitterStatus& status) {
    // With a delay of 0 a pending alarm is active at once; with 10 it is not yet active at 9.5
    // seconds.
    return AlarmPending(state, status) && state.alarm_seconds >= state.configuration.alarm_delay;
}

uint8_t DeviceStatusSummary(const DeviceState& state, const TransmitterStatus& status) {
    uint8_t summary = 0;
    if (AnyActive(status, kMalfunctions)) summary |= kDeviceMalfunction;
    if (status != TransmitterStatus{}) summary |= kMoreStatusAvailable;
    // A fixed output hides saturation, so the two bits are never set together.
    if (OutputFixed(state))
        summary |= kOutputFixed;
    else if (AnyActive(status, kSaturationDiagnoses))
        summary |= kOutputSaturated;
    if (AnyActive(status, kNonPrimaryOutOfLimitsDiagnoses)) summary |= kNonPrimaryOutOfLimits;
    if (AnyActive(status, kPrimaryOutOfLimitsDiagnoses)) summary |= kPrimaryOutOfLimits;
    return summary;
}

Readings ReadDevice(const DeviceState& state) {
    Readings r;
    r.values = Measure(state);
    r.status = CurrentStatus(state, r.values);
    // The current comes last because the alarm decision needs the finished status.
    r.loop_current = LoopCurrent(state, r.values, AlarmActive(state, r.status));
    return r;
}

}  // namespace analyser
