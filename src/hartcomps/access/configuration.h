// Device configurations: the settings a device stores, kept in a versioned
// JSON file ("zorqlt-configuration/1") to be compared with a device or
// another file, and downloaded into a device.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/variant.h"

namespace hartcomps {

class HostModel;
class DeviceAccess;

inline constexpr const char* kConfigurationFormat = "zorqlt-configuration/1";

// The host's connection settings (seconds between refreshes of the dynamic
// values and of the others, 0 none), kept in a file beside the device's
// values when the host holds them.
inline constexpr const char* kDynamicRefreshSetting = "__ZOR__DynAvailTime";
inline constexpr const char* kStaticRefreshSetting = "__ZOR__StaticAvailTime";

// A file that cannot be taken: the message names the file and the field.
struct ConfigurationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct DeviceIdentity {
    int64_t manufacturer_id = 0;
    int64_t device_type = 0;
    int64_t device_revision = 0;
    int64_t software_revision = 0;
    int64_t device_id = 0;
    std::string tag;
};

// The identity of the device the host holds (after command 0 and the tag's read).
DeviceIdentity IdentityOf(HostModel& host);

struct Configuration {
    std::string component;  // "ZORQLT 1.4.188.39"
    std::string read_at;    // ISO 8601, UTC
    std::string read_from;  // the link the device was read through
    DeviceIdentity device;
    std::vector<std::pair<std::string, host::Variant>> values;  // in the description's order
    // The values of the unit variables the values are shown in (the host
    // keeps them: they are no settings of the device).
    std::vector<std::pair<std::string, host::Variant>> units;
    // The connection settings the host held ("connection" in the file; older
    // files have none).
    std::vector<std::pair<std::string, host::Variant>> connection;
    // The variables that could not be read when it was made ("incomplete" in
    // the file): the file holds no value for them.
    std::vector<std::string> incomplete;

    const host::Variant* Find(const std::string& variable) const;
    // Sets a variable's value; one it does not hold yet is added in the order
    // of `variables` (ConfigurationVariables).
    void Set(const std::string& variable, const host::Variant& value, const std::vector<std::string>& variables);
    // Puts the values, their units and the connection settings into the host's value store.
    void ApplyTo(HostModel& host) const;
};

// The variables a configuration holds, in the description's order: those the
// device stores (no dynamic, service or host-local class) and the host can
// read (read handling, and a command that reads it).
std::vector<std::string> ConfigurationVariables(HostModel& host, DeviceAccess& access);

// What a variable of a configuration is to a comparison: a setting that can
// be written back; a value the device computes (read-only: sensor limits, the
// minimum span); or a value that follows the process though it is stored.
enum class ConfigurationRole { kSetting, kDeviceComputed, kMeasured };
ConfigurationRole RoleOf(HostModel& host, DeviceAccess& access, const std::string& variable);

// The identity and the values of `variables` as the host holds them now;
// those of `unread` (not read from the device) are left out and named as
// incomplete.
Configuration TakeConfiguration(HostModel& host, const std::vector<std::string>& variables, std::string read_at,
                                std::string read_from, const std::vector<std::string>& unread = {});

// The file's text: stable key order, two-space indent, one value per line,
// with the unit (code and text) and the enumeration text where there is one.
std::string ConfigurationText(HostModel& host, const Configuration& configuration);

// Reads a file's text; `file` names it in errors. Every value must belong to
// `variables` and be a value of its type; limits are checked by the caller
// (they may follow other values).
Configuration ParseConfiguration(HostModel& host, const std::vector<std::string>& variables, const std::string& text,
                                 const std::string& file);

}  // namespace hartcomps
