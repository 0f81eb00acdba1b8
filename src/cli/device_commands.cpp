/*
 * Reads variables from a device and writes values to it, or to a saved configuration when working
 * offline. Operands are checked against the host model before the connection is opened, and
 * whatever the user got wrong leaves as a UsageError, while trouble with the device is printed and
 * becomes exit status 1. Both write paths share the parsing of operands, the ordering and the
 * checks. They part only at the end, where one sends the values and reports each result, and the
 * other stores them in the file.
 */
#include "device_commands.h"

#include <algorithm>
#include <sstream>

#include "configuration_commands.h"
#include "connection.h"
#include "suggest.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"
#include "hartcomps/access/write_service.h"

namespace cli {

// Stops at the first name that fails, so later names are not looked at.
void RequireVariables(hartcomps::HostModel& host, const std::vector<std::string>& names) {
    for (const auto& name : names) RequireItem(host, name, host::KIND_VARIABLE);
}

// ParseValue stores the typed result in the request it is given, which is why the value is taken
// from there after the call. Nothing is sent to a device here.
host::Variant TypedValue(hartcomps::HostModel& host, const std::string& variable, const std::string& text,
                         hartcomps::Language language) {
    hartcomps::WriteRequest request{variable, text};
    if (auto refusal = hartcomps::ParseValue(host, request, language)) throw UsageError(refusal->reason);
    return request.value;
}

namespace {

// VARIABLE VALUE or VARIABLE=VALUE, in any mix; the names checked.
std::vector<hartcomps::WriteRequest> WritePairs(hartcomps::HostModel& host, const std::vector<std::string>& operands) {
    std::vector<hartcomps::WriteRequest> pairs;
    // The index moves by one or two words: "a=5", "b", "7" steps from 0 to 1 to 3 and gives a with
    // 5 and b with 7.
    for (size_t i = 0; i < operands.size();) {
        const std::string& word = operands[i];
        const size_t eq = word.find('=');
        // The word is split only if the part before the first "=" names a variable. The value is
        // everything after that sign, so "v=a=b" gives v the text "a=b". A leading "=" has no name
        // before it and is not split.
        if (eq != std::string::npos && eq > 0 && host.Find(word.substr(0, eq), host::KIND_VARIABLE)) {
            pairs.push_back({word.substr(0, eq), word.substr(eq + 1)});
            ++i;
            continue;
        }
        // For a word with an unknown name before "=", only that name is checked, so the message
        // speaks of the name and not of the whole word.
        RequireVariables(host, {eq != std::string::npos && eq > 0 ? word.substr(0, eq) : word});
        if (i + 1 >= operands.size()) throw UsageError(word + " needs a VALUE");
        pairs.push_back({word, operands[i + 1]});
        i += 2;
    }
    return pairs;
}

void Refuse(const std::optional<hartcomps::WriteRefusal>& refusal) {
    if (refusal) throw UsageError(refusal->reason);
}

// Both write paths build their service here, so the language and the limits option act alike on a
// device and on a file.
hartcomps::WriteService Writes(Connection& connection, const Options& options) {
    return hartcomps::WriteService(connection.host, connection.access, options.language, !options.no_limits);
}

// The values go into a saved configuration, with the checks of a device write.
int WriteFile(Connection& connection, const Options& options, std::ostream& out, std::ostream& err) {
    if (!options.from_file) throw UsageError("write --offline needs --file FILE");
    if (options.operands.empty()) throw UsageError("write needs VARIABLE VALUE pairs");
    hartcomps::HostModel& host = connection.host;
    hartcomps::Configuration configuration = ReadConfigurationFile(host, connection.access, *options.from_file);
    // The file's values go into the host first, so the checks below judge the new values against
    // that configuration.
    configuration.ApplyTo(host);
    hartcomps::WriteService writes = Writes(connection, options);
    std::vector<hartcomps::WriteRequest> pairs = WritePairs(host, options.operands);
    Refuse(writes.Order(pairs));
    // This is a reference into the configuration, so the names erased further down are also gone
    // when the file is written and when the warning is worded.
    auto& missing = configuration.incomplete;
    for (auto& pair : pairs) {
        // A variable the file lacks is still accepted if it is listed as missing. Anything else
        // does not belong in a configuration.
        if (!configuration.Find(pair.variable) &&
            std::find(missing.begin(), missing.end(), pair.variable) == missing.end()) {
            throw UsageError(hartcomps::NamedVariable(host, pair.variable, options.language) +
                             " is not kept in a configuration");
        }
        // Every pair is checked before the next loop changes anything, so one refused value leaves
        // the file as it was.
        Refuse(writes.Check(pair, true));
    }
    for (const auto& pair : pairs) {
        // A value the file lacked completes it.
        configuration.Set(pair.variable, pair.value, hartcomps::ConfigurationVariables(host, connection.access));
        missing.erase(std::remove(missing.begin(), missing.end(), pair.variable), missing.end());
        // The host is updated as well because PrintValue, after the file is written, shows values
        // from the host.
        host.values->Set(pair.variable, pair.value);
    }
    WriteConfigurationFile(host, configuration, *options.from_file);
    for (const auto& pair : pairs) PrintValue(host, pair.variable, options.language, out);
    if (!missing.empty()) {
        err << "zorqlt: warning: " << *options.from_file << ": " << Incompleteness(configuration) << "\n";
    }
    return 0;
}

}  // namespace

// Values go to out and complaints to err, so out stays usable alone. A failed write still shows
// the value read back, or says that it is unknown, and returns false. A warning alone does not
// count against the result, but a record that could not be made does, even when the device took
// the value.
bool PrintWriteReport(const hartcomps::WriteReport& report, std::ostream& out, std::ostream& err) {
    const auto print = [&out](const std::string& variable, const std::string& value) {
        out << variable << " = " << value << "\n";
    };
    if (!report.error.empty()) {
        err << "zorqlt: " << report.label << ": " << report.error << "\n";
        if (!report.record_error.empty()) err << "zorqlt: " << report.label << ": " << report.record_error << "\n";
        if (report.value) {
            print(report.variable, *report.value);
        } else {
            out << report.variable << ": the device's value is unknown (it could not be read back)\n";
        }
        return false;
    }
    print(report.variable, report.value.value_or(""));
    if (report.changed) {
        err << "zorqlt: " << report.label << ": the device took another value than " << report.as_given << ": "
            << report.note << "\n";
    } else if (report.warning) {
        err << "zorqlt: warning: " << report.label << ": " << report.note << "\n";
    }
    for (const auto& refreshed : report.refreshed) {
        out << "  ";
        print(refreshed.variable, refreshed.text);
    }
    if (!report.refresh_error.empty()) {
        err << "zorqlt: " << report.label << ": written, but the values it changes could not be read again: "
            << report.refresh_error << "\n";
    }
    if (!report.record_error.empty()) err << "zorqlt: " << report.label << ": written, but " << report.record_error << "\n";
    return report.Taken() && report.record_error.empty();
}

void PrintValue(hartcomps::HostModel& host, const std::string& variable, hartcomps::Language language,
                std::ostream& out) {
    out << variable << " = " << ShownValue(host, variable, language) << "\n";
}

int ReadCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.operands.empty()) throw UsageError("read needs at least one VARIABLE");
    Connection connection(options, out);
    RequireVariables(connection.host, options.operands);
    // ReadFor runs only once Connect has succeeded; if either fails, no values are printed.
    if (!connection.Connect(err) || !connection.ReadFor(options.operands, err)) return 1;
    int status = 0;
    hartcomps::ItemFailures& failures = connection.host.failures;
    for (const auto& variable : options.operands) {
        // The line is built in a buffer and printed only if no failure is held for the variable.
        // Otherwise the error text takes its place, so out never shows half a line.
        std::ostringstream shown;
        failures.Attempt(variable, [&] {
            // Read once in this connection: what a reply brought is shown.
            const bool held = options.read_ahead != ReadAhead::kNothing && connection.device.HoldsFromDevice(variable);
            const hartcomps::AccessResult result = held ? hartcomps::AccessResult{} : connection.access.Read(variable);
            if (!result.Ok()) {
                err << "zorqlt: " << variable << ": " << result.error << "\n";
                // A failed read is reported and leaves the buffer empty, and the loop goes on with
                // the next variable.
                status = 1;
                return;
            }
            PrintValue(connection.host, variable, options.language, shown);
        });
        const std::string* error = failures.Of(variable);  // this read's, or its definition's earlier
        out << (error ? variable + " = (error " + *error + ")\n" : shown.str());
    }
    failures.Report(err);
    return failures.Any() ? 1 : status;
}

int WriteCommand(const Options& options, std::ostream& out, std::ostream& err) {
    Connection connection(options, out);
    if (options.offline) return WriteFile(connection, options, out, err);
    return WriteOn(connection, options, out, err);
}

int WriteOn(Connection& connection, const Options& options, std::ostream& out, std::ostream& err) {
    if (options.operands.empty()) throw UsageError("write needs VARIABLE VALUE pairs");
    hartcomps::WriteService writes = Writes(connection, options);
    std::vector<hartcomps::WriteRequest> pairs = WritePairs(connection.host, options.operands);
    Refuse(writes.Order(pairs));
    // This check needs no device, so a mistyped value is refused before connecting.
    for (auto& pair : pairs) Refuse(writes.Check(pair, false));
    std::vector<std::string> written;
    for (const auto& pair : pairs) written.push_back(pair.variable);
    if (!connection.Connect(err) || !connection.ReadFor(written, err)) return 1;
    // The second check has to follow ReadFor, because it can then use the values just read from
    // the device. It still comes before the first write, so a refusal here means that nothing was
    // sent.
    Refuse(writes.CheckAll(pairs));

    int status = 0;
    writes.WriteAll(pairs, [&](const hartcomps::WriteReport& report) {
        // Once one report fails the status stays 1, whatever the later ones say.
        if (!PrintWriteReport(report, out, err)) status = 1;
    });
    return status;
}

}  // namespace cli
