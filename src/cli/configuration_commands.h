// zorqlt save, diff and load: device configurations as files.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hartcomps/access/configuration.h"
#include "hartcomps/access/configuration_service.h"
#include "hartcomps/access/device_access.h"
#include "hartcomps/model/host_model.h"
#include "options.h"

namespace cli {

int SaveCommand(const Options& options, std::ostream& out, std::ostream& err);
// Exit status as diff's: 0 the same, 1 different, 2 trouble.
int DiffCommand(const Options& options, std::ostream& out, std::ostream& err);
int LoadCommand(const Options& options, std::ostream& out, std::ostream& err);

class Connection;

// Prints the differences of A and B as diff does (--json: the settings as
// JSON); diff's exit status.
int PrintConfigurationDiff(const hartcomps::ConfigurationDiff& diff, const std::string& a_name,
                           const std::string& b_name, bool json, std::ostream& out, std::ostream& err);

// The device's configuration as read, stamped with the time, the link and
// this component's version.
hartcomps::Configuration DeviceConfiguration(Connection& connection, const std::vector<std::string>& variables,
                                             const Options& options, const std::vector<std::string>& unread = {});

// Connects and reads the device's configuration; nothing when the device
// could not be reached (said on `err`), else with what could not be read
// named as incomplete.
std::optional<hartcomps::Configuration> ReadFromDevice(Connection& connection, const Options& options,
                                                       std::ostream& err);

// A saved configuration of this device's description; UsageError names the
// file and the field of what cannot be taken.
hartcomps::Configuration ReadConfigurationFile(hartcomps::HostModel& host, hartcomps::DeviceAccess& access,
                                               const std::string& path);
// "incomplete: it holds no value for a, b (not read when it was saved)".
std::string Incompleteness(const hartcomps::Configuration& configuration);
// Written whole or not at all.
void WriteConfigurationFile(hartcomps::HostModel& host, const hartcomps::Configuration& configuration,
                            const std::string& path);

}  // namespace cli
