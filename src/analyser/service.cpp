/*
 * Puts the device back into a defined state, either by a restart alone or by restoring one group
 * of factory values or all of them.
 */
#include "service.h"

#include "measurement.h"

namespace analyser {

void Restart(DeviceState& state) {
    state.cold_start = {true, true};
    state.operation_mode = kStateMeasuring;
    state.configuration.ao_simulation = 0;
}

void FactoryReset(DeviceState& state, uint8_t group) {
    // Two separate tests, so kGeneralReset enters both branches, while kNoReset matches none and
    // changes nothing.
    if (group == kDeviceReset || group == kGeneralReset) {
        state.configuration = Configuration{};
        Restart(state);
    }
    if (group == kSensorReset || group == kGeneralReset) {
        const SensorCalibration factory;
        state.calibration = factory;
        ChangeCellFactors(state, factory.zellkonstante, factory.factor);
        state.latched_status = {};
    }
    if (group == kGeneralReset) state.communication = CommunicationSettings{};
}

}  // namespace analyser
