// Everything the simulated analyser remembers: identity, communication
// settings, measuring and compensation settings, calibration data, the two
// tables, diagnosis settings, locking and simulation, the sequencer's
// operating state, and the simulated process the sensor sits in.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace analyser {

// Identity. Manufacturer code 79: the maker's code, which no company of the
// HART manufacturer table carries.
constexpr uint8_t kManufacturerId = 0x4F;
constexpr uint8_t kDeviceType = 142;
constexpr uint8_t kRequestPreambles = 5;
constexpr uint8_t kUniversalRevision = 5;
constexpr uint8_t kTransmitterRevision = 2;
constexpr uint8_t kSoftwareRevision = 210;     // firmware 2.10
constexpr uint16_t kSoftwareVersion = 210;     // parameter 147: 2.10
constexpr uint16_t kHardwareVersion = 0x010A;  // parameter 148: 1.10
constexpr uint8_t kDeviceFlags = 0;
constexpr uint8_t kAlarmSelectionHigh = 0;  // the error current is above 20 mA
constexpr uint8_t kTransferFunctionLinear = 0;

// HART engineering unit codes the device uses; 240, 243 and 244 are its own.
constexpr uint8_t kUnitDegC = 32;
constexpr uint8_t kUnitMilliAmpere = 39;
constexpr uint8_t kUnitSeconds = 51;
constexpr uint8_t kUnitPercent = 57;
constexpr uint8_t kUnitMilliSiemensPerCm = 66;
constexpr uint8_t kUnitMicroSiemensPerCm = 67;
constexpr uint8_t kUnitSiemensPerMeter = 240;
constexpr uint8_t kUnitPerCm = 243;
constexpr uint8_t kUnitPercentPerKelvin = 244;
constexpr uint8_t kUnitNotUsed = 250;
constexpr uint8_t kUnitNone = 251;

// Operating states (parameter 2): 0 measuring, 1 to 6 calibration steps, 7
// parameter setting at the device.
constexpr uint8_t kStateMeasuring = 0;
constexpr uint8_t kStateCalibrationSelect = 1;
constexpr uint8_t kStateCalibrationTemperature = 2;
constexpr uint8_t kStateCalibrationCoefficient = 3;
constexpr uint8_t kStateCalibrationSolution = 4;
constexpr uint8_t kStateAirset = 5;
constexpr uint8_t kStateCalibrationDone = 6;
constexpr uint8_t kStateParameterSetting = 7;

// Locking code (parameter 137): 0 unlocked, 1 to 9998 locked through HART
// with that code, 9999 locked by the hardware switch at the device.
constexpr uint16_t kUnlocked = 0;
constexpr uint16_t kHardwareLock = 9999;

// Sizes and limits of the identity and communication settings.
constexpr int kTagCharacters = 8;
constexpr int kDescriptorCharacters = 16;
constexpr int kMessageCharacters = 32;
constexpr uint8_t kHighestPollingAddress = 15;
constexpr uint8_t kFewestResponsePreambles = 5;
constexpr uint8_t kMostResponsePreambles = 20;
constexpr uint8_t kHighestBurstCommand = 3;
constexpr double kLongestDamping = 60;  // s

// Temperature compensation medium (parameter 18; 0 is none) and the
// temperature it uses (parameter 23; 0 and 1 the manual temperature).
constexpr uint8_t kMediumLinear = 1;
constexpr uint8_t kMediumNaCl = 2;
constexpr uint8_t kMediumTcTable = 3;
constexpr uint8_t kMeasuredTemperature = 2;

// Limits of the sensor calibration data.
constexpr double kCellConstantMin = 0.0025;  // 1/cm
constexpr double kCellConstantMax = 99.99;
constexpr double kFactorMin = 0.1;
constexpr double kFactorMax = 5;
constexpr double kTempOffsetMin = -20;  // degC
constexpr double kTempOffsetMax = 20;

constexpr size_t kConcentrationTableSlots = 16;
constexpr size_t kTcTableSlots = 10;
constexpr size_t kDiagnosisCount = 28;

struct Date {
    uint8_t day = 1;
    uint8_t month = 1;
    uint8_t years_since_1900 = 124;

    bool operator==(const Date&) const = default;
};

struct ConcentrationPoint {
    double concentration = 0;  // %
    double temperature = 25;   // degC
    double conductivity = 0;   // mS/cm

    bool operator==(const ConcentrationPoint&) const = default;
};

struct TcPoint {
    double temperature = 25;  // degC
    double alpha = 2.0;       // %/K

    bool operator==(const TcPoint&) const = default;
};

// A table whose points are edited one at a time: the number of points in
// use and the selected point (counted from 1).
template <typename Point, size_t Slots>
struct PointTable {
    uint8_t count = 0;
    uint8_t selected = 1;
    std::array<Point, Slots> points{};

    Point& Selected() { return points[selected - 1]; }
    const Point& Selected() const { return points[selected - 1]; }

    bool operator==(const PointTable&) const = default;
};

using ConcentrationTable = PointTable<ConcentrationPoint, kConcentrationTableSlots>;
using TcTable = PointTable<TcPoint, kTcTableSlots>;

enum class CalibrationTarget { kCellConstant, kInstallationFactor };

// The settings are grouped as the factory reset restores them (service.h).
struct CommunicationSettings {
    std::string tag = "LF-101";
    std::string descriptor = "CONDUCTIVITY";
    std::string message = "QUELTA INDUCTIVE CONDUCTIVITY";
    Date date{15, 3, 124};  // 15.03.2024
    uint32_t final_assembly_number = 421007;
    uint8_t polling_address = 0;
    uint8_t response_preambles = 5;
    uint8_t burst_mode = 0;
    uint8_t burst_command = 1;

    bool operator==(const CommunicationSettings&) const = default;
};

struct Configuration {
    uint8_t pv_unit = kUnitMilliSiemensPerCm;  // the range values are in the same unit
    double pv_damping = 2.0;                   // s
    uint8_t input_damping = 3;
    double lower_range = 0;    // value for 4 mA, in pv_unit
    double upper_range = 100;  // value for 20 mA, in pv_unit
    uint8_t temp_komp_medium = kMediumLinear;
    uint8_t temp_komp_art = kMeasuredTemperature;
    double alpha_komp_lin = 2.1;      // %/K
    double bezugstemperatur = 25;     // degC
    double mtc_temperatur = 25;       // degC
    double leitfaehloesung = 12.88;   // mS/cm, calibration solution
    double cal_alpha_komp_lin = 1.9;  // %/K
    double cal_temperature = 25;      // degC
    uint8_t auto_hold = 1;
    uint8_t select_substance = 0;
    uint8_t process_table = 0;
    ConcentrationTable concentration_table;           // as edited
    ConcentrationTable accepted_concentration_table;  // as used for measuring
    uint8_t concentration_table_status = 0;
    TcTable tc_table;
    uint8_t selected_diagnosis = 0;
    std::array<uint8_t, kDiagnosisCount> error_current_assignment{};
    uint8_t alarm_delay = 0;  // s
    uint8_t ao_simulation = 0;
    double ao_simulation_value = 12.0;  // mA

    Configuration();

    bool operator==(const Configuration&) const = default;
};

struct SensorCalibration {
    double air_conductance = 0;   // mS: what the sensor reads in air, found by the airset
    double zellkonstante = 1.98;  // 1/cm
    double factor = 1.0;
    double temp_offset = 0;  // degC

    bool operator==(const SensorCalibration&) const = default;
};

// The world around the device: what the sensor really sees.
struct Process {
    double conductivity = 52.3;           // mS/cm at 25 degC
    double temperature = 24.6;            // degC, also of the calibration solution
    double calibration_solution = 12.88;  // mS/cm at 25 degC: the solution the sensor is put in (KCl 0.1 mol/l)
    double time = 0;                      // s since start, advanced by Tick
};

struct Identity {
    uint32_t device_id = 0x04D2E1;           // 3 bytes
    uint8_t hardware_revision = 1;           // 5 bits
    uint8_t physical_signaling_code = 0;     // 3 bits: Bell 202 current
    uint32_t sensor_serial_number = 123456;  // 3 bytes

    bool operator==(const Identity&) const = default;
};

struct DeviceState {
    Identity identity;
    CommunicationSettings communication;
    Configuration configuration;
    SensorCalibration calibration;
    Process process;

    uint8_t operation_mode = kStateMeasuring;
    uint8_t remote_calibration = 0;  // the last command written to parameter 16
    CalibrationTarget calibration_target = CalibrationTarget::kCellConstant;
    double held_current = 4.0;  // mA, the output while held during calibration

    uint16_t locking_code = kUnlocked;
    // Transmitter-status bits raised by the last calibration (result out of
    // range, cancel), and bits forced from outside (simulated faults).
    std::array<uint8_t, 4> latched_status{};
    std::array<uint8_t, 4> forced_status{};
    double alarm_seconds = 0;  // how long an alarm with error current has been pending

    bool configuration_changed = false;
    std::array<bool, 2> cold_start{true, true};  // secondary, primary master
};

// What the device keeps while it is switched off: its settings, without the
// operating state, the diagnoses of the last calibration or the process.
struct StoredSettings {
    Identity identity;
    CommunicationSettings communication;
    Configuration configuration;
    SensorCalibration calibration;
    uint16_t locking_code = kUnlocked;
    std::array<uint8_t, 4> forced_status{};

    bool operator==(const StoredSettings&) const = default;
};

StoredSettings Stored(const DeviceState& state);
void Restore(DeviceState& state, const StoredSettings& settings);

ConcentrationTable FactoryConcentrationTable();
bool WriteProtected(const DeviceState& state);

}  // namespace analyser
