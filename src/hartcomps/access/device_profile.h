// What the host knows of this analyser that its description does not say:
// the names of a few variables and the rules that go with them. Every
// front end takes them from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hartcomps/model/display_text.h"

namespace hartcomps {

class HostModel;

// The locking code is an action, not a setting: writing it locks or unlocks
// the device. A configuration keeps and compares it, a load never writes it.
inline constexpr const char* kLockingCode = "v_verriegelung";
// The write-protect code of command 15: the device takes no writes while set.
inline constexpr const char* kWriteProtect = "write_protect";

// The device status byte of every reply, its bit that says command 48 has
// more to tell, and the status bytes command 48 brings.
inline constexpr const char* kDeviceStatus = "device_status";
inline constexpr uint32_t kMoreStatusAvailable = 0x10;
extern const std::vector<std::string> kAdditionalStatus;

// What the live view shows unless told otherwise: the primary and secondary
// variables, the loop current, percent of range, the device status and the
// diagnosis code.
extern const std::vector<std::string> kDefaultWatchVariables;

// The calibrations of the sensor, and the settings they set (the cell
// constant first): a recorded calibration reads those the host does not
// hold first, so that its record has them as found and as left.
inline constexpr const char* kCellConstant = "v_zellkonstante";
extern const std::vector<std::string> kCalibrationMethods;
extern const std::vector<std::string> kCalibratedSettings;

// Why the device takes no writes now, from what the host read: locked (a
// locking code other than 0) or write-protected; nothing when it takes them.
std::optional<std::string> WritesBlocked(HostModel& host, Language language);

}  // namespace hartcomps
