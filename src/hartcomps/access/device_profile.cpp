/*
 * Defines the names the host uses for this analyser and decides, from the values the store holds
 * now, whether writes are blocked.
 */
#include "hartcomps/access/device_profile.h"

#include "hartcomps/model/host_model.h"
#include "hartcomps/model/value_text.h"

namespace hartcomps {

const std::vector<std::string> kAdditionalStatus = {"xmtr_specific_status_0", "xmtr_specific_status_1",
                                                    "xmtr_specific_status_2", "xmtr_specific_status_3"};

const std::vector<std::string> kDefaultWatchVariables = {"v_measured_parameter", "v_temperature_parameter",
                                                         "v_output_current",     "v_percent_range",
                                                         kDeviceStatus,          "v_diagnosecode"};

const std::vector<std::string> kCalibrationMethods = {"m_remote_calibration", "m_zellkonstante", "m_factor"};

const std::vector<std::string> kCalibratedSettings = {kCellConstant, "v_airset_value", "v_factor", "v_temp_offset"};

namespace {

// An empty or non-numeric value counts as not set, so it blocks nothing; both tests come before
// ToNumber so that only a number is converted.
bool Set(const host::Variant& value) { return value.IsNumeric() && !value.IsEmpty() && value.ToNumber() != 0; }

}  // namespace

// The locking code is tested first, so with both set the reason names the lock alone, for instance
// locking code 1 together with write protection.
std::optional<std::string> WritesBlocked(HostModel& host, Language language) {
    if (Set(host.values->Get(kLockingCode))) {
        return "the device is locked (locking code " + ShownValue(host, kLockingCode, language) + ")";
    }
    if (Set(host.values->Get(kWriteProtect))) return "the device is write-protected";
    return std::nullopt;
}

}  // namespace hartcomps
