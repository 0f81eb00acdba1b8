// The analyser's state by name, for setting it up before a session and for
// looking at it afterwards: the device variables of commands 144 and 145
// (v_zellkonstante, v_state_operation_mode, ...), the universal ones (tag,
// date, polling_address, write_protect, xmtr_specific_status_0, ...) and the
// simulated process (process_conductivity, process_temperature).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device_state.h"

namespace analyser {

// False, and nothing changed, for an unknown name or a value that the
// variable cannot take. Setting bypasses write protection and operating
// state, and runs no calibration step.
bool ApplySetting(DeviceState& state, const std::string& name, const std::string& value);
std::optional<std::string> SettingText(const DeviceState& state, const std::string& name);
std::vector<std::string> SettingNames();

}  // namespace analyser
