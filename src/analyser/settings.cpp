/*
 * Sets and reads the device state by name, with every value passed as text. ApplySetting and
 * SettingText look a name up in kSettings first and turn to the device parameters after that, so a
 * row here takes precedence over a parameter of the same name. The setters in the table check the
 * text before they store anything and return false when they refuse it. A row without a getter is
 * read through the device parameter of its name, which is why such a name has to exist in both
 * places.
 */
#include "settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "diagnosis.h"
#include "measurement.h"
#include "parameters.h"
#include "wire_format.h"

namespace analyser {

namespace {

constexpr double kLargest3ByteNumber = 0xFFFFFF;
// Wider than the 80 uS/cm the sequencer accepts for a measured airset, so a value that a
// calibration would refuse can still be set by name.
constexpr double kLargestAirset = 1000;               // uS/cm
constexpr double kLargestProcessConductivity = 5000;  // mS/cm
constexpr int kFirstYear = 1900;
// 2155, because the date keeps the year as a one-byte offset from 1900.
constexpr int kLastYear = kFirstYear + 255;

// The whole text has to be a number: strtod stops at the first character it can't use, so "12x"
// and "12 " leave `end` short of the end and are refused. Leading blanks, exponents and
// hexadecimal pass, as strtod takes them. The finite test refuses "nan", "inf" and overflowing
// input such as "1e999".
std::optional<double> ParseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The shortest text that reads back as the same number (single precision
// for floats), without an exponent for the numbers a device shows.
std::string NumberText(double value, bool single_precision) {
    constexpr double kLargestPlain = 1e15;
    constexpr double kSmallestPlain = 1e-6;
    const double magnitude = std::abs(value);
    const auto format = magnitude == 0 || (magnitude >= kSmallestPlain && magnitude < kLargestPlain)
                            ? std::chars_format::fixed
                            : std::chars_format::general;
    // 64 characters hold every result, so the error code needs no test: fixed format is limited to
    // magnitudes from 1e-6 to below 1e15, and anything outside takes the short exponent form.
    // Widening the plain range means checking this size again.
    char text[64];
    // The cast decides how many digits appear: 0.1 held in single precision prints as "0.1", but
    // the same value converted as a double would print as 0.10000000149011612.
    const auto result = single_precision ? std::to_chars(text, std::end(text), static_cast<float>(value), format)
                                         : std::to_chars(text, std::end(text), value, format);
    return std::string(text, result.ptr);
}

// A row comes in two forms. With `set` given, the setter does its own checking and min, max and
// `store` are ignored. With `set` null, `store` must be given, since SetNumber calls it without
// testing it.
struct SettingRow {
    const char* name;
    bool (*set)(DeviceState&, const std::string&);  // nullptr: a number in [min, max], kept by `store`
    std::string (*get)(const DeviceState&);  // nullptr: read as the device parameter of the same name
    double min = 0;
    double max = 0;
    bool (*store)(DeviceState&, double) = nullptr;
};

// ---- numbers and texts in the state ---------------------------------------------

// False for a fraction in a whole-number field.
template <auto Group, auto Member>
bool StoreNumber(DeviceState& state, double value) {
    // Group picks the structure inside the state and Member the field in it, so one template
    // serves the number rows of every group.
    auto& field = (state.*Group).*Member;
    using Field = std::remove_reference_t<decltype(field)>;
    // 2.5 is refused for an integer field but kept for a floating-point one. The cast below relies
    // on SetNumber having checked the limits already, so a row's min and max must fit the field's
    // type.
    if (std::is_integral_v<Field> && value != std::floor(value)) return false;
    field = static_cast<Field>(value);
    return true;
}

bool SetNumber(const SettingRow& row, DeviceState& state, const std::string& text) {
    const auto value = ParseNumber(text);
    // Both limits are inclusive, and the short-circuit order keeps `store` from running on a
    // missing or out-of-range number.
    return value && *value >= row.min && *value <= row.max && row.store(state, *value);
}

template <auto Group, auto Member>
std::string GetNumber(const DeviceState& state) {
    const auto field = (state.*Group).*Member;
    // Going through double makes a one-byte field print as a number instead of a character; a
    // whole value such as 5 prints as "5", without a decimal point.
    return NumberText(static_cast<double>(field), false);
}

template <auto Group, auto Member>
constexpr SettingRow Number(const char* name, double min, double max) {
    return {name, nullptr, &GetNumber<Group, Member>, min, max, &StoreNumber<Group, Member>};
}

template <std::string CommunicationSettings::*Member, int Characters>
bool SetText(DeviceState& state, const std::string& text) {
    if (!IsPackedAscii(text, Characters)) return false;
    // Trailing blanks are dropped: "AB  " has its last other character at position 1, so two
    // characters are kept. For a text of blanks only, find_last_not_of returns npos, adding 1
    // wraps to 0, and the stored text is empty.
    state.communication.*Member = text.substr(0, text.find_last_not_of(' ') + 1);
    return true;
}

template <std::string CommunicationSettings::*Member>
std::string GetText(const DeviceState& state) {
    return state.communication.*Member;
}

template <std::string CommunicationSettings::*Member, int Characters>
constexpr SettingRow Text(const char* name) {
    return {name, &SetText<Member, Characters>, &GetText<Member>};
}

// ---- special settings -------------------------------------------------------------

// The date as YYYY-MM-DD.
bool SetDate(DeviceState& state, const std::string& text) {
    int year = 0, month = 0, day = 0, length = 0;
    // %n gives the number of characters read and isn't counted in the 3; comparing it with the
    // size refuses anything after the day. The widths are upper limits, so "2024-3-5" is accepted
    // and GetDate returns it as "2024-03-05".
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &length) != 3 ||
        static_cast<size_t>(length) != text.size())
        return false;
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 || day > 31) return false;
    // The range check above keeps the offset within one byte; 2024 is stored as 124.
    state.communication.date = {static_cast<uint8_t>(day), static_cast<uint8_t>(month),
                                static_cast<uint8_t>(year - kFirstYear)};
    return true;
}

std::string GetDate(const DeviceState& state) {
    const Date& d = state.communication.date;
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", kFirstYear + d.years_since_1900, d.month, d.day);
    return text;
}

std::optional<uint32_t> ParseWhole(const std::string& text, double max) {
    const auto value = ParseNumber(text);
    // "7.0" passes as 7 and "7.5" is refused. Negative numbers must be refused before the cast,
    // which has no defined result for them, and `max` must itself fit 32 bits.
    if (!value || *value < 0 || *value > max || *value != std::floor(*value)) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

// 1 locks the device by its hardware switch, 0 unlocks it.
bool SetWriteProtect(DeviceState& state, const std::string& text) {
    const auto value = ParseWhole(text, 1);
    if (!value) return false;
    // Unlocking overwrites whatever code was held, including one set through v_verriegelung.
    state.locking_code = *value == 1 ? kHardwareLock : kUnlocked;
    return true;
}

std::string GetWriteProtect(const DeviceState& state) { return WriteProtected(state) ? "1" : "0"; }

// Forces the bits of one transmitter-status byte on (a simulated fault);
// reading gives the whole byte as the device reports it.
template <size_t Byte>
bool SetTransmitterStatus(DeviceState& state, const std::string& text) {
    const auto value = ParseWhole(text, 0xFF);
    if (!value) return false;
    // Replaces the whole byte, so bits that v_diagnosecode forced in it are lost unless `text`
    // contains them too.
    state.forced_status[Byte] = static_cast<uint8_t>(*value);
    return true;
}

template <size_t Byte>
std::string GetTransmitterStatus(const DeviceState& state) {
    return NumberText(ReadDevice(state).status[Byte], false);
}

template <size_t Byte>
constexpr SettingRow TransmitterStatusByte(const char* name) {
    return {name, &SetTransmitterStatus<Byte>, &GetTransmitterStatus<Byte>};
}

// ---- device parameters the device itself writes ---------------------------------

bool SetOperationMode(DeviceState& state, const std::string& text) {
    const auto value = ParseWhole(text, kStateParameterSetting);
    // Sets the state directly, so the sequencer's actions don't run: entering calibration this way
    // neither clears the latched diagnoses nor holds the loop current.
    if (value) state.operation_mode = static_cast<uint8_t>(*value);
    return value.has_value();
}

// Stored as the last command, without moving the sequencer.
bool SetRemoteCalibration(DeviceState& state, const std::string& text) {
    const auto value = ParseWhole(text, 3);
    if (value) state.remote_calibration = static_cast<uint8_t>(*value);
    return value.has_value();
}

// Any code, including 9999 for the hardware switch.
bool SetLockingCode(DeviceState& state, const std::string& text) {
    const auto value = ParseWhole(text, kHardwareLock);
    if (value) state.locking_code = static_cast<uint16_t>(*value);
    return value.has_value();
}

// A diagnosis number forces that diagnosis on, 0 clears every forced one.
bool SetDiagnosisCode(DeviceState& state, const std::string& text) {
    const auto value = ParseWhole(text, 0xFFFF);
    // 0 has no position of its own and is let through as the clearing command; other numbers must
    // be known diagnoses.
    if (!value || (*value != 0 && !DiagnosisPosition(static_cast<uint16_t>(*value)))) return false;
    if (*value == 0)
        state.forced_status = {};
    else
        Raise(state.forced_status, static_cast<uint16_t>(*value));
    return true;
}

// Moves the process temperature so that the device measures `text`.
bool SetMeasuredTemperature(DeviceState& state, const std::string& text) {
    const auto value = ParseNumber(text);
    if (!value || *value < kTemperatureLowerLimit - 50 || *value > kTemperatureUpperLimit + 50) return false;
    // Shifts the process by the difference and leaves the temperature offset alone: with a process
    // at 20, a reading of 22 and a `text` of 30, the process moves by 8 to 28.
    state.process.temperature += *value - Measure(state).temperature;
    return true;
}

// The airset in uS/cm, kept as the conductance in air that gives it.
bool SetAirset(DeviceState& state, const std::string& text) {
    const auto value = ParseNumber(text);
    if (!value || std::abs(*value) > kLargestAirset) return false;
    // 10 uS/cm is 0.01 mS/cm; with an effective cell constant of 2 per cm, the conductance kept is
    // 0.005 mS. The result therefore depends on the cell factors in force at this moment.
    state.calibration.air_conductance =
        *value / kMicroSiemensPerMilliSiemens / EffectiveCellConstant(state.calibration);
    return true;
}

using D = DeviceState;
using Comm = CommunicationSettings;

// The row order is also the order in which SettingNames lists them. The rows with a null getter
// replace only the writing side of a device parameter.
constexpr SettingRow kSettings[] = {
    Text<&Comm::tag, kTagCharacters>("tag"),
    Text<&Comm::descriptor, kDescriptorCharacters>("descriptor"),
    Text<&Comm::message, kMessageCharacters>("message"),
    {"date", SetDate, GetDate},
    Number<&D::communication, &Comm::final_assembly_number>("final_assembly_number", 0.0, kLargest3ByteNumber),
    Number<&D::communication, &Comm::polling_address>("polling_address", 0.0, double{kHighestPollingAddress}),
    Number<&D::communication, &Comm::response_preambles>("response_preambles", double{kFewestResponsePreambles},
                                                         double{kMostResponsePreambles}),
    Number<&D::communication, &Comm::burst_mode>("burst_mode_select", 0.0, 1.0),
    Number<&D::communication, &Comm::burst_command>("burst_command_number", 1.0, double{kHighestBurstCommand}),
    Number<&D::identity, &Identity::device_id>("device_id", 0.0, kLargest3ByteNumber),
    Number<&D::identity, &Identity::hardware_revision>("hardware_revision", 0.0, 31.0),
    Number<&D::identity, &Identity::physical_signaling_code>("physical_signaling_code", 0.0, 7.0),
    Number<&D::identity, &Identity::sensor_serial_number>("v_sensor_serial_number", 0.0, kLargest3ByteNumber),
    Number<&D::configuration, &Configuration::pv_damping>("v_pv_damping", 0.0, kLongestDamping),
    {"write_protect", SetWriteProtect, GetWriteProtect},
    TransmitterStatusByte<0>("xmtr_specific_status_0"),
    TransmitterStatusByte<1>("xmtr_specific_status_1"),
    TransmitterStatusByte<2>("xmtr_specific_status_2"),
    TransmitterStatusByte<3>("xmtr_specific_status_3"),
    Number<&D::process, &Process::conductivity>("process_conductivity", 0.0, kLargestProcessConductivity),
    Number<&D::process, &Process::temperature>("process_temperature", -100.0, 350.0),
    Number<&D::process, &Process::calibration_solution>("calibration_solution", 0.0, kLargestProcessConductivity),
    {"v_state_operation_mode", SetOperationMode, nullptr},
    {"v_remote_calibration", SetRemoteCalibration, nullptr},
    {"v_verriegelung", SetLockingCode, nullptr},
    {"v_diagnosecode", SetDiagnosisCode, nullptr},
    {"v_temperature_parameter", SetMeasuredTemperature, nullptr},
    {"v_airset_value", SetAirset, nullptr},
};

const SettingRow* FindSetting(const std::string& name) {
    for (const SettingRow& row : kSettings) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

// A writable device parameter, with the limits the device checks on a write.
bool SetParameter(DeviceState& state, const ParameterRow& row, const std::string& text) {
    const auto value = ParseNumber(text);
    // The test for a null `write` must come before CheckValue, which is meant for writable
    // parameters only. Every verdict but kOk refuses, so a value out of range fails here even on a
    // row that clamps. The row's access class isn't consulted.
    if (!value || row.value.write == nullptr || CheckValue(row, state, *value).kind != Verdict::kOk) return false;
    return row.value.write(state, *value) == 0;
}

}  // namespace

bool ApplySetting(DeviceState& state, const std::string& name, const std::string& value) {
    if (const SettingRow* row = FindSetting(name)) {
        // The row's answer is final: a text it refuses isn't tried again on a device parameter of
        // the same name.
        return row->set ? row->set(state, value) : SetNumber(*row, state, value);
    }
    if (const ParameterRow* row = FindParameter(name)) return SetParameter(state, *row, value);
    return false;
}

std::optional<std::string> SettingText(const DeviceState& state, const std::string& name) {
    if (const SettingRow* row = FindSetting(name); row != nullptr && row->get != nullptr) return row->get(state);
    if (const ParameterRow* row = FindParameter(name)) {
        return NumberText(WireValue(*row, state), row->type == WireType::kFloat);
    }
    return std::nullopt;
}

std::vector<std::string> SettingNames() {
    std::vector<std::string> names;
    for (const SettingRow& row : kSettings) names.emplace_back(row.name);
    for (const ParameterRow& row : Parameters()) {
        // Skips parameters that kSettings already lists, so such a name doesn't appear twice. A
        // read-only parameter appears only if it has a row there.
        if (row.value.write != nullptr && FindSetting(row.name) == nullptr) names.emplace_back(row.name);
    }
    return names;
}

}  // namespace analyser
