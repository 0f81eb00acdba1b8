// Enumeration entries of the analyser's own variables and of the reserved
// host variables. Units the HART unit table names are copied from units_code
// at every computation; 240, 243 and 244 are this device's own unit codes.
#pragma once

#include "variables/hart_common_tables.h"
#include "variables/variable_table.h"

namespace zorqlt {

// ---- One-entry unit variables.
inline constexpr EnumEntry kNoUnit[] = {CopiedEntry("units_code", 251)};
// 250 and 251 are separate codes, so this list can't be exchanged for kNoUnit.
inline constexpr EnumEntry kNotUsedUnit[] = {CopiedEntry("units_code", 250)};
inline constexpr EnumEntry kDegreesCelsius[] = {CopiedEntry("units_code", 32)};
inline constexpr EnumEntry kMilliampere[] = {CopiedEntry("units_code", 39)};
inline constexpr EnumEntry kSeconds[] = {CopiedEntry("units_code", 51)};
inline constexpr EnumEntry kPercent[] = {CopiedEntry("units_code", 57)};
inline constexpr EnumEntry kMillisiemensPerCm[] = {CopiedEntry("units_code", 66)};
// Has its own text for code 67, while kMeasuredValueUnits and kRangeValueUnits copy that code from
// units_code. A change of the shared table therefore does not reach this entry.
inline constexpr EnumEntry kAirsetMicrosiemensPerCm[] = {{67, "uS/cm", "usiemens per cm"}};
// A device-specific code needs its text written out here, as there is no units_code entry to copy;
// the same goes for 243 below.
inline constexpr EnumEntry kPercentPerKelvin[] = {{244, "%/K", "percent per Kelvin"}};
inline constexpr EnumEntry kPerCentimeter[] = {{243, "1/cm", "one per centimeter"}};

// ---- Measurement and compensation.
inline constexpr std::string_view kCalibrationActive = "Cal. active   |de|Kal. aktiv   ";
// Codes 1 to 6 share one label: it tells that a calibration is active, but not which code is set.
// The blanks pad the English texts to 14 characters and the German ones to 13, so they are part of
// the text.
inline constexpr EnumEntry kOperationModes[] = {
    {0, "Measuring     |de|Messen       "},
    {1, kCalibrationActive},
    {2, kCalibrationActive},
    {3, kCalibrationActive},
    {4, kCalibrationActive},
    {5, kCalibrationActive},
    {6, kCalibrationActive},
    {7, "Param. setting|de|Parametrieren"},
};

// A single entry and not an array, unlike the one-entry units above, so that it can stand as an
// element in both lists below.
inline constexpr EnumEntry kSiemensPerMeter = {240, "S/m", "siemens per meter"};
// Has its own text for code 57, independent of kPercent, which copies the same code from
// units_code.
inline constexpr EnumEntry kPlainPercent = {57, "%", "percent"};
inline constexpr EnumEntry kMeasuredValueUnits[] = {
    CopiedEntry("units_code", 67),
    CopiedEntry("units_code", 66),
    kSiemensPerMeter,
    kPlainPercent,
};
// The same four codes as kMeasuredValueUnits, but with 66 before 67. Using one list for both
// variables would change the order of the entries.
inline constexpr EnumEntry kRangeValueUnits[] = {
    CopiedEntry("units_code", 66),
    CopiedEntry("units_code", 67),
    kSiemensPerMeter,
    kPlainPercent,
};

inline constexpr EnumEntry kCompensationMedia[] = {
    {0, "None|de|Ohne"},
    {1, "Linear|de|Linear"},
    {2, "NaCl|de|NaCl"},
    {3, "TC table|de|TK Tabelle"},
};

// One value holds two settings: MTC or ATC, and temp. off or on. There is no entry for ATC with
// temp. off.
inline constexpr EnumEntry kCompensationTypes[] = {
    {0, "MTC + temp. off|de|MTC + Temp. aus"},
    {1, "MTC + temp. on|de|MTC + Temp. ein"},
    {2, "ATC + temp. on|de|ATC + Temp. ein"},
};

// ---- Tables, diagnosis and service.
inline constexpr EnumEntry kOffOn[] = {{0, kOff}, {1, kOn}};

inline constexpr EnumEntry kSubstances[] = {
    {0, "NaOH|de|NaOH"}, {1, "HCI|de|HCI"}, {2, "HNO3|de|HNO3"}, {3, "H2SO4|de|H2SO4"}, {4, "User defined|de|Benutzerdef."},
};

inline constexpr EnumEntry kTableEditing[] = {
    {0, "Valid Table|de|Gueltige Tab."},
    {1, "Reset|de|Ruecksetzen"},
    {2, "Edit Table|de|Tab. editieren"},
    {3, "Accept Table|de|Tab. ueberneh."},
};

// One text for two lists that give it different values: 3 in kConcentrationTableStates, 0 in
// kCoefficientTableStates.
inline constexpr std::string_view kInvalidData = "Invalid data|de|Unguelt. Daten";
inline constexpr EnumEntry kConcentrationTableStates[] = {
    {0, "OK|de|OK"}, {1, "Please wait...|de|Bitte warten..."}, {2, "In Progress|de|In Bearbeitung"}, {3, kInvalidData},
};
// The numbers are not those of the concentration table: here 1 is OK and 0 is invalid, there 0 is
// OK and 3 is invalid. Code that handles both states must not share the comparison. The entry for
// 1 also stands first, so position and value differ.
inline constexpr EnumEntry kCoefficientTableStates[] = {{1, "OK|de|OK"}, {0, kInvalidData}};

// The value is the position in the list, not the printed number.
inline constexpr EnumEntry kDiagnosisCodes[] = {
    {0, "Error No. 01|de|Fehler Nr. 01"},
    {1, "Error No. 02|de|Fehler Nr. 02"},
    {2, "Error No. 07|de|Fehler Nr. 07"},
    {3, "Error No. 08|de|Fehler Nr. 08"},
    {4, "Error No. 10|de|Fehler Nr. 10"},
    {5, "Error No. 25|de|Fehler Nr. 25"},
    {6, "Error No. 36|de|Fehler Nr. 36"},
    {7, "Error No. 37|de|Fehler Nr. 37"},
    {8, "Error No. 45|de|Fehler Nr. 45"},
    {9, "Error No. 46|de|Fehler Nr. 46"},
    {10, "Error No. 47|de|Fehler Nr. 47"},
    {11, "Error No. 49|de|Fehler Nr. 49"},
    {12, "Error No. 50|de|Fehler Nr. 50"},
    {13, "Error No. 55|de|Fehler Nr. 55"},
    {14, "Error No. 57|de|Fehler Nr. 57"},
    {15, "Error No. 59|de|Fehler Nr. 59"},
    {16, "Error No. 61|de|Fehler Nr. 61"},
    {17, "Error No. 63|de|Fehler Nr. 63"},
    {18, "Error No. 64|de|Fehler Nr. 64"},
    {19, "Error No. 77|de|Fehler Nr. 77"},
    {20, "Error No. 78|de|Fehler Nr. 78"},
    {21, "Error No. 79|de|Fehler Nr. 79"},
    {22, "Warning No. 80|de|Hinweis Nr. 80"},
    {23, "Warning No.100|de|Hinweis Nr.100"},
    {24, "Warning No.101|de|Hinweis Nr.101"},
    {25, "Warning No.106|de|Hinweis Nr.106"},
    {26, "Warning No.116|de|Hinweis Nr.116"},
    {27, "Warning No.150|de|Hinweis Nr.150"},
};

inline constexpr EnumEntry kAlarmStates[] = {{0, "Not active|de|Nicht aktiv"}, {1, "Active|de|Aktiv"}};
inline constexpr EnumEntry kAlarmCurrents[] = {{0, "Err.curr. off|de|Fehlerstr.aus"}, {1, "Err.curr. on|de|Fehlerstr.ein"}};

// Blanks inside the texts pad the German ones to 13 characters, and the English ones to 12 except
// for General Reset, which has 13.
inline constexpr EnumEntry kDefaultResets[] = {
    {0, "No Reset    |de|Kein Reset   "},
    {1, "Device Reset|de|Geraete Reset"},
    {2, "Sensor Reset|de|Sensor Reset "},
    {3, "General Reset|de|General Reset"},
};

// ---- Reserved host variables.
inline constexpr EnumEntry kPatchRevisions[] = {{0, "P1"}};

// Stands for value 0 in both time lists below, where 0 means that no interval is set.
inline constexpr std::string_view kNoRefresh = "No Refresh|de|keine Aktualisierung";
// The value is the interval in seconds, the same number the label shows.
inline constexpr EnumEntry kDynamicRefreshTimes[] = {
    {0, kNoRefresh},
    {5, "after 5 sec|de|nach 5 Sek."},
    {10, "after 10 sec|de|nach 10 Sek."},
    {20, "after 20 sec|de|nach 20 Sek."},
    {30, "after 30 sec|de|nach 30 Sek."},
    {60, "after 60 sec|de|nach 60 Sek."},
};
// The values are seconds here too, although the labels count minutes: 2 min is 120 and 60 min is
// 3600. A new entry needs its minutes multiplied by 60.
inline constexpr EnumEntry kStaticRefreshTimes[] = {
    {0, kNoRefresh},
    {120, "after 2 min|de|nach 2 Min."},
    {300, "after 5 min|de|nach 5 Min."},
    {600, "after 10 min|de|nach 10 Min."},
    {1200, "after 20 min|de|nach 20 Min."},
    {1800, "after 30 min|de|nach 30 Min."},
    {3600, "after 60 min|de|nach 60 Min."},
};
// Entry 0 ends in a blank here, unlike the two lists above.
inline constexpr EnumEntry kConnectRefreshes[] = {
    {1, "Refresh Data Set|de|Datensatz Aktualisieren"},
    {0, "No Refresh|de|keine Aktualisierung "},
};
// The entries are not in numeric order: 252, the unknown version, comes first, so a position in
// this list can't be used as the value.
inline constexpr EnumEntry kInterfaceVersions[] = {{252, "unknown"}, {0, "PACTware IDL"}, {1, "FDT 1.2"}};

}  // namespace zorqlt
