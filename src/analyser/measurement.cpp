#include "measurement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tables.h"

namespace analyser {

namespace {

// The sensor's true effective cell constant (cell constant times
// installation factor) and its stray coupling in air: what a calibration
// finds out.
constexpr double kTrueEffectiveCellConstant = 2.0038;  // 1/cm
constexpr double kTrueAirCoupling = 4.2;               // uS/cm
constexpr double kTemperatureSensorError = 0.3;        // degC, corrected by the temperature offset

// The measuring range of conductivity follows the cell constant and
// installation factor: 2000 mS/cm with the nominal 1.98 /cm.
constexpr double kLargestConductance = 2000 / 1.98;  // mS
constexpr double kConductivityMinimumSpan = 1;       // mS/cm
constexpr double kConcentrationUpperLimit = 100;     // %
constexpr double kConcentrationMinimumSpan = 0.1;

// Loop current: 4 to 20 mA over the range, saturating outside it.
constexpr double kCurrentAtLowerRange = 4.0;
constexpr double kCurrentSpan = 16.0;
constexpr double kCurrentLowSaturation = 3.8;
constexpr double kCurrentHighSaturation = 20.5;
constexpr double kErrorCurrent = 22.0;
constexpr double kMultidropCurrent = 4.0;

// The process medium's own temperature coefficient, %/K at 25 degC.
constexpr double kProcessAlpha = 2.1;
constexpr double kProcessReferenceTemperature = 25;
// The calibration solution's temperature coefficient (KCl), %/K at 25 degC.
constexpr double kSolutionAlpha = 1.9;

// Slow swings of the process and a little noise, all functions of the
// simulated time so that every run is the same.
constexpr double kConductivitySwing = 0.004;
constexpr double kConductivitySwingPeriod = 120;  // s
constexpr double kConductivityNoise = 0.0015;
constexpr double kNoiseSamplesPerSecond = 2;
constexpr uint64_t kConductivityNoiseSeed = 0x5EED'C0DE'2024'0001;
constexpr double kTemperatureNoise = 0.03;  // degC
constexpr uint64_t kTemperatureNoiseSeed = 0x7E3A'91C4'5B2D'0F68;
constexpr double kTemperatureSwing = 0.2;        // degC
constexpr double kTemperatureSwingPeriod = 300;  // s

// NaCl compensation: a quadratic temperature function around the reference.
constexpr double kNaClLinear = 0.0212;
constexpr double kNaClQuadratic = 0.00006;
// A compensation factor never drops below this, even far from the reference.
constexpr double kSmallestCompensationFactor = 0.05;

constexpr double kConcentrationFactoryLowerRange = 0;  // %
constexpr double kConcentrationFactoryUpperRange = 10;

constexpr double kMilliSiemensPerCmInSiemensPerMeter = 0.1;

double Swing(double time, double period) { return std::sin(2 * std::numbers::pi * time / period); }

// Uniform in [-1, 1], from the time step through splitmix64.
double Noise(double time, uint64_t seed) {
    constexpr double kSteps = 0x1p53;  // steps repeat after this many, long before a double loses them
    uint64_t z = seed + static_cast<uint64_t>(std::fmod(std::floor(time * kNoiseSamplesPerSecond), kSteps));
    z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / static_cast<double>(1ULL << 53) * 2 - 1;
}

// What the sensor is in: air during an airset, the calibration solution
// from the calibration temperature to the solution step, else the process.
enum class Medium { Process, Air, Solution };

Medium SensorMedium(const DeviceState& state) {
    switch (state.operation_mode) {
        case kStateAirset:
            return Medium::Air;
        case kStateCalibrationTemperature:
        case kStateCalibrationCoefficient:
        case kStateCalibrationSolution:
            return Medium::Solution;
        default:
            return Medium::Process;
    }
}

// The process flows and its temperature wavers; air and a calibration
// solution stand still.
double TrueTemperature(const DeviceState& state) {
    const double time = state.process.time;
    const double noise = SensorMedium(state) == Medium::Process ? Noise(time, kTemperatureNoiseSeed) : 0;
    return state.process.temperature + kTemperatureSwing * Swing(time, kTemperatureSwingPeriod) +
           kTemperatureNoise * noise;
}

// Conductivity of what the sensor is in, at its own temperature, mS/cm.
double MediumConductivity(const DeviceState& state) {
    const double offset_from_reference = TrueTemperature(state) - kProcessReferenceTemperature;
    switch (SensorMedium(state)) {
        case Medium::Air:
            return 0;
        case Medium::Solution:
            return state.process.calibration_solution * (1 + kSolutionAlpha / 100 * offset_from_reference);
        case Medium::Process:
            break;
    }
    const double time = state.process.time;
    const double at_reference =
        state.process.conductivity * (1 + kConductivitySwing * Swing(time, kConductivitySwingPeriod) +
                                      kConductivityNoise * Noise(time, kConductivityNoiseSeed));
    return at_reference * (1 + kProcessAlpha / 100 * offset_from_reference);
}

double CompensationFactor(const Configuration& c, double temperature, bool& outside_tc_table) {
    const double delta = temperature - c.bezugstemperatur;
    double factor = 1;
    switch (c.temp_komp_medium) {
        case kMediumLinear:
            factor = 1 + c.alpha_komp_lin / 100 * delta;
            break;
        case kMediumNaCl:
            factor = 1 + kNaClLinear * delta + kNaClQuadratic * delta * delta;
            break;
        case kMediumTcTable: {
            const TcResult tc = TcAlpha(c, temperature);
            const double alpha = TcTableValid(c) ? tc.alpha : c.alpha_komp_lin;
            outside_tc_table = tc.temperature_outside;
            factor = 1 + alpha / 100 * delta;
            break;
        }
        default:
            break;
    }
    return std::max(factor, kSmallestCompensationFactor);
}

// 4 to 20 mA over the range, saturating outside it.
double RangeCurrent(const ProcessValues& values) {
    return std::clamp(kCurrentAtLowerRange + kCurrentSpan * values.percent_of_range / 100, kCurrentLowSaturation,
                      kCurrentHighSaturation);
}

}  // namespace

double SensorConductance(const DeviceState& state) {
    return (MediumConductivity(state) + kTrueAirCoupling / kMicroSiemensPerMilliSiemens) / kTrueEffectiveCellConstant;
}

ProcessValues Measure(const DeviceState& state) {
    const Configuration& c = state.configuration;
    const SensorCalibration& cal = state.calibration;
    ProcessValues v;
    v.temperature = TrueTemperature(state) + kTemperatureSensorError + cal.temp_offset;
    v.compensation_temperature = c.temp_komp_art == kMeasuredTemperature ? v.temperature : c.mtc_temperatur;
    v.uncompensated = EffectiveCellConstant(cal) * (SensorConductance(state) - cal.air_conductance);
    v.conductivity = v.uncompensated / CompensationFactor(c, v.compensation_temperature, v.outside_tc_table);
    if (c.pv_unit == kUnitPercent) {
        const ConcentrationResult r = Concentration(c, v.conductivity, v.compensation_temperature);
        v.primary_value = r.concentration;
        v.temperature_outside_concentration = r.temperature_outside;
        v.conductivity_outside_concentration = r.conductivity_outside;
    } else {
        v.primary_value = FromMilliSiemensPerCm(v.conductivity, c.pv_unit);
    }
    const double span = c.upper_range - c.lower_range;
    v.percent_of_range = span == 0 ? 0 : (v.primary_value - c.lower_range) / span * 100;
    return v;
}

bool IsConductivityUnit(uint8_t unit) {
    return unit == kUnitMilliSiemensPerCm || unit == kUnitMicroSiemensPerCm || unit == kUnitSiemensPerMeter;
}

double FromMilliSiemensPerCm(double value, uint8_t unit) {
    if (unit == kUnitMicroSiemensPerCm) return value * kMicroSiemensPerMilliSiemens;
    if (unit == kUnitSiemensPerMeter) return value * kMilliSiemensPerCmInSiemensPerMeter;
    return value;
}

double ToMilliSiemensPerCm(double value, uint8_t unit) { return value / FromMilliSiemensPerCm(1, unit); }

void ChangePrimaryUnit(Configuration& configuration, uint8_t unit) {
    const uint8_t old_unit = configuration.pv_unit;
    configuration.pv_unit = unit;
    if (IsConductivityUnit(old_unit) && IsConductivityUnit(unit)) {
        configuration.lower_range =
            FromMilliSiemensPerCm(ToMilliSiemensPerCm(configuration.lower_range, old_unit), unit);
        configuration.upper_range =
            FromMilliSiemensPerCm(ToMilliSiemensPerCm(configuration.upper_range, old_unit), unit);
    } else if (old_unit != unit) {
        const Configuration factory;
        const bool concentration = unit == kUnitPercent;
        configuration.lower_range = concentration ? kConcentrationFactoryLowerRange : factory.lower_range;
        configuration.upper_range =
            concentration ? kConcentrationFactoryUpperRange : FromMilliSiemensPerCm(factory.upper_range, unit);
    }
}

double EffectiveCellConstant(const SensorCalibration& calibration) {
    return calibration.zellkonstante * calibration.factor;
}

double AirsetValue(const SensorCalibration& calibration) {
    return EffectiveCellConstant(calibration) * calibration.air_conductance * kMicroSiemensPerMilliSiemens;
}

double ConductivityUpperLimit(const SensorCalibration& calibration) {
    return kLargestConductance * EffectiveCellConstant(calibration);
}

void ChangeCellFactors(DeviceState& state, double cell_constant, double factor) {
    state.calibration.zellkonstante = cell_constant;
    state.calibration.factor = factor;
    const PrimaryLimits limits = PrimaryValueLimits(state);
    Configuration& c = state.configuration;
    c.lower_range = std::clamp(c.lower_range, limits.lower, limits.upper);
    c.upper_range = std::clamp(c.upper_range, limits.lower, limits.upper);
}

PrimaryLimits PrimaryValueLimits(const DeviceState& state) {
    const uint8_t unit = state.configuration.pv_unit;
    if (unit == kUnitPercent) return {0, kConcentrationUpperLimit, kConcentrationMinimumSpan};
    return {FromMilliSiemensPerCm(kConductivityLowerLimit, unit),
            FromMilliSiemensPerCm(ConductivityUpperLimit(state.calibration), unit),
            FromMilliSiemensPerCm(kConductivityMinimumSpan, unit)};
}

bool OutputFixed(const DeviceState& state) {
    const bool held = state.configuration.auto_hold == 1 && state.operation_mode >= kStateCalibrationSelect &&
                      state.operation_mode <= kStateCalibrationDone;
    return state.communication.polling_address != 0 || state.configuration.ao_simulation == 1 || held;
}

double LoopCurrent(const DeviceState& state, const ProcessValues& values, bool alarm) {
    if (state.communication.polling_address != 0) return kMultidropCurrent;
    if (state.configuration.ao_simulation == 1) return state.configuration.ao_simulation_value;
    if (alarm) return kErrorCurrent;
    if (OutputFixed(state)) return state.held_current;
    return RangeCurrent(values);
}

}  // namespace analyser
