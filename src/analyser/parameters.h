// The 45 device parameters that commands 144 and 145 reach through one
// index byte: value type and width on the wire, unit variable, who may write
// them when, and their limits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "device_state.h"
#include "wire_format.h"

namespace analyser {

enum class WireType { kFloat, kUnsigned, kEnumerated };

enum class Access {
    kReadOnly,            // the device's own values
    kSetting,             // written while measuring
    kCalibrationEntry,    // written outside measuring only
    kCalibrationCommand,  // parameter 16, written in every state
    kLocking,             // parameter 137, written also while locked through HART
};

struct Verdict {
    enum Kind { kOk, kTooHigh, kTooLow, kInvalid } kind = kOk;
    double nearest = 0;  // the closest allowed value, for a value out of range
};

// The values a writable parameter takes: a fixed range, or a rule of its own
// (one that follows the device's state).
struct ValueCheck {
    using Rule = Verdict (*)(const DeviceState&, double);
    constexpr ValueCheck(Rule rule) : rule(rule) {}  // implicit: a rule names its check
    constexpr ValueCheck(double min, double max) : min(min), max(max) {}
    Rule rule = nullptr;
    double min = 0;
    double max = 0;
};

struct ParameterAccess {
    double (*read)(const DeviceState&);
    uint8_t (*write)(DeviceState&, double);  // stores an accepted value, returns the response code; nullptr: read-only
};

struct ParameterRow {
    uint8_t index;
    const char* name;  // the value variable
    WireType type;
    uint8_t width;
    const char* unit;  // the unit variable
    Access access;
    bool clamps;  // out-of-range values are set to the nearest limit (response code 8) instead of refused
    ValueCheck check;  // nullptr for read-only parameters
    ParameterAccess value;
};

const ParameterRow* FindParameter(uint8_t index);
const ParameterRow* FindParameter(const std::string& name);
std::span<const ParameterRow> Parameters();

uint8_t UnitCode(const ParameterRow& row, const DeviceState& state);
// The value as it goes on the wire: floats with single precision, the
// others as whole numbers.
double WireValue(const ParameterRow& row, const DeviceState& state);
// For a writable parameter. NaN is invalid; whole-number types also refuse
// fractions; an enumeration refuses every value that is not an entry.
Verdict CheckValue(const ParameterRow& row, const DeviceState& state, double value);

struct CommandReply {
    uint8_t response_code = 0;
    Bytes data;
};

// Command 144: index, unit code, value.
CommandReply ReadParameter(const DeviceState& state, std::span<const uint8_t> request);
// Command 145: index, unit code (information only: a unit never changes
// here), value. The reply carries the value the device holds afterwards.
CommandReply WriteParameter(DeviceState& state, std::span<const uint8_t> request);

}  // namespace analyser
