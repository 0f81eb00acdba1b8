// The analyser's 28 diagnoses: each has its printed number (the diagnosis
// code of parameter 144), its position (the selection of parameter 128) and
// one bit of the four transmitter-status bytes of command 48. The device
// status byte summarises them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "device_state.h"
#include "measurement.h"

namespace analyser {

using TransmitterStatus = std::array<uint8_t, 4>;

// Device status bits.
constexpr uint8_t kDeviceMalfunction = 0x80;
constexpr uint8_t kConfigurationChanged = 0x40;
constexpr uint8_t kColdStart = 0x20;
constexpr uint8_t kMoreStatusAvailable = 0x10;
constexpr uint8_t kOutputFixed = 0x08;
constexpr uint8_t kOutputSaturated = 0x04;
constexpr uint8_t kNonPrimaryOutOfLimits = 0x02;
constexpr uint8_t kPrimaryOutOfLimits = 0x01;

// Diagnosis numbers the device raises itself.
constexpr uint16_t kDiagAirsetRange = 25;
constexpr uint16_t kDiagCellConstantHigh = 36;
constexpr uint16_t kDiagCellConstantLow = 37;
constexpr uint16_t kDiagCalibrationAborted = 45;
constexpr uint16_t kDiagInstallationFactorHigh = 49;
constexpr uint16_t kDiagInstallationFactorLow = 50;

// Position in the list of diagnoses, or nothing for a number not in it.
std::optional<size_t> DiagnosisPosition(uint16_t number);
uint16_t DiagnosisNumber(size_t position);

void Raise(TransmitterStatus& status, uint16_t number);
bool Active(const TransmitterStatus& status, uint16_t number);

// Everything active now: the conditions of the process and the settings,
// the latched events and the forced faults.
TransmitterStatus CurrentStatus(const DeviceState& state, const ProcessValues& values);
// The number of the first active diagnosis in list order, 0 when none is.
uint16_t DiagnosisCode(const TransmitterStatus& status);
// An active diagnosis with the error current assigned.
bool AlarmPending(const DeviceState& state, const TransmitterStatus& status);
// The error current flows once an alarm has been pending for the delay.
bool AlarmActive(const DeviceState& state, const TransmitterStatus& status);
// Without the configuration-changed and cold-start bits, which are flags of
// the data link's partner.
uint8_t DeviceStatusSummary(const DeviceState& state, const TransmitterStatus& status);

// What the device shows at this moment.
struct Readings {
    ProcessValues values;
    TransmitterStatus status{};
    double loop_current = 0;  // mA
};
Readings ReadDevice(const DeviceState& state);

}  // namespace analyser
