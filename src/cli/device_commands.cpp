#include "device_commands.h"

#include <cctype>

#include "connection.h"
#include "value_text.h"
#include "variables.h"
#include "wire_codec.h"

namespace cli {

namespace {

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// NAME = VALUE UNIT, as the host shows it.
void PrintValue(hartcomps::HostModel& host, const std::string& variable, hartcomps::Language language,
                std::ostream& out) {
    if (const auto item = host.Find(variable, host::KIND_VARIABLE)) host.Recompute(item);  // formats follow values
    const std::string unit = hartcomps::UnitText(host, variable, language);
    out << variable << " = " << hartcomps::ValueText(host, variable, language) << (unit.empty() ? "" : " " + unit)
        << "\n";
}

void RequireVariables(hartcomps::HostModel& host, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        if (!host.Find(name, host::KIND_VARIABLE)) throw UsageError("unknown variable '" + name + "'");
    }
}

// A typed value: a number, a text or date for those types, or for an
// enumeration also the text of one of its entries in the chosen language.
host::Variant TypedValue(hartcomps::HostModel& host, const std::string& variable, const std::string& text,
                         hartcomps::Language language) {
    const auto* definition = hartcomps::ComputedVariable(host, variable);
    const auto* type = definition ? dynamic_cast<const hartcomps::TypeDefImpl*>(definition->type_def.get()) : nullptr;
    if (!type) throw UsageError(variable + " has no type");
    try {
        return hartcomps::ValueFromText(*type, text);
    } catch (const hartcomps::WireError& e) {
        for (const auto& [value, entry] : type->enum_values) {
            const auto* e_entry = dynamic_cast<const hartcomps::EnumValueImpl*>(entry.get());
            if (e_entry && SameText(hartcomps::InLanguage(e_entry->description, language), text)) {
                return hartcomps::NaturalValue(host, variable, value);
            }
        }
        throw UsageError(variable + ": " + e.what());
    }
}

}  // namespace

int ReadCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.operands.empty()) throw UsageError("read needs at least one VARIABLE");
    Connection connection(options, out);
    RequireVariables(connection.host, options.operands);
    if (!connection.Connect(err)) return 1;
    int status = 0;
    for (const auto& variable : options.operands) {
        const hartcomps::AccessResult result = connection.access.Read(variable);
        if (!result.Ok()) {
            err << "zorqlt: " << variable << ": " << result.error << "\n";
            status = 1;
            continue;
        }
        PrintValue(connection.host, variable, options.language, out);
    }
    return status;
}

int WriteCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.operands.empty() || options.operands.size() % 2 != 0) {
        throw UsageError("write needs VARIABLE VALUE pairs");
    }
    Connection connection(options, out);
    hartcomps::HostModel& host = connection.host;
    for (size_t i = 0; i < options.operands.size(); i += 2) RequireVariables(host, {options.operands[i]});
    if (!connection.Connect(err)) return 1;
    int status = 0;
    for (size_t i = 0; i < options.operands.size(); i += 2) {
        const std::string& variable = options.operands[i];
        const host::Variant value = TypedValue(host, variable, options.operands[i + 1], options.language);
        const hartcomps::AccessResult result = connection.access.Write(variable, value);
        if (!result.Ok()) {
            err << "zorqlt: " << variable << ": " << result.error << "\n";
            status = 1;
        }
        PrintValue(host, variable, options.language, out);
        if (!result.Ok()) continue;
        if (!result.note.empty()) out << "  " << result.note << "\n";
        for (const auto& refreshed : connection.access.RefreshedBy(variable)) {
            out << "  ";
            PrintValue(host, refreshed, options.language, out);
        }
    }
    return status;
}

}  // namespace cli
