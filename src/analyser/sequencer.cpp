#include "sequencer.h"

#include <algorithm>

#include "diagnosis.h"
#include "measurement.h"
#include "response_codes.h"

namespace analyser {

namespace {

constexpr uint8_t kCommandCancelOrAirset = 0;
constexpr uint8_t kCommandNext = 1;
constexpr uint8_t kCommandInstallationFactor = 2;
constexpr uint8_t kCommandCancel = 3;

// An airset beyond this is no longer air around a clean sensor.
constexpr double kAirsetLimit = 80;  // uS/cm

using Action = void (*)(DeviceState&);

struct Step {
    uint8_t from;
    uint8_t command;
    uint8_t to;
    Action action;  // run before the state changes; may be nullptr
};

void StartCalibration(DeviceState& state) {
    state.latched_status = {};
    state.held_current = ReadDevice(state).loop_current;
}

void SelectCellConstant(DeviceState& state) { state.calibration_target = CalibrationTarget::kCellConstant; }
void SelectInstallationFactor(DeviceState& state) { state.calibration_target = CalibrationTarget::kInstallationFactor; }

// True when `value` lies within [min, max]; else raises the diagnosis of
// the side it left by.
bool Within(DeviceState& state, double value, double min, double max, uint16_t too_high, uint16_t too_low) {
    if (!(value <= max))
        Raise(state.latched_status, too_high);
    else if (!(value >= min))
        Raise(state.latched_status, too_low);
    else
        return true;
    return false;
}

// The sensor is in air: the airset is what it reads there.
void FinishAirset(DeviceState& state) {
    SensorCalibration airset = state.calibration;
    airset.air_conductance = SensorConductance(state);
    if (Within(state, AirsetValue(airset), -kAirsetLimit, kAirsetLimit, kDiagAirsetRange, kDiagAirsetRange)) {
        state.calibration = airset;
    }
}

// The sensor is in the solution: find the cell constant or installation
// factor that makes it read the conductivity the user gave for the solution
// at the calibration temperature, and the temperature offset that makes the
// measured temperature the calibration temperature. Wrong entries give a
// wrong result, as with the real device.
void FinishSolutionCalibration(DeviceState& state) {
    const Configuration& c = state.configuration;
    SensorCalibration& cal = state.calibration;
    const double solution =
        c.leitfaehloesung * (1 + c.cal_alpha_komp_lin / 100 * (c.cal_temperature - c.bezugstemperatur));
    const double effective = solution / (SensorConductance(state) - cal.air_conductance);
    if (state.calibration_target == CalibrationTarget::kCellConstant) {
        const double cell_constant = effective / cal.factor;
        if (Within(state, cell_constant, kCellConstantMin, kCellConstantMax, kDiagCellConstantHigh,
                   kDiagCellConstantLow)) {
            ChangeCellFactors(state, cell_constant, cal.factor);
        }
    } else {
        const double factor = effective / cal.zellkonstante;
        if (Within(state, factor, kFactorMin, kFactorMax, kDiagInstallationFactorHigh, kDiagInstallationFactorLow)) {
            ChangeCellFactors(state, cal.zellkonstante, factor);
        }
    }
    if (c.temp_komp_art == kMeasuredTemperature) {
        const double offset = cal.temp_offset + c.cal_temperature - Measure(state).temperature;
        cal.temp_offset = std::clamp(offset, kTempOffsetMin, kTempOffsetMax);
    }
}

constexpr Step kSteps[] = {
    {kStateMeasuring, kCommandNext, kStateCalibrationSelect, StartCalibration},
    {kStateCalibrationSelect, kCommandCancelOrAirset, kStateAirset, nullptr},
    {kStateCalibrationSelect, kCommandNext, kStateCalibrationTemperature, SelectCellConstant},
    {kStateCalibrationSelect, kCommandInstallationFactor, kStateCalibrationTemperature, SelectInstallationFactor},
    {kStateCalibrationTemperature, kCommandNext, kStateCalibrationCoefficient, nullptr},
    {kStateCalibrationCoefficient, kCommandNext, kStateCalibrationSolution, nullptr},
    {kStateCalibrationSolution, kCommandNext, kStateCalibrationDone, FinishSolutionCalibration},
    {kStateAirset, kCommandNext, kStateCalibrationDone, FinishAirset},
    {kStateCalibrationDone, kCommandCancelOrAirset, kStateMeasuring, nullptr},
};

bool InCalibration(uint8_t mode) { return mode >= kStateCalibrationSelect && mode <= kStateCalibrationDone; }

}  // namespace

uint8_t WriteRemoteCalibration(DeviceState& state, uint8_t command) {
    for (const Step& step : kSteps) {
        if (step.from != state.operation_mode || step.command != command) continue;
        if (step.action != nullptr) step.action(state);
        state.operation_mode = step.to;
        state.remote_calibration = command;
        return 0;
    }
    if (command != kCommandCancelOrAirset && command != kCommandCancel) return kAccessRestricted;
    state.remote_calibration = command;
    if (InCalibration(state.operation_mode)) {
        if (state.operation_mode != kStateCalibrationDone) Raise(state.latched_status, kDiagCalibrationAborted);
        state.operation_mode = kStateMeasuring;
    }
    return 0;
}

}  // namespace analyser
