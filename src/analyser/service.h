// Restart and reset to factory values.
#pragma once

#include <cstdint>

#include "device_state.h"

namespace analyser {

// Factory-reset groups of parameter 149: a device reset restores the
// configuration and restarts the device, a sensor reset restores the
// sensor's calibration data (cell constant, installation factor, airset,
// temperature offset) and clears the diagnoses of the last calibration, a
// general reset does both and restores the identity texts and communication
// settings as well. The locking code and simulated faults stay.
constexpr uint8_t kNoReset = 0;
constexpr uint8_t kDeviceReset = 1;
constexpr uint8_t kSensorReset = 2;
constexpr uint8_t kGeneralReset = 3;

// The device starts again: cold start for both masters, measuring, the
// current-output simulation off.
void Restart(DeviceState& state);
void FactoryReset(DeviceState& state, uint8_t group);

}  // namespace analyser
