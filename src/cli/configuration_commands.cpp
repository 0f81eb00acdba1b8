/*
 * Saves a device's configuration to a file, compares two configurations, and loads a file into a
 * device. The three commands share one path: build a Connection, ask for the list of configuration
 * variables, read a file or the device into a Configuration, then write, compare or plan with it.
 * The device's values are read into the host model first and the Configuration is taken from
 * there, so the reading has to come before the taking. Files are parsed before the device is
 * contacted, so a bad file costs no link traffic. What could not be read is carried along by name,
 * so that a gap is not mistaken for a value.
 */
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
#include "hartcomps/access/configuration_service.h"
#include "connection.h"
#include "device_commands.h"
#include "file_output.h"
#include "hartcomps/model/display_text.h"
#include "hartcomps/model/menus.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"
#include "zorqlt.h"

namespace cli {

namespace {

using hartcomps::Configuration;
using hartcomps::HostModel;

// Takes the blanks off the front, so that a version of "  1.2" is recorded as "ZORQLT 1.2".
std::string ComponentVersion() {
    std::string version = zorqlt::CreateKernelInformation()->GetLocalVersion();
    return "ZORQLT " + version.erase(0, version.find_first_not_of(' '));
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the bytes as they are, with no translation of line ends. A file that
    // cannot be opened counts as bad usage, and an empty file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Connects and reads every variable of the configuration set that no reply
// has brought yet (what the upload missed is tried again); nullopt and the
// reason said when the device could not be reached, else the variables that
// could not be read (all that were left when the link was lost).
std::optional<std::vector<std::string>> ReadConfiguration(Connection& connection,
                                                          const std::vector<std::string>& variables,
                                                          std::ostream& err) {
    if (!connection.Connect(err)) return std::nullopt;
    // The result is not looked at: the next call is made even after a lost link, and its unread
    // list then carries what is missing. ReadFor does nothing when reading ahead is turned off,
    // which leaves the whole read to that next call.
    connection.ReadFor(variables, err);
    hartcomps::ConfigurationRead read = hartcomps::ReadConfigurationValues(connection.access, variables);
    if (!read.error.empty()) err << "zorqlt: " << read.error << "\n";
    // A member of a local is not moved by a plain return, so without std::move the list would be
    // copied.
    return std::move(read.unread);
}

int Diff(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.operands.empty() || options.operands.size() > 2) throw UsageError("diff needs FILE [FILE]");
    // Built for two files as well, because parsing and comparing need its host model; only the
    // branch with one operand connects.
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
        // Status 2, where save and load return 1: for diff, 1 would say that the two sides differ.
        if (!unread) return 2;
        b = DeviceConfiguration(connection, variables, options, *unread);
        b_name = "the device";
    }
    const hartcomps::ConfigurationDiff diff =
        hartcomps::CompareConfigurations(host, connection.access, variables, a, b, options.language);
    return PrintConfigurationDiff(diff, options.operands[0], b_name, options.json, out, err);
}

}  // namespace

int PrintConfigurationDiff(const hartcomps::ConfigurationDiff& diff, const std::string& a_name,
                           const std::string& b_name, bool json, std::ostream& out, std::ostream& err) {
    // A is printed above B, both two spaces deeper than the label, whatever the indent of the
    // label itself.
    const auto show = [&](const hartcomps::Difference& d, const char* indent) {
        out << indent << d.label << "\n" << indent << "  " << a_name << ": " << d.a << "\n"
            << indent << "  " << b_name << ": " << d.b << "\n";
    };
    if (json) {
        // Made an array from the start, so that no differences print as [] and not as null. The
        // ordered type keeps the keys in the order written below.
        nlohmann::ordered_json differences = nlohmann::ordered_json::array();
        for (const auto& d : diff.settings) {
            differences.push_back({{"name", d.variable}, {"label", d.label}, {"a", d.a}, {"b", d.b}});
        }
        out << differences.dump(2) << "\n";
    } else {
        for (const auto& d : diff.settings) show(d, "");
        if (!diff.computed.empty()) {
            out << "values the device sets itself (read-only, not counted):\n";
            for (const auto& d : diff.computed) show(d, "  ");
        }
    }
    // Goes to the error stream, so the JSON on the output stream can still be parsed.
    const auto& not_compared = diff.not_compared;
    if (!not_compared.empty()) {
        err << "zorqlt: not compared (one side holds no value: it could not be read): " << hartcomps::JoinedText(not_compared) << "\n";
    }
    // A record that failed outranks the comparison: the status is 2 even when settings differ.
    if (!diff.record_error.empty()) {
        err << "zorqlt: compared, but " << diff.record_error << "\n";
        return 2;
    }
    // A found difference is an answer even when other variables could not be compared. Two
    // differing settings and one uncompared variable give 1; no differing setting and one
    // uncompared variable give 2. Computed values change neither result.
    if (!diff.settings.empty()) return 1;
    return not_compared.empty() ? 0 : 2;  // the same as far as it goes: that is no answer
}

Configuration DeviceConfiguration(Connection& connection, const std::vector<std::string>& variables,
                                  const Options& options, const std::vector<std::string>& unread) {
    // Takes the values from the host model and sends nothing, so call it after the reading is
    // done. The time is that of this call, not of the single reads.
    Configuration c = hartcomps::TakeConfiguration(connection.host, variables,
                                                   UtcText(std::chrono::system_clock::now()), options.link_text, unread);
    c.component = ComponentVersion();
    return c;
}

std::optional<hartcomps::Configuration> ReadFromDevice(Connection& connection, const Options& options,
                                                       std::ostream& err) {
    // One list serves both the reading and the taking, so the unread names refer to the same set
    // of variables.
    const auto variables = hartcomps::ConfigurationVariables(connection.host, connection.access);
    const auto unread = ReadConfiguration(connection, variables, err);
    if (!unread) return std::nullopt;
    return DeviceConfiguration(connection, variables, options, *unread);
}

hartcomps::Configuration ReadConfigurationFile(hartcomps::HostModel& host, hartcomps::DeviceAccess& access,
                                               const std::string& path) {
    // A file with bad content becomes bad usage, as a file that cannot be opened already is in
    // ReadFile. Callers thus have one exception type to expect for either, and it ends with status
    // 2.
    try {
        return hartcomps::ParseConfiguration(host, hartcomps::ConfigurationVariables(host, access), ReadFile(path),
                                             path);
    } catch (const hartcomps::ConfigurationError& e) {
        throw UsageError(e.what());
    }
}

// Meant for a configuration whose incomplete list is not empty; callers test that first and put
// the path in front.
std::string Incompleteness(const hartcomps::Configuration& c) {
    return "incomplete: it holds no value for " + hartcomps::JoinedText(c.incomplete) + " (not read when it was saved)";
}

void WriteConfigurationFile(hartcomps::HostModel& host, const hartcomps::Configuration& configuration,
                            const std::string& path) {
    // The text is complete before the file is touched, so an error while making it leaves an
    // existing file as it was.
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
    // The file is written before the history is told, so a history that cannot be written does not
    // cost the user the saved values. It shows only in the message and the status.
    WriteConfigurationFile(connection.host, c, path);
    const std::string record_error = hartcomps::RecordSnapshot(connection.host, connection.access, c, path);
    // With 120 variables and 2 of them unread, where 118 values are held, this reads "saved 118 of
    // 120 values ... : incomplete". With nothing unread, the "of 120" and the last word are left
    // out.
    out << "saved " << c.values.size() << (unread->empty() ? "" : " of " + std::to_string(variables.size()))
        << " values of " << c.device.tag << " (device id " << c.device.device_id << ") to " << path
        << (unread->empty() ? "" : ": incomplete") << "\n";
    if (!record_error.empty()) err << "zorqlt: saved, but " << record_error << "\n";
    // ReportUnread stands on the left so that it runs, and prints its names, even when the record
    // failed too. An incomplete save leaves its file in place but still returns 1.
    return connection.ReportUnread(variables, err) || !record_error.empty() ? 1 : 0;
}

int DiffCommand(const Options& options, std::ostream& out, std::ostream& err) {
    try {
        return Diff(options, out, err);
    } catch (const UsageError&) {
        // Passed on so that Run prints its usage hint; the status is 2 there as well. The other
        // exceptions are caught here because Run would give them 1, which a script would read as
        // "different".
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
    // Parsed and checked for gaps before the device is contacted, so that a refusal here has sent
    // nothing.
    const Configuration file = ReadConfigurationFile(host, connection.access, path);
    if (!file.incomplete.empty()) {
        if (!options.force) throw UsageError(path + ": " + Incompleteness(file) + " (--force loads the others)");
        err << "zorqlt: warning: " << path << ": " << Incompleteness(file) << "\n";
    }
    const auto unread = ReadConfiguration(connection, variables, err);
    if (!unread) return 1;
    const Configuration device = DeviceConfiguration(connection, variables, options, *unread);

    // Needs the device's configuration, so it can only follow the read. --force turns this
    // refusal, like the one for an incomplete file, into a warning; it has no effect on
    // plan.refusal or plan.blocked below.
    if (const auto other = hartcomps::OtherDevice(file, device)) {
        if (!options.force) throw UsageError(path + ": " + *other + " (--force loads it all the same)");
        err << "zorqlt: warning: " << path << ": " << *other << "\n";
    }
    const hartcomps::LoadPlan plan =
        hartcomps::PlanLoad(host, access, file, device, options.language, !options.no_limits);
    // Stands before the dry run, so a plan that is refused is refused there too.
    if (plan.refusal) throw UsageError(path + ": " + *plan.refusal);
    // Returns before the blocked test, so a dry run lists the planned writes even when a real load
    // would stop there.
    if (options.dry_run) {
        out << (plan.writes.empty() ? "nothing to write: the device holds the file's values\n"
                                    : "would write, in this order:\n");
        for (const auto& write : plan.writes) out << "  " << write.label << ": " << write.a << " -> " << write.b << "\n";
        return 0;
    }
    if (plan.blocked) {
        err << "zorqlt: " << *plan.blocked << ": nothing was written\n";
        return 1;
    }

    // Gets the same limits setting as PlanLoad, so that planning and writing go by one rule.
    hartcomps::WriteService writes(host, access, options.language, !options.no_limits);
    const hartcomps::LoadReport report =
        hartcomps::Load(host, access, writes, plan, file, variables, options.language,
                        [&](const hartcomps::WriteReport& written) { PrintWriteReport(written, out, err); });
    // Tested before the other outcomes, since nothing can be said about what the device now holds.
    // A write that was sent and not answered is listed apart, because it may or may not have taken
    // effect.
    if (report.link_lost) {
        const hartcomps::LoadTally tally = hartcomps::Tally(report);
        // Says "none" for an empty list, so that the three lines below are always complete.
        const auto names = [](const std::vector<std::string>& variables) {
            return variables.empty() ? std::string("none") : hartcomps::JoinedText(variables);
        };
        err << "zorqlt: the link was lost: the load stopped\n"
            << "zorqlt: written: " << names(tally.written) << "\n"
            << "zorqlt: not written: " << names(tally.not_written) << "\n"
            << "zorqlt: unknown (sent, no answer came): " << names(tally.unknown) << "\n";
        return 1;
    }
    // Without the read back there is nothing to compare with the file, so no "loaded" line is
    // printed and the status is 1.
    if (!report.read_back_error.empty()) {
        err << "zorqlt: the device could not be read back: " << report.read_back_error << "\n";
        if (!report.record_error.empty()) err << "zorqlt: " << report.record_error << "\n";
        return 1;
    }
    for (const auto& d : report.differ) {
        err << "zorqlt: " << d.label << ": the device holds " << d.a << ", the file " << d.b << "\n";
    }
    // With five planned writes and a count of four the same, this says "4 of 5 values written hold
    // the file's value".
    out << "loaded " << path << ": " << report.same << " of " << plan.writes.size()
        << " values written hold the file's value\n";
    if (!report.record_error.empty()) err << "zorqlt: loaded, but " << report.record_error << "\n";
    return report.Ok() && report.record_error.empty() ? 0 : 1;
}

}  // namespace cli
