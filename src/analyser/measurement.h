// The measuring chain of the analyser: what the toroidal sensor sees (the
// process, a calibration solution, or air), the cell constant, installation
// factor and airset that turn it into conductivity, the temperature
// compensation, the concentration, and the loop current.
#pragma once

#include <cstdint>

#include "device_state.h"

namespace analyser {

constexpr double kMicroSiemensPerMilliSiemens = 1000;

// Limits of the measured conductivity (the upper one follows the cell
// constant, ConductivityUpperLimit) and temperature.
constexpr double kConductivityLowerLimit = 0;   // mS/cm
constexpr double kTemperatureLowerLimit = -35;  // degC
constexpr double kTemperatureUpperLimit = 250;

struct ProcessValues {
    double temperature = 0;               // degC, measured, offset applied
    double compensation_temperature = 0;  // degC
    double uncompensated = 0;             // mS/cm
    double conductivity = 0;              // mS/cm, compensated to the reference temperature
    double primary_value = 0;             // in the pv unit
    double percent_of_range = 0;
    bool outside_tc_table = false;                   // temperature outside the TC table
    bool temperature_outside_concentration = false;  // temperature outside the concentration table
    bool conductivity_outside_concentration = false;
};

// Conductance the sensor reads, mS: its medium's conductivity plus the stray
// coupling, over the true effective cell constant.
double SensorConductance(const DeviceState& state);

// Cell constant times installation factor, 1/cm.
double EffectiveCellConstant(const SensorCalibration& calibration);
// The airset as the device shows it (parameter 20): the conductance in air
// as conductivity, uS/cm; it follows the cell constant.
double AirsetValue(const SensorCalibration& calibration);
double ConductivityUpperLimit(const SensorCalibration& calibration);  // mS/cm
// A new cell constant or installation factor; range values beyond the new
// measuring range are brought back into it.
void ChangeCellFactors(DeviceState& state, double cell_constant, double factor);
ProcessValues Measure(const DeviceState& state);

// Conversions of conductivity between mS/cm and the conductivity units.
bool IsConductivityUnit(uint8_t unit);
double FromMilliSiemensPerCm(double value, uint8_t unit);
double ToMilliSiemensPerCm(double value, uint8_t unit);

// The primary value's unit changes, and the range with it: converted between
// conductivity units, set anew between conductivity and concentration.
void ChangePrimaryUnit(Configuration& configuration, uint8_t unit);

// Limits of the primary value and its range, in the primary value's unit.
struct PrimaryLimits {
    double lower;
    double upper;
    double minimum_span;
};
PrimaryLimits PrimaryValueLimits(const DeviceState& state);

bool OutputFixed(const DeviceState& state);
// The loop current as it flows: the range output, or the multidrop current,
// the simulation value, the error current or the value held during a
// calibration.
double LoopCurrent(const DeviceState& state, const ProcessValues& values, bool alarm);

}  // namespace analyser
