#include "configuration_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "hartcomps/access/configuration.h"
#include "connection.h"
#include "device_commands.h"
#include "file_output.h"
#include "hartcomps/model/menus.h"
#include "hartcomps/model/value_limits.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"
#include "zorqlt.h"

namespace cli {

namespace {

using hartcomps::Configuration;
using hartcomps::HostModel;

// The locking code is an action, not a setting: writing it locks or unlocks
// the device. It is saved and compared, never downloaded.
constexpr const char* kLockingCode = "v_verriegelung";
constexpr const char* kWriteProtect = "write_protect";

std::string ComponentVersion() {
    std::string version = zorqlt::CreateKernelInformation()->GetLocalVersion();
    return "ZORQLT " + version.erase(0, version.find_first_not_of(' '));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Connects and reads every variable of the configuration set that no reply
// has brought yet (what the upload missed is tried again); nullopt and the
// reason said when the device could not be reached, else the variables that
// could not be read.
std::optional<std::vector<std::string>> ReadConfiguration(Connection& connection,
                                                          const std::vector<std::string>& variables,
                                                          std::ostream& err) {
    if (!connection.Connect(err) || !connection.ReadFor(variables, err)) return std::nullopt;
    return connection.access.Unread(variables);
}

Configuration DeviceConfiguration(Connection& connection, const std::vector<std::string>& variables,
                                  const Options& options, const std::vector<std::string>& unread = {}) {
    Configuration c = hartcomps::TakeConfiguration(connection.host, variables,
                                                   UtcText(std::chrono::system_clock::now()), options.link_text, unread);
    c.component = ComponentVersion();
    return c;
}

std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// A value of a configuration as the host shows it, with units and texts
// from the same configuration's values.
std::string Shown(HostModel& host, const Configuration& c, const std::string& variable, hartcomps::Language language) {
    const hartcomps::ValueStore kept = *host.values;
    c.ApplyTo(host);
    const std::string text = c.Find(variable) ? ShownValue(host, variable, language) : "(not in it)";
    *host.values = kept;
    return text;
}

// Both absent, or both present and the same.
bool SameValue(const host::Variant* a, const host::Variant* b) {
    if (!a || !b) return a == b;
    return hartcomps::SameValue(*a, *b);
}

int Diff(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.operands.empty() || options.operands.size() > 2) throw UsageError("diff needs FILE [FILE]");
    Connection connection(options, out);
    HostModel& host = connection.host;
    const auto variables = hartcomps::ConfigurationVariables(host, connection.access);
    const Configuration a = ReadConfigurationFile(host, connection.access, options.operands[0]);
    Configuration b;
    std::string b_name;
    if (options.operands.size() == 2) {
        b = ReadConfigurationFile(host, connection.access, options.operands[1]);
        b_name = options.operands[1];
    } else {
        const auto unread = ReadConfiguration(connection, variables, err);
        if (!unread) return 2;
        b = DeviceConfiguration(connection, variables, options, *unread);
        b_name = "the device";
    }
    // Settings are compared and counted; values the device computes are
    // shown apart; values that follow the process are left out.
    nlohmann::ordered_json differences = nlohmann::ordered_json::array();
    std::vector<std::string> settings_differ, computed_differ, not_compared;
    for (const auto& variable : variables) {
        const auto role = hartcomps::RoleOf(host, connection.access, variable);
        if (role == hartcomps::ConfigurationRole::kMeasured) continue;
        const host::Variant* va = a.Find(variable);
        const host::Variant* vb = b.Find(variable);
        const auto missing = [&variable](const Configuration& c) {
            return std::find(c.incomplete.begin(), c.incomplete.end(), variable) != c.incomplete.end();
        };
        if (missing(a) || missing(b)) {
            if (role == hartcomps::ConfigurationRole::kSetting) not_compared.push_back(variable);
            continue;
        }
        if (SameValue(va, vb)) continue;
        (role == hartcomps::ConfigurationRole::kSetting ? settings_differ : computed_differ).push_back(variable);
    }
    const auto show = [&](const std::string& variable, const char* indent) {
        const std::string label = hartcomps::NamedVariable(host, variable, options.language);
        out << indent << label << "\n" << indent << "  " << options.operands[0] << ": "
            << Shown(host, a, variable, options.language) << "\n"
            << indent << "  " << b_name << ": " << Shown(host, b, variable, options.language) << "\n";
    };
    for (const auto& variable : settings_differ) {
        if (options.json) {
            differences.push_back({{"name", variable},
                                   {"label", hartcomps::NamedVariable(host, variable, options.language)},
                                   {"a", Shown(host, a, variable, options.language)},
                                   {"b", Shown(host, b, variable, options.language)}});
        } else {
            show(variable, "");
        }
    }
    if (options.json) {
        out << differences.dump(2) << "\n";
    } else if (!computed_differ.empty()) {
        out << "values the device sets itself (read-only, not counted):\n";
        for (const auto& variable : computed_differ) show(variable, "  ");
    }
    if (!not_compared.empty()) {
        err << "zorqlt: not compared (one side holds no value: it could not be read): " << Listed(not_compared) << "\n";
    }
    if (!settings_differ.empty()) return 1;
    return not_compared.empty() ? 0 : 2;  // the same as far as it goes: that is no answer
}

}  // namespace

hartcomps::Configuration ReadConfigurationFile(hartcomps::HostModel& host, hartcomps::DeviceAccess& access,
                                               const std::string& path) {
    try {
        return hartcomps::ParseConfiguration(host, hartcomps::ConfigurationVariables(host, access), ReadFile(path),
                                             path);
    } catch (const hartcomps::ConfigurationError& e) {
        throw UsageError(e.what());
    }
}

std::string Incompleteness(const hartcomps::Configuration& c) {
    return "incomplete: it holds no value for " + Listed(c.incomplete) + " (not read when it was saved)";
}

void WriteConfigurationFile(hartcomps::HostModel& host, const hartcomps::Configuration& configuration,
                            const std::string& path) {
    WriteFileWhole(path, hartcomps::ConfigurationText(host, configuration));
}

int SaveCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.operands.size() != 1) throw UsageError("save needs exactly one FILE");
    const std::string& path = options.operands[0];
    Connection connection(options, out);
    const auto variables = hartcomps::ConfigurationVariables(connection.host, connection.access);
    const auto unread = ReadConfiguration(connection, variables, err);
    if (!unread) return 1;
    const Configuration c = DeviceConfiguration(connection, variables, options, *unread);
    WriteConfigurationFile(connection.host, c, path);
    out << "saved " << c.values.size() << (unread->empty() ? "" : " of " + std::to_string(variables.size()))
        << " values of " << c.device.tag << " (device id " << c.device.device_id << ") to " << path
        << (unread->empty() ? "" : ": incomplete") << "\n";
    return connection.ReportUnread(variables, err) ? 1 : 0;
}

int DiffCommand(const Options& options, std::ostream& out, std::ostream& err) {
    try {
        return Diff(options, out, err);
    } catch (const UsageError&) {
        throw;
    } catch (const host::Error& e) {
        err << "zorqlt: " << e.Source() << ": " << e.Description() << "\n";
    } catch (const std::exception& e) {
        err << "zorqlt: " << e.what() << "\n";
    }
    return 2;  // trouble, as diff says it
}

int LoadCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.operands.size() != 1) throw UsageError("load needs exactly one FILE");
    const std::string& path = options.operands[0];
    Connection connection(options, out);
    HostModel& host = connection.host;
    hartcomps::DeviceAccess& access = connection.access;
    const auto variables = hartcomps::ConfigurationVariables(host, access);
    const Configuration file = ReadConfigurationFile(host, connection.access, path);
    if (!file.incomplete.empty()) {
        if (!options.force) throw UsageError(path + ": " + Incompleteness(file) + " (--force loads the others)");
        err << "zorqlt: warning: " << path << ": " << Incompleteness(file) << "\n";
    }
    const auto unread = ReadConfiguration(connection, variables, err);
    if (!unread) return 1;
    const Configuration device = DeviceConfiguration(connection, variables, options, *unread);

    // Made for this device?
    if (file.device.manufacturer_id != device.device.manufacturer_id ||
        file.device.device_type != device.device.device_type ||
        file.device.device_revision != device.device.device_revision) {
        const std::string what = "made for manufacturer " + std::to_string(file.device.manufacturer_id) +
                                 ", device type " + std::to_string(file.device.device_type) + ", revision " +
                                 std::to_string(file.device.device_revision) + "; the device is " +
                                 std::to_string(device.device.manufacturer_id) + ", " +
                                 std::to_string(device.device.device_type) + ", revision " +
                                 std::to_string(device.device.device_revision);
        if (!options.force) throw UsageError(path + ": " + what + " (--force loads it all the same)");
        err << "zorqlt: warning: " << path << ": " << what << "\n";
    }

    // What differs and can be written, checked against the limits that the
    // file's own values give.
    std::vector<std::string> writable;
    for (const auto& [variable, value] : file.values) {
        if (variable == kLockingCode) continue;
        if (hartcomps::RoleOf(host, access, variable) != hartcomps::ConfigurationRole::kSetting) continue;
        if (!SameValue(&value, device.Find(variable))) writable.push_back(variable);
    }
    {
        const hartcomps::ValueStore kept = *host.values;
        file.ApplyTo(host);
        for (const auto& variable : writable) {
            if (options.no_limits) break;
            if (auto allowed = hartcomps::ValueProblem(host, variable, *file.Find(variable), options.language)) {
                *host.values = kept;
                throw UsageError(path + ": variables." + variable + ".value: outside the limits of " +
                                 hartcomps::NamedVariable(host, variable, options.language) + "; allowed: " + *allowed);
            }
        }
        *host.values = kept;
    }
    const std::vector<std::string> order = access.WriteOrder(writable);
    if (options.dry_run) {
        out << (order.empty() ? "nothing to write: the device holds the file's values\n" : "would write, in this order:\n");
        for (const auto& variable : order) {
            out << "  " << hartcomps::NamedVariable(host, variable, options.language) << ": "
                << Shown(host, device, variable, options.language) << " -> "
                << Shown(host, file, variable, options.language) << "\n";
        }
        return 0;
    }
    if (!order.empty()) {
        const host::Variant protect = host.values->Get(kWriteProtect);
        const host::Variant lock = host.values->Get(kLockingCode);
        if (lock.IsNumeric() && !lock.IsEmpty() && lock.ToNumber() != 0) {
            err << "zorqlt: the device is locked (locking code " << ShownValue(host, kLockingCode, options.language)
                << "): nothing was written\n";
            return 1;
        }
        if (protect.IsNumeric() && !protect.IsEmpty() && protect.ToNumber() != 0) {
            err << "zorqlt: the device is write-protected: nothing was written\n";
            return 1;
        }
    }

    int status = 0;
    for (const auto& variable : order) {
        const host::Variant* wanted = file.Find(variable);
        const host::Variant held = host.values->Get(variable);
        if (SameValue(wanted, &held)) continue;  // an earlier write's refresh brought it
        if (!WriteAndReport(connection, variable, *wanted, Shown(host, file, variable, options.language),
                            options.language, out, err)) {
            status = 1;
        }
    }
    // Read back everything and compare with the file.
    const hartcomps::AccessResult again = access.ReadEach(variables);
    if (!again.Ok()) {
        err << "zorqlt: the device could not be read back: " << again.error << "\n";
        return 1;
    }
    const Configuration now = DeviceConfiguration(connection, variables, options);
    size_t same = 0;
    for (const auto& variable : order) {
        if (SameValue(file.Find(variable), now.Find(variable))) {
            ++same;
            continue;
        }
        err << "zorqlt: " << hartcomps::NamedVariable(host, variable, options.language) << ": the device holds "
            << Shown(host, now, variable, options.language) << ", the file " << Shown(host, file, variable, options.language)
            << "\n";
        status = 1;
    }
    out << "loaded " << path << ": " << same << " of " << order.size() << " values written hold the file's value\n";
    return status;
}

}  // namespace cli
