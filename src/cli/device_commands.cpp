#include "device_commands.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "configuration_commands.h"
#include "connection.h"
#include "suggest.h"
#include "hartcomps/model/value_limits.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"
#include "hartcomps/wire/wire_codec.h"

namespace cli {

namespace {

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

void RequireVariables(hartcomps::HostModel& host, const std::vector<std::string>& names) {
    for (const auto& name : names) RequireItem(host, name, host::KIND_VARIABLE);
}

host::Variant TypedValue(hartcomps::HostModel& host, const std::string& variable, const std::string& text,
                         hartcomps::Language language) {
    const hartcomps::TypeDefImpl* type = hartcomps::TypeOfVariable(host, variable);
    if (!type) throw UsageError(hartcomps::NamedVariable(host, variable, language) + " has no type");
    if (!type->enum_values.empty()) {
        constexpr hartcomps::Language kLanguages[] = {hartcomps::Language::English, hartcomps::Language::German,
                                                      hartcomps::Language::French, hartcomps::Language::Japanese};
        const std::string typed = hartcomps::Trimmed(text);
        for (const auto& [value, entry] : type->enum_values) {
            const auto* e = hartcomps::ExactlyAs<const hartcomps::EnumValueImpl>(entry.get());
            for (const auto each : kLanguages) {
                if (e && SameText(hartcomps::Trimmed(hartcomps::InLanguage(e->description, each)), typed)) {
                    return hartcomps::NaturalValue(host, variable, value);
                }
            }
        }
    }
    try {
        return hartcomps::ValueFromText(*type, text);
    } catch (const hartcomps::WireError& e) {
        std::string message = hartcomps::NamedVariable(host, variable, language) + ": " + e.what();
        if (!type->enum_values.empty()) {
            message = hartcomps::NamedVariable(host, variable, language) + ": '" + text +
                      "' is none of its entries; it takes one of:";
            for (const auto& [value, entry] : type->enum_values) {
                const auto* en = hartcomps::ExactlyAs<const hartcomps::EnumValueImpl>(entry.get());
                message += "\n  " + std::to_string(value) + "  " +
                           (en ? hartcomps::Trimmed(hartcomps::InLanguage(en->description, language)) : "");
            }
        }
        throw UsageError(message);
    }
}

namespace {

struct WritePair {
    std::string variable;
    std::string text;
    host::Variant value{};
};

// VARIABLE VALUE or VARIABLE=VALUE, in any mix; the names checked.
std::vector<WritePair> WritePairs(hartcomps::HostModel& host, const std::vector<std::string>& operands) {
    std::vector<WritePair> pairs;
    for (size_t i = 0; i < operands.size();) {
        const std::string& word = operands[i];
        const size_t eq = word.find('=');
        if (eq != std::string::npos && eq > 0 && host.Find(word.substr(0, eq), host::KIND_VARIABLE)) {
            pairs.push_back({word.substr(0, eq), word.substr(eq + 1)});
            ++i;
            continue;
        }
        RequireVariables(host, {eq != std::string::npos && eq > 0 ? word.substr(0, eq) : word});
        if (i + 1 >= operands.size()) throw UsageError(word + " needs a VALUE");
        pairs.push_back({word, operands[i + 1]});
        i += 2;
    }
    return pairs;
}

// The pairs in the order the device must take them (a unit before the
// values given in it); a variable named twice is bad usage.
std::vector<WritePair> InWriteOrder(hartcomps::DeviceAccess& access, std::vector<WritePair> pairs) {
    std::vector<std::string> names;
    for (const auto& pair : pairs) {
        if (std::find(names.begin(), names.end(), pair.variable) != names.end()) {
            throw UsageError(pair.variable + " is given twice");
        }
        names.push_back(pair.variable);
    }
    std::vector<WritePair> ordered;
    for (const auto& name : access.WriteOrder(names)) {
        ordered.push_back(*std::find_if(pairs.begin(), pairs.end(), [&name](const WritePair& p) {
            return p.variable == name;
        }));
    }
    return ordered;
}

// Everything the host can tell before a write goes out: the variable is one
// the device takes and the text a value of its type; once the device was
// read (limits and units may follow its other values), also that the value
// is inside the variable's limits.
void CheckWrite(hartcomps::HostModel& host, hartcomps::DeviceAccess& access, WritePair& pair, const Options& options,
                bool device_read) {
    const std::string named = hartcomps::NamedVariable(host, pair.variable, options.language);
    const auto* definition = hartcomps::ComputedVariable(host, pair.variable);
    if (definition && !definition->handling[0]) throw UsageError(named + " is read-only");
    if (!access.WriteRoute(pair.variable) && !access.WritesThroughAction(pair.variable)) {
        throw UsageError(named + ": no command writes it");
    }
    pair.value = TypedValue(host, pair.variable, pair.text, options.language);
    if (!device_read || options.no_limits) return;
    if (auto allowed = hartcomps::ValueProblem(host, pair.variable, pair.value, options.language)) {
        throw UsageError(named + ": " + pair.text + " is refused by the host; allowed: " + *allowed);
    }
}

// The values go into a saved configuration, with the checks of a device write.
int WriteFile(Connection& connection, const Options& options, std::ostream& out, std::ostream& err) {
    if (!options.from_file) throw UsageError("write --offline needs --file FILE");
    if (options.operands.empty()) throw UsageError("write needs VARIABLE VALUE pairs");
    hartcomps::HostModel& host = connection.host;
    hartcomps::Configuration configuration = ReadConfigurationFile(host, connection.access, *options.from_file);
    configuration.ApplyTo(host);
    std::vector<WritePair> pairs = InWriteOrder(connection.access, WritePairs(host, options.operands));
    auto& missing = configuration.incomplete;
    for (auto& pair : pairs) {
        if (!configuration.Find(pair.variable) &&
            std::find(missing.begin(), missing.end(), pair.variable) == missing.end()) {
            throw UsageError(hartcomps::NamedVariable(host, pair.variable, options.language) +
                             " is not kept in a configuration");
        }
        CheckWrite(host, connection.access, pair, options, true);
    }
    for (const auto& pair : pairs) {
        // A value the file lacked completes it.
        configuration.Set(pair.variable, pair.value, hartcomps::ConfigurationVariables(host, connection.access));
        missing.erase(std::remove(missing.begin(), missing.end(), pair.variable), missing.end());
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

bool WriteAndReport(Connection& connection, const std::string& variable, const host::Variant& value,
                    const std::string& as_given, hartcomps::Language language, std::ostream& out, std::ostream& err) {
    hartcomps::HostModel& host = connection.host;
    const hartcomps::AccessResult result = connection.access.Write(variable, value);
    const std::string named = hartcomps::NamedVariable(host, variable, language);
    if (!result.Ok()) {
        err << "zorqlt: " << named << ": " << result.error << "\n";
        if (result.read_back) {
            PrintValue(host, variable, language, out);
        } else {
            out << variable << ": the device's value is unknown (it could not be read back)\n";
        }
        return false;
    }
    bool taken = true;
    PrintValue(host, variable, language, out);
    if (result.changed) {
        err << "zorqlt: " << named << ": the device took another value than " << as_given << ": " << result.note
            << "\n";
        taken = false;
    } else if (result.warning) {
        err << "zorqlt: warning: " << named << ": " << result.note << "\n";
    }
    for (const auto& refreshed : result.refreshed) {
        out << "  ";
        PrintValue(host, refreshed, language, out);
    }
    if (!result.refresh_error.empty()) {
        err << "zorqlt: " << named << ": written, but the values it changes could not be read again: "
            << result.refresh_error << "\n";
        taken = false;
    }
    return taken;
}

std::string ShownValue(hartcomps::HostModel& host, const std::string& variable, hartcomps::Language language) {
    if (const auto item = host.Find(variable, host::KIND_VARIABLE)) host.Recompute(item);  // formats follow values
    const std::string unit = hartcomps::UnitText(host, variable, language);
    return hartcomps::ValueText(host, variable, language) + (unit.empty() ? "" : " " + unit);
}

void PrintValue(hartcomps::HostModel& host, const std::string& variable, hartcomps::Language language,
                std::ostream& out) {
    out << variable << " = " << ShownValue(host, variable, language) << "\n";
}

int ReadCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.operands.empty()) throw UsageError("read needs at least one VARIABLE");
    Connection connection(options, out);
    RequireVariables(connection.host, options.operands);
    if (!connection.Connect(err) || !connection.ReadFor(options.operands, err)) return 1;
    int status = 0;
    hartcomps::ItemFailures& failures = connection.host.failures;
    for (const auto& variable : options.operands) {
        std::ostringstream shown;
        failures.Attempt(variable, [&] {
            // Read once in this connection: what a reply brought is shown.
            const bool held = !options.no_upload && connection.device.HoldsFromDevice(variable);
            const hartcomps::AccessResult result = held ? hartcomps::AccessResult{} : connection.access.Read(variable);
            if (!result.Ok()) {
                err << "zorqlt: " << variable << ": " << result.error << "\n";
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
    hartcomps::HostModel& host = connection.host;
    std::vector<WritePair> pairs = InWriteOrder(connection.access, WritePairs(host, options.operands));
    for (auto& pair : pairs) CheckWrite(host, connection.access, pair, options, false);
    std::vector<std::string> written;
    for (const auto& pair : pairs) written.push_back(pair.variable);
    if (!connection.Connect(err) || !connection.ReadFor(written, err)) return 1;
    {
        // The limits as they will be when the values come in: a unit written
        // first gives the range its unit.
        const hartcomps::ValueStore kept = *host.values;
        for (auto& pair : pairs) {
            CheckWrite(host, connection.access, pair, options, true);
            host.values->Set(pair.variable, pair.value);
        }
        *host.values = kept;
    }

    int status = 0;
    for (const auto& pair : pairs) {
        if (!WriteAndReport(connection, pair.variable, pair.value, pair.text, options.language, out, err)) status = 1;
    }
    return status;
}

}  // namespace cli
