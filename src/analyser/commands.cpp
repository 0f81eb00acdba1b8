/*
 * Carries out HART commands on the device state. Execute looks the number up in a table and runs
 * its handler, which checks the request, changes the state if nothing speaks against it and
 * returns a response code with data. Write handlers that echo a value read it back from the state,
 * so a refused write answers with the value still in force. Execute alone raises the
 * configuration-changed flag, judging by the table row and the response code, so handlers need not
 * do it themselves.
 */
#include "commands.h"

#include <cmath>

#include "diagnosis.h"
#include "measurement.h"
#include "response_codes.h"
#include "service.h"

namespace analyser {

namespace {

constexpr uint8_t kUpdateFailure = 8;
constexpr uint8_t kLowerRangeTooHigh = 9;
constexpr uint8_t kLowerRangeTooLow = 10;
constexpr uint8_t kUpperRangeTooHigh = 11;
// Shares the value 11 with kUpperRangeTooHigh: the meaning of such a code depends on the command,
// here 40 rather than 35.
constexpr uint8_t kInMultidropMode = 11;
constexpr uint8_t kUpperRangeTooLow = 12;
constexpr uint8_t kBothRangeValuesOutOfLimits = 13;
constexpr uint8_t kSpanTooSmall = 14;

constexpr uint8_t kExpansionCode = 254;
// Packed ASCII puts four characters into three bytes, so these 6, 12 and 24 bytes hold 8, 16 and
// 32 characters.
constexpr size_t kTagBytes = 6;
constexpr size_t kDescriptorBytes = 12;
constexpr size_t kMessageBytes = 24;
constexpr size_t kDateBytes = 3;
constexpr double kDampingResolution = 0.1;  // s
constexpr double kLowestFixedCurrent = 4;   // mA
constexpr double kHighestFixedCurrent = 22;
constexpr uint16_t kDiagSensorFault = 8;

// NaN counts as above every limit, so that it is refused.
bool Above(double value, double limit) { return !(value <= limit); }

// The codes with which a write still took effect. Set-to-nearest and span-too-small are warnings:
// the value is stored, and Execute counts the write as a configuration change.
bool Accepted(uint8_t code) { return code == 0 || code == kSetToNearest || code == kSpanTooSmall; }

// Why a write command is refused before its data are looked at, or 0:
// too few data bytes, write protection, and for the measuring settings a
// device that is not measuring.
uint8_t Refusal(const DeviceState& state, std::span<const uint8_t> data, size_t needed, bool measuring_setting) {
    // The length comes first, so a handler that gets 0 may index the first `needed` bytes without
    // further checks. Surplus bytes are not refused.
    if (data.size() < needed) return kTooFewDataBytes;
    if (WriteProtected(state)) return kWriteProtected;
    if (measuring_setting && state.operation_mode != kStateMeasuring) return kAccessRestricted;
    return 0;
}

// ---- reply data ----------------------------------------------------------------

Bytes Identity(const DeviceState& s) {
    // The eighth byte shares two values: the hardware revision sits above the three bits of the
    // signaling code, so revision 2 with code 1 gives 2 * 8 + 1 = 17.
    return {kExpansionCode,
            kManufacturerId,
            kDeviceType,
            kRequestPreambles,
            kUniversalRevision,
            kTransmitterRevision,
            kSoftwareRevision,
            static_cast<uint8_t>((s.identity.hardware_revision << 3) | (s.identity.physical_signaling_code & 0x07)),
            kDeviceFlags,
            static_cast<uint8_t>(s.identity.device_id >> 16),
            static_cast<uint8_t>(s.identity.device_id >> 8),
            static_cast<uint8_t>(s.identity.device_id)};
}

Bytes Message(const DeviceState& s) {
    Bytes out;
    PutPackedAscii(out, s.communication.message, kMessageCharacters);
    return out;
}

Bytes TagDescriptorDate(const DeviceState& s) {
    const CommunicationSettings& c = s.communication;
    Bytes out;
    PutPackedAscii(out, c.tag, kTagCharacters);
    PutPackedAscii(out, c.descriptor, kDescriptorCharacters);
    out.insert(out.end(), {c.date.day, c.date.month, c.date.years_since_1900});
    return out;
}

Bytes FinalAssemblyNumber(const DeviceState& s) {
    Bytes out;
    PutUnsigned(out, s.communication.final_assembly_number, 3);
    return out;
}

Bytes Damping(const DeviceState& s) {
    Bytes out;
    PutFloat(out, s.configuration.pv_damping);
    return out;
}

// Unit, upper and lower range value, as commands 15 and 35 carry them.
void PutRangeValues(Bytes& out, const DeviceState& s) {
    out.push_back(s.configuration.pv_unit);
    PutFloat(out, s.configuration.upper_range);
    PutFloat(out, s.configuration.lower_range);
}

Bytes RangeValues(const DeviceState& s) {
    Bytes out;
    PutRangeValues(out, s);
    return out;
}

Bytes LoopCurrentData(const DeviceState& s) {
    Bytes out;
    PutFloat(out, ReadDevice(s).loop_current);
    return out;
}

Bytes OneByte(uint8_t value) { return {value}; }

// Commands 1 to 3 report an update failure while the sensor is faulty.
uint8_t UpdateCode(const Readings& r) { return Active(r.status, kDiagSensorFault) ? kUpdateFailure : 0; }

// ---- universal commands --------------------------------------------------------

CommandReply ReadUniqueIdentifier(DeviceState& s, std::span<const uint8_t>) { return {0, Identity(s)}; }

// The value is sent even with the update-failure code, so the host has to look at the code before
// relying on it.
CommandReply ReadPrimaryVariable(DeviceState& s, std::span<const uint8_t>) {
    const Readings r = ReadDevice(s);
    Bytes out{s.configuration.pv_unit};
    PutFloat(out, r.values.primary_value);
    return {UpdateCode(r), out};
}

CommandReply ReadCurrentAndPercent(DeviceState& s, std::span<const uint8_t>) {
    const Readings r = ReadDevice(s);
    Bytes out;
    PutFloat(out, r.loop_current);
    PutFloat(out, r.values.percent_of_range);
    return {UpdateCode(r), out};
}

// Each variable's unit code goes before its value, while the current goes without one: 4 + 1 + 4 +
// 1 + 4 = 14 bytes.
CommandReply ReadDynamicVariables(DeviceState& s, std::span<const uint8_t>) {
    const Readings r = ReadDevice(s);
    Bytes out;
    PutFloat(out, r.loop_current);
    out.push_back(s.configuration.pv_unit);
    PutFloat(out, r.values.primary_value);
    out.push_back(kUnitDegC);
    PutFloat(out, r.values.temperature);
    return {UpdateCode(r), out};
}

CommandReply WritePollingAddress(DeviceState& s, std::span<const uint8_t> data) {
    uint8_t code = Refusal(s, data, 1, false);
    if (code == 0 && data[0] > kHighestPollingAddress) code = kInvalidSelection;
    if (code == 0) s.communication.polling_address = data[0];
    return {code, OneByte(s.communication.polling_address)};
}

CommandReply ReadMessage(DeviceState& s, std::span<const uint8_t>) { return {0, Message(s)}; }

CommandReply ReadTagDescriptorDate(DeviceState& s, std::span<const uint8_t>) { return {0, TagDescriptorDate(s)}; }

// These limits come from the same function CheckRangeValues uses, so the host reads here what
// command 35 will enforce.
CommandReply ReadSensorInfo(DeviceState& s, std::span<const uint8_t>) {
    const PrimaryLimits limits = PrimaryValueLimits(s);
    Bytes out;
    PutUnsigned(out, s.identity.sensor_serial_number, 3);
    out.push_back(kUnitNotUsed);
    PutFloat(out, limits.upper);
    PutFloat(out, limits.lower);
    PutFloat(out, limits.minimum_span);
    return {0, out};
}

// The layout is fixed: two selection codes, nine bytes of range values, four of damping, then
// write protection and distributor, 17 bytes in all.
CommandReply ReadOutputInfo(DeviceState& s, std::span<const uint8_t>) {
    Bytes out{kAlarmSelectionHigh, kTransferFunctionLinear};
    PutRangeValues(out, s);
    PutFloat(out, s.configuration.pv_damping);
    out.push_back(WriteProtected(s) ? 1 : 0);
    out.push_back(kManufacturerId);  // private label distributor: the maker itself
    return {0, out};
}

CommandReply ReadFinalAssemblyNumber(DeviceState& s, std::span<const uint8_t>) { return {0, FinalAssemblyNumber(s)}; }

CommandReply WriteMessage(DeviceState& s, std::span<const uint8_t> data) {
    const uint8_t code = Refusal(s, data, kMessageBytes, false);
    if (code == 0) s.communication.message = GetPackedAscii(data, 0, kMessageCharacters);
    return {code, Message(s)};
}

// Needs all 21 bytes (6 + 12 + 3), so tag, descriptor and date are replaced together or not at
// all. The date starts at offset 18.
CommandReply WriteTagDescriptorDate(DeviceState& s, std::span<const uint8_t> data) {
    const uint8_t code = Refusal(s, data, kTagBytes + kDescriptorBytes + kDateBytes, false);
    if (code == 0) {
        CommunicationSettings& c = s.communication;
        c.tag = GetPackedAscii(data, 0, kTagCharacters);
        c.descriptor = GetPackedAscii(data, kTagBytes, kDescriptorCharacters);
        const size_t date = kTagBytes + kDescriptorBytes;
        c.date = {data[date], data[date + 1], data[date + 2]};
    }
    return {code, TagDescriptorDate(s)};
}

CommandReply WriteFinalAssemblyNumber(DeviceState& s, std::span<const uint8_t> data) {
    const uint8_t code = Refusal(s, data, 3, false);
    if (code == 0) s.communication.final_assembly_number = GetUnsigned(data, 0, 3);
    return {code, FinalAssemblyNumber(s)};
}

// ---- common-practice commands --------------------------------------------------

// The damping is kept to a tenth of a second.
CommandReply WriteDamping(DeviceState& s, std::span<const uint8_t> data) {
    uint8_t code = Refusal(s, data, 4, true);
    if (code == 0) {
        const float requested = GetFloat(data, 0);
        // The upper limit is tested first because Above also catches NaN, which would slip past
        // the test for negative values and be stored.
        if (Above(requested, kLongestDamping))
            code = kValueTooHigh;
        else if (requested < 0)
            code = kValueTooLow;
        else {
            // Rounds to whole tenths: 1.26 s becomes 13 tenths and is kept as 1.3 s.
            s.configuration.pv_damping = std::round(requested / kDampingResolution) * kDampingResolution;
            // Compared as float because the request came as one: the double 1.3 differs from the
            // float 1.3, and an exact request would otherwise be reported as set to nearest.
            if (static_cast<float>(s.configuration.pv_damping) != requested) code = kSetToNearest;
        }
    }
    return {code, Damping(s)};
}

// Range values come in any conductivity unit when the primary value is a
// conductivity, and in percent when it is a concentration; the device keeps
// them in the primary value's unit.
uint8_t CheckRangeValues(const DeviceState& s, uint8_t unit, double upper, double lower) {
    const uint8_t pv_unit = s.configuration.pv_unit;
    const bool same_kind = unit == pv_unit || (IsConductivityUnit(unit) && IsConductivityUnit(pv_unit));
    // Leaves before the limits are looked at, since WriteRangeValues has not converted values of
    // another kind and they would not be comparable.
    if (!same_kind) return kInvalidSelection;
    const PrimaryLimits limits = PrimaryValueLimits(s);
    const bool lower_out = Above(lower, limits.upper) || lower < limits.lower;
    const bool upper_out = Above(upper, limits.upper) || upper < limits.lower;
    // Must come before the single tests, which would otherwise report only the lower value's
    // fault.
    if (lower_out && upper_out) return kBothRangeValuesOutOfLimits;
    if (Above(lower, limits.upper)) return kLowerRangeTooHigh;
    if (lower < limits.lower) return kLowerRangeTooLow;
    if (Above(upper, limits.upper)) return kUpperRangeTooHigh;
    if (upper < limits.lower) return kUpperRangeTooLow;
    // The absolute difference allows a reversed range: upper 0 with lower 20 has a span of 20.
    // This is the one code from here, besides 0, with which the caller stores the values.
    if (std::abs(upper - lower) < limits.minimum_span) return kSpanTooSmall;
    return 0;
}

// Takes a unit byte, then the upper and the lower value as floats, nine bytes in all.
// Conductivities are converted by way of mS/cm before the check, because the limits are in the
// primary value's unit; the reply is in that unit too, whatever unit the request used.
CommandReply WriteRangeValues(DeviceState& s, std::span<const uint8_t> data) {
    uint8_t code = Refusal(s, data, 9, true);
    if (code == 0) {
        const uint8_t unit = data[0];
        const uint8_t pv_unit = s.configuration.pv_unit;
        double upper = GetFloat(data, 1);
        double lower = GetFloat(data, 5);
        if (IsConductivityUnit(unit) && IsConductivityUnit(pv_unit)) {
            upper = FromMilliSiemensPerCm(ToMilliSiemensPerCm(upper, unit), pv_unit);
            lower = FromMilliSiemensPerCm(ToMilliSiemensPerCm(lower, unit), pv_unit);
        }
        code = CheckRangeValues(s, unit, upper, lower);
        if (Accepted(code)) {
            s.configuration.upper_range = upper;
            s.configuration.lower_range = lower;
        }
    }
    return {code, RangeValues(s)};
}

// No data are needed, so only write protection can refuse this. Its table row is not marked as
// writing the configuration, or Execute would raise the flag again right after it was cleared
// here.
CommandReply ResetConfigurationChangedFlag(DeviceState& s, std::span<const uint8_t> data) {
    const uint8_t code = Refusal(s, data, 0, false);
    if (code == 0) s.configuration_changed = false;
    return {code, {}};
}

// A current of 0 leaves the fixed-current mode; the fixed current is the
// current-output simulation of parameters 152 and 153.
CommandReply EnterExitFixedCurrent(DeviceState& s, std::span<const uint8_t> data) {
    uint8_t code = Refusal(s, data, 4, true);
    // In multidrop the address is not 0 and the request is refused whatever the current, even one
    // of 0 to leave the mode.
    if (code == 0 && s.communication.polling_address != 0) code = kInMultidropMode;
    if (code == 0) {
        const float current = GetFloat(data, 0);
        // Has to come before the limits, since 0 lies below the lowest fixed current and would be
        // refused as too low.
        if (current == 0)
            s.configuration.ao_simulation = 0;
        else if (Above(current, kHighestFixedCurrent))
            code = kValueTooHigh;
        else if (current < kLowestFixedCurrent)
            code = kValueTooLow;
        else {
            s.configuration.ao_simulation = 1;
            s.configuration.ao_simulation_value = current;
        }
    }
    // The current is computed afresh after the change, so the reply shows the output the request
    // has led to.
    return {code, LoopCurrentData(s)};
}

// Does not go through Refusal, so neither write protection nor the operation mode holds it back.
// The restart happens before Transact collects the device status, which therefore describes the
// restarted device.
CommandReply PerformMasterReset(DeviceState& s, std::span<const uint8_t>) {
    Restart(s);
    return {0, {}};
}

CommandReply WritePrimaryUnit(DeviceState& s, std::span<const uint8_t> data) {
    uint8_t code = Refusal(s, data, 1, true);
    // Percent is accepted as well as the conductivity units, so this command can also change the
    // kind of primary value, and with it the units command 35 accepts.
    if (code == 0 && data[0] != kUnitPercent && !IsConductivityUnit(data[0])) code = kInvalidSelection;
    if (code == 0) ChangePrimaryUnit(s.configuration, data[0]);
    return {code, OneByte(s.configuration.pv_unit)};
}

CommandReply ReadAdditionalStatus(DeviceState& s, std::span<const uint8_t>) {
    const TransmitterStatus status = ReadDevice(s).status;
    return {0, Bytes(status.begin(), status.end())};
}

CommandReply WriteResponsePreambles(DeviceState& s, std::span<const uint8_t> data) {
    uint8_t code = Refusal(s, data, 1, false);
    if (code == 0 && data[0] > kMostResponsePreambles) code = kValueTooHigh;
    if (code == 0 && data[0] < kFewestResponsePreambles) code = kValueTooLow;
    // Transact reads this count when it builds the reply, so the reply to this very command
    // already uses the new number.
    if (code == 0) s.communication.response_preambles = data[0];
    return {code, OneByte(s.communication.response_preambles)};
}

CommandReply WriteBurstCommand(DeviceState& s, std::span<const uint8_t> data) {
    uint8_t code = Refusal(s, data, 1, false);
    if (code == 0 && (data[0] < 1 || data[0] > kHighestBurstCommand)) code = kInvalidSelection;
    if (code == 0) s.communication.burst_command = data[0];
    return {code, OneByte(s.communication.burst_command)};
}

CommandReply BurstModeControl(DeviceState& s, std::span<const uint8_t> data) {
    uint8_t code = Refusal(s, data, 1, false);
    // Only 0 and 1 get through; Transact takes 1 as burst mode on when it builds a reply.
    if (code == 0 && data[0] > 1) code = kInvalidSelection;
    if (code == 0) s.communication.burst_mode = data[0];
    return {code, OneByte(s.communication.burst_mode)};
}

// ---- device-specific commands ------------------------------------------------------

CommandReply ReadUnitParameter(DeviceState& s, std::span<const uint8_t> data) { return ReadParameter(s, data); }

// All handlers share one signature so the table can hold them; those without request data leave
// the span unnamed.
struct CommandRow {
    uint8_t number;
    CommandReply (*run)(DeviceState&, std::span<const uint8_t>);
    bool writes_configuration;
};

// The first row with a matching number wins, so a number must appear only once; the order is
// otherwise free. Commands 0 and 11 share a handler because they differ only in how the device is
// addressed, which Transact has settled by then. Command 40 is not marked, so fixing the current
// does not count as a configuration change.
constexpr CommandRow kCommands[] = {
    {0, ReadUniqueIdentifier, false},
    {1, ReadPrimaryVariable, false},
    {2, ReadCurrentAndPercent, false},
    {3, ReadDynamicVariables, false},
    {6, WritePollingAddress, true},
    {kReadUniqueIdentifierWithTag, ReadUniqueIdentifier, false},
    {12, ReadMessage, false},
    {13, ReadTagDescriptorDate, false},
    {14, ReadSensorInfo, false},
    {15, ReadOutputInfo, false},
    {16, ReadFinalAssemblyNumber, false},
    {17, WriteMessage, true},
    {18, WriteTagDescriptorDate, true},
    {19, WriteFinalAssemblyNumber, true},
    {34, WriteDamping, true},
    {35, WriteRangeValues, true},
    {38, ResetConfigurationChangedFlag, false},
    {40, EnterExitFixedCurrent, false},
    {42, PerformMasterReset, false},
    {44, WritePrimaryUnit, true},
    {48, ReadAdditionalStatus, false},
    {59, WriteResponsePreambles, true},
    {108, WriteBurstCommand, true},
    {109, BurstModeControl, true},
    {144, ReadUnitParameter, false},
    {145, WriteParameter, true},
};

}  // namespace

CommandReply Execute(DeviceState& state, uint8_t command, std::span<const uint8_t> data) {
    for (const CommandRow& row : kCommands) {
        if (row.number != command) continue;
        CommandReply reply = row.run(state, data);
        // A refused write leaves the flag as it was, while one accepted with a warning raises it.
        if (row.writes_configuration && Accepted(reply.response_code)) state.configuration_changed = true;
        return reply;
    }
    return {kCommandNotImplemented, {}};
}

// Fewer than six bytes never match. The texts are compared unpacked, and command 18 stores its tag
// through the same unpacking, so the six bytes written there match here.
bool TagMatches(const DeviceState& state, std::span<const uint8_t> data) {
    return data.size() >= kTagBytes && GetPackedAscii(data, 0, kTagCharacters) == state.communication.tag;
}

}  // namespace analyser
