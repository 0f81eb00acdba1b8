// The remote-calibration sequencer: a write of a command value to parameter
// 16 moves the operating state (parameter 2) along the calibration paths.
//
//   airset:                      0 -1-> 1 -0-> 5 -1-> 6 -0-> 0
//   cell constant:               0 -1-> 1 -1-> 2 -1-> 3 -1-> 4 -1-> 6 -0-> 0
//   installation factor:         0 -1-> 1 -2-> 2 -1-> 3 -1-> 4 -1-> 6 -0-> 0
//
// State 2 waits for the calibration temperature, 3 for the solution's
// temperature coefficient, 4 for its conductivity (the sensor sits in the
// solution from state 2 to 4, in air in state 5); entering state 6 computes
// and applies the result. A command without a step in the current state
// cancels when it is 0 or 3 (back to measuring; diagnosis 45 when the
// calibration had not reached its result) and is refused otherwise.
// Starting a calibration clears the diagnoses of the last one.
#pragma once

#include <cstdint>

#include "device_state.h"

namespace analyser {

constexpr uint8_t kHighestCalibrationCommand = 3;

// The response code of the write: 0, or 16 when the command has no step in
// the current state and does not cancel.
uint8_t WriteRemoteCalibration(DeviceState& state, uint8_t command);

}  // namespace analyser
