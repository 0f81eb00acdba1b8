/*
 * Turns the settings held in the host's value store into a Configuration, writes that as JSON
 * text, and checks and converts such text back. ConfigurationVariables picks the variables and
 * fixes their order; taking, setting and parsing values take that list as an argument, so it has
 * to be made first. Display texts, units and enumeration names are worked out from the host's
 * store and not from the Configuration, which is why writing the text puts the values into the
 * store for a while. Problems found in a file end as a ConfigurationError that names the file.
 */
#include "hartcomps/access/configuration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <nlohmann/json.hpp>

#include "hartcomps/access/device_access.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/model/items.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"
#include "hartcomps/wire/wire_codec.h"

namespace hartcomps {

namespace {

using Json = nlohmann::ordered_json;

// TakeConfiguration saves the names listed here and ConfigurationFromJson accepts no others under
// "connection", so a name added here is both written and read.
constexpr const char* kConnectionSettings[] = {kDynamicRefreshSetting, kStaticRefreshSetting};

// Classed as stored, but the device keeps the measured value in it.
constexpr std::string_view kFollowsTheProcess[] = {"v_dummy"};

// A JSON library message without its "[json.exception.parse_error.101] ".
std::string JsonProblem(const std::exception& e) {
    // The closing bracket is looked for before erasing because npos + 2 wraps round to 1, which
    // would cut one character off a message without it.
    std::string text = e.what();
    if (text.rfind("[json.exception.", 0) == 0 && text.find("] ") != std::string::npos) {
        text.erase(0, text.find("] ") + 2);
    }
    return text;
}

// These types are kept as JSON strings; ValueFromJson demands a string for them and a number for
// every other type.
bool IsTextType(const TypeDefImpl& type) {
    const auto code = static_cast<host::TypeCode>(type.type.value_or(-1));
    return code == host::TypeCode::Ascii || code == host::TypeCode::PackedAscii || code == host::TypeCode::Date;
}

// A Single as the shortest decimal that reads back as the same Single, so
// that 1.98 is written 1.98 and not 1.9800000190734863.
Json NumberJson(const host::Variant& value) {
    // Six digits are tried first and nine always identify a finite Single, so the loop ends on a
    // matching text. 16777216 fails with six digits (1.67772e+07) and with seven, and is found
    // with eight. The text is then read as a double, whose short decimal form is what the JSON
    // library prints.
    if (value.GetType() == host::Variant::Type::Single) {
        const float single = static_cast<float>(value.ToNumber());
        char buffer[32];
        for (int digits = 6; digits <= 9; ++digits) {
            std::snprintf(buffer, sizeof buffer, "%.*g", digits, double{single});
            if (std::strtof(buffer, nullptr) == single) break;
        }
        return std::strtod(buffer, nullptr);
    }
    const double number = value.ToNumber();
    // Writes a whole number as 5 and not 5.0. The bound lies just below 2^53 (about 9.007e15), up
    // to which a double holds every whole number exactly, so the cast loses nothing; larger
    // numbers stay doubles. A Single has already returned above and does print as 5.0.
    if (number == std::floor(number) && std::fabs(number) < 9.0e15) return static_cast<int64_t>(number);
    return number;
}

Json ValueJson(const host::Variant& value) {
    if (value.GetType() == host::Variant::Type::String) return value.AsString();
    // Null stands for a value the host does not hold. On reading, a null under a variable is
    // refused, so it cannot turn into a 0.
    if (value.IsEmpty() || !value.IsNumeric()) return nullptr;
    return NumberJson(value);
}

// An empty or non-numeric value gives 0, so a caller cannot tell a missing number from a real 0. A
// fraction is cut off.
int64_t WholeValue(HostModel& host, const std::string& variable) {
    const host::Variant value = host.values->Get(variable);
    return value.IsNumeric() && !value.IsEmpty() ? static_cast<int64_t>(value.ToNumber()) : 0;
}

// Being noreturn, it lets callers end a branch, or a whole catch block as in ValueFromJson,
// without returning a value. The message reads like "a.json: variables.x.value: not a number".
[[noreturn]] void Fail(const std::string& file, const std::string& field, const std::string& problem) {
    throw ConfigurationError(file + ": " + field + ": " + problem);
}

// The reference points into the parsed document and is valid only as long as that is. Here the
// field names the enclosing object, since the missing key is already in the message.
const Json& Member(const Json& object, const char* key, const std::string& file, const std::string& field) {
    if (!object.is_object() || !object.contains(key)) Fail(file, field, std::string("missing \"") + key + "\"");
    return object.at(key);
}

std::string TextMember(const Json& object, const char* key, const std::string& file, const std::string& field) {
    const Json& value = Member(object, key, file, field);
    if (!value.is_string()) Fail(file, field + "." + key, "not a text");
    return value.get<std::string>();
}

int64_t WholeMember(const Json& object, const char* key, const std::string& file, const std::string& field) {
    const Json& value = Member(object, key, file, field);
    // 5.0 is refused as well, because the JSON library parses a number with a decimal point as
    // floating point.
    if (!value.is_number_integer()) Fail(file, field + "." + key, "not a whole number");
    return value.get<int64_t>();
}

// The file's value as the host keeps it for the variable's type.
host::Variant ValueFromJson(HostModel& host, const std::string& variable, const Json& value, const std::string& file,
                            const std::string& field) {
    // Two kinds of error leave this function. Those raised through Fail are no WireError and pass
    // the catch below unchanged; a WireError from the conversion knows neither file nor field, so
    // both are added there.
    const TypeDefImpl* type = TypeOfVariable(host, variable);
    if (!type) Fail(file, field, variable + " has no type");
    try {
        if (IsTextType(*type)) {
            if (!value.is_string()) Fail(file, field, "not a text");
            return ValueFromText(*type, value.get<std::string>());
        }
        if (!value.is_number()) Fail(file, field, "not a number");
        const double number = value.get<double>();
        if (static_cast<host::TypeCode>(type->type.value_or(-1)) == host::TypeCode::Float) {
            // A Float without a size counts as four bytes. 1e39 is a valid double and gets through
            // the JSON parser, but no finite Single can hold it, so it is refused here; a Float of
            // another size skips this test.
            if (type->size.value_or(4) == 4 && std::isfinite(number) &&
                std::fabs(number) > std::numeric_limits<float>::max()) {
                Fail(file, field, value.dump() + " is beyond the float range (about 3.4e38)");
            }
            return NaturalValue(host, variable, number);
        }
        char text[32];
        // The number goes through text only so that ValueFromText can throw; its result is dropped
        // and NaturalValue builds the value returned. Seventeen digits keep 4294967295 as it is,
        // where the default six would make it 4.29497e+09.
        std::snprintf(text, sizeof text, "%.17g", number);
        ValueFromText(*type, text);  // a whole number that fits the variable's size
        return NaturalValue(host, variable, number);
    } catch (const WireError& e) {
        Fail(file, field, e.what());
    }
}

// An enumeration entry's "text" must name the entry of its "value" (in any of
// the description's languages), so that a file edited in one and not the
// other is not taken silently.
void CheckEntryText(HostModel& host, const std::string& variable, const host::Variant& value, const Json& entry,
                    const std::string& file, const std::string& field) {
    // The text is optional. Its presence must be tested first, since operator[] on a const JSON
    // object requires the key to exist.
    if (!entry.contains("text")) return;
    const Json& text = entry["text"];
    if (!text.is_string()) Fail(file, field + ".text", "not a text");
    const TypeDefImpl* type = TypeOfVariable(host, variable);
    if (!type || type->enum_values.empty() || !value.IsNumeric()) return;
    const double number = value.ToNumber();
    const auto found = std::find_if(type->enum_values.begin(), type->enum_values.end(),
                                    [number](const auto& entry) { return entry.first == number; });
    const auto* named = found == type->enum_values.end() ? nullptr : ExactlyAs<const EnumValueImpl>(found->second.get());
    if (!named) return;  // no entry to compare with: the value's own check speaks for it
    const std::string given = Trimmed(text.get<std::string>());
    // One match is enough, so a file written with English texts may be edited by hand in another
    // of these languages. Blanks at the ends are trimmed on both sides, as ConfigurationText trims
    // what it writes.
    for (const auto language : {Language::English, Language::German, Language::French, Language::Japanese}) {
        if (Trimmed(InLanguage(named->description, language)) == given) return;
    }
    Fail(file, field + ".text",
         "\"" + given + "\" is not the text of value " + std::to_string(found->first) + " (\"" +
             Trimmed(InLanguage(named->description, Language::English)) + "\")");
}

// Keeps the first value each unit variable has.
void AddUnit(Configuration& c, const std::string& unit, const host::Variant& value) {
    // Several variables can share one unit variable, which would otherwise be listed once for
    // each. An empty value is left out so that ApplyTo does not put it over a unit the host holds.
    if (value.IsEmpty()) return;
    const bool known = std::any_of(c.units.begin(), c.units.end(), [&](const auto& u) { return u.first == unit; });
    if (!known) c.units.emplace_back(unit, value);
}

}  // namespace

// Null means that the configuration holds no value for the variable. The pointer goes into the
// vector, so do not keep it across a call of Set, which may insert and move the elements.
const host::Variant* Configuration::Find(const std::string& variable) const {
    for (const auto& [name, value] : values) {
        if (name == variable) return &value;
    }
    return nullptr;
}

// Walks to the variable itself or to the first entry that does not come before it. With the order
// a, b, c and values for a and c, setting b passes a (0 < 1), stops at c (2 < 1 is false) and
// inserts there. The values must already be in that order, or the walk could stop before an
// existing entry and add a second one. A name missing from the list ranks after all those in it.
void Configuration::Set(const std::string& variable, const host::Variant& value,
                        const std::vector<std::string>& variables) {
    const auto position = [&variables](const std::string& name) {
        return std::find(variables.begin(), variables.end(), name) - variables.begin();
    };
    auto at = values.begin();
    while (at != values.end() && at->first != variable && position(at->first) < position(variable)) ++at;
    if (at != values.end() && at->first == variable) {
        at->second = value;
    } else {
        values.emplace(at, variable, value);
    }
}

// A name found among both units and values ends with the one from values, which is set later.
// Variables the configuration does not hold keep what the host has, so callers that only want to
// render or check copy the store first and put it back.
void Configuration::ApplyTo(HostModel& host) const {
    for (const auto& [name, value] : units) host.values->Set(name, value);
    for (const auto& [name, value] : values) host.values->Set(name, value);
    for (const auto& [name, value] : connection) host.values->Set(name, value);
}

std::vector<std::string> ConfigurationVariables(HostModel& host, DeviceAccess& access) {
    std::vector<std::string> variables;
    for (const auto& item : host.model->items->InOrder()) {
        const auto [id_name, kind] = KeyOf(item->Id());
        if (kind != host::KIND_VARIABLE) continue;
        const std::string name(id_name);
        const VariableDefImpl* def = ComputedVariable(host, name);
        // handling[1] is the read flag; handling[0], used in RoleOf, is the write flag.
        if (!def || !def->handling[1]) continue;
        // Dynamic, service and local variables are no settings the device keeps.
        const auto* classes = def->class_set.get();
        // A variable without a class set is kept: only one of these three classes excludes it.
        if (classes && (classes->IsSet(ClassFlags::kDynamic) || classes->IsSet(ClassFlags::kService) ||
                        classes->IsSet(ClassFlags::kLocal))) {
            continue;
        }
        // Without a command that reads it, a variable could never be filled from the device. The
        // names keep the order of the model's items, which the rest of the code takes as the
        // description's order.
        if (access.ReadRoute(name)) variables.push_back(name);
    }
    return variables;
}

ConfigurationRole RoleOf(HostModel& host, DeviceAccess& access, const std::string& variable) {
    // Tested before the write handling, so such a variable counts as measured even if it could be
    // written. Comparisons then skip it and a load does not write it.
    if (std::find(std::begin(kFollowsTheProcess), std::end(kFollowsTheProcess), variable) !=
        std::end(kFollowsTheProcess)) {
        return ConfigurationRole::kMeasured;
    }
    const VariableDefImpl* def = ComputedVariable(host, variable);
    // The write flag alone is not enough: there must also be a command that writes the variable or
    // an action that does so.
    const bool writable =
        def && def->handling[0] && (access.WriteRoute(variable) || access.WritesThroughAction(variable));
    return writable ? ConfigurationRole::kSetting : ConfigurationRole::kDeviceComputed;
}

DeviceIdentity IdentityOf(HostModel& host) {
    // The values are matched to the members of DeviceIdentity by position, so both must keep the
    // same order. The host's transmitter_revision becomes device_revision.
    DeviceIdentity identity{WholeValue(host, "manufacturer_id"),     WholeValue(host, "device_type"),
                            WholeValue(host, "transmitter_revision"), WholeValue(host, "software_revision"),
                            WholeValue(host, "device_id"),            ""};
    const host::Variant tag = host.values->Get("tag");
    if (tag.GetType() == host::Variant::Type::String) identity.tag = tag.AsString();
    return identity;
}

Configuration TakeConfiguration(HostModel& host, const std::vector<std::string>& variables, std::string read_at,
                                std::string read_from, const std::vector<std::string>& unread) {
    Configuration c;
    c.read_at = std::move(read_at);
    c.read_from = std::move(read_from);
    c.device = IdentityOf(host);
    for (const auto& variable : variables) {
        // The host may still hold some value for an unread variable; leaving it out keeps that
        // from passing for the device's.
        if (std::find(unread.begin(), unread.end(), variable) != unread.end()) {
            c.incomplete.push_back(variable);
            continue;
        }
        c.values.emplace_back(variable, host.values->Get(variable));
        // The unit is taken along with the value, because the same number means something else
        // once the host's unit changes.
        if (const auto unit = UnitVariable(host, variable)) AddUnit(c, *unit, host.values->Get(*unit));
    }
    for (const char* setting : kConnectionSettings) {
        const host::Variant value = host.values->Get(setting);
        if (!value.IsEmpty()) c.connection.emplace_back(setting, value);
    }
    return c;
}

std::string ConfigurationText(HostModel& host, const Configuration& c) {
    Json file;
    file["format"] = kConfigurationFormat;
    file["component"] = c.component;
    file["read_at"] = c.read_at;
    file["read_from"] = c.read_from;
    if (!c.incomplete.empty()) file["incomplete"] = c.incomplete;
    file["device"] = {{"manufacturer_id", c.device.manufacturer_id}, {"device_type", c.device.device_type},
                      {"device_revision", c.device.device_revision}, {"software_revision", c.device.software_revision},
                      {"device_id", c.device.device_id},             {"tag", c.device.tag}};
    Json variables = Json::object();
    // ValueText and UnitText read the host's store and not c, and a text can depend on a second
    // variable, as a unit does. So the whole configuration goes in before the first entry is
    // rendered, and the copy is put back after the loop.
    const ValueStore kept = *host.values;
    c.ApplyTo(host);
    for (const auto& [variable, value] : c.values) {
        // The JSON library turns a list of name and value pairs into an object, so the double
        // braces give {"value": ...}.
        Json entry = {{"value", ValueJson(value)}};
        const TypeDefImpl* type = TypeOfVariable(host, variable);
        if (type && !type->enum_values.empty() && value.IsNumeric() && !value.IsEmpty()) {
            entry["text"] = Trimmed(ValueText(host, variable, Language::English));
        }
        const std::string unit = UnitText(host, variable, Language::English);
        if (!unit.empty()) {
            Json unit_entry = Json::object();
            // Only a unit that comes from a unit variable has a code; a constant unit is written
            // with its text alone. On reading, only the code is used.
            if (const auto unit_variable = UnitVariable(host, variable)) {
                unit_entry["code"] = ValueJson(host.values->Get(*unit_variable));
            }
            unit_entry["text"] = Trimmed(unit);
            entry["unit"] = unit_entry;
        }
        variables[variable] = entry;
    }
    *host.values = kept;
    file["variables"] = variables;
    if (!c.connection.empty()) {
        Json connection = Json::object();
        for (const auto& [setting, value] : c.connection) connection[setting] = ValueJson(value);
        file["connection"] = connection;
    }
    return file.dump(2) + "\n";
}

namespace {

Configuration ConfigurationFromJson(HostModel& host, const std::vector<std::string>& variables, const Json& json,
                                    const std::string& file) {
    if (!json.is_object()) throw ConfigurationError(file + ": not a configuration file: no JSON object");
    const std::string format = TextMember(json, "format", file, "file");
    // Checked ahead of the other fields, so that a file of another format is refused for that and
    // not for some field it lacks.
    if (format != kConfigurationFormat) {
        Fail(file, "format", "\"" + format + "\" is not " + kConfigurationFormat);
    }
    Configuration c;
    c.component = TextMember(json, "component", file, "file");
    c.read_at = TextMember(json, "read_at", file, "file");
    c.read_from = TextMember(json, "read_from", file, "file");
    const Json& device = Member(json, "device", file, "file");
    // The identity is only read here, not compared with the host's device; OtherDevice does that.
    c.device = {WholeMember(device, "manufacturer_id", file, "device"), WholeMember(device, "device_type", file, "device"),
                WholeMember(device, "device_revision", file, "device"),
                WholeMember(device, "software_revision", file, "device"),
                WholeMember(device, "device_id", file, "device"), TextMember(device, "tag", file, "device")};
    const Json& values = Member(json, "variables", file, "file");
    if (!values.is_object()) Fail(file, "variables", "not an object");
    for (const auto& [name, entry] : values.items()) {
        const std::string field = "variables." + name;
        // A name outside the list is an error and is not skipped, so that a setting in the file
        // cannot be lost unnoticed.
        if (std::find(variables.begin(), variables.end(), name) == variables.end()) {
            Fail(file, field, "no setting of this device");
        }
        const Json& value = Member(entry, "value", file, field);
        if (value.is_null()) Fail(file, field + ".value", "no value (null)");
        c.values.emplace_back(name, ValueFromJson(host, name, value, file, field + ".value"));
        CheckEntryText(host, name, c.values.back().second, entry, file, field);
        const auto unit = UnitVariable(host, name);
        // A unit code is optional, and is ignored when the variable has no unit variable in this
        // host.
        if (unit && entry.contains("unit") && entry["unit"].contains("code")) {
            AddUnit(c, *unit, ValueFromJson(host, *unit, entry["unit"]["code"], file, field + ".unit.code"));
        }
    }
    if (json.contains("incomplete")) {
        const Json& incomplete = json["incomplete"];
        if (!incomplete.is_array()) Fail(file, "incomplete", "not a list");
        for (const auto& name : incomplete) {
            if (!name.is_string()) Fail(file, "incomplete", "not a list of variable names");
            const std::string variable = name.get<std::string>();
            if (std::find(variables.begin(), variables.end(), variable) == variables.end()) {
                Fail(file, "incomplete", variable + " is no setting of this device");
            }
            // This needs the values loop above to have run. A variable is either held or
            // incomplete, and CompareConfigurations would leave out one that is both.
            if (c.Find(variable)) Fail(file, "incomplete", variable + " has a value in the file");
            c.incomplete.push_back(variable);
        }
    }
    if (json.contains("connection")) {
        const Json& connection = json["connection"];
        if (!connection.is_object()) Fail(file, "connection", "not an object");
        for (const auto& [name, value] : connection.items()) {
            const std::string field = "connection." + name;
            if (std::find(std::begin(kConnectionSettings), std::end(kConnectionSettings), name) ==
                std::end(kConnectionSettings)) {
                Fail(file, field, "no connection setting of the host");
            }
            c.connection.emplace_back(name, ValueFromJson(host, name, value, file, field));
        }
    }
    // In the description's order, whatever the file's order.
    std::stable_sort(c.values.begin(), c.values.end(), [&variables](const auto& a, const auto& b) {
        return std::find(variables.begin(), variables.end(), a.first) <
               std::find(variables.begin(), variables.end(), b.first);
    });
    return c;
}

}  // namespace

Configuration ParseConfiguration(HostModel& host, const std::vector<std::string>& variables, const std::string& text,
                                 const std::string& file) {
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::exception& e) {  // bad syntax, or a number too large for any type
        throw ConfigurationError(file + ": not a configuration file: " + JsonProblem(e));
    }
    // ConfigurationError is not a JSON exception, so the messages with file and field pass this
    // catch untouched; only errors of the library itself get the file name added.
    try {
        return ConfigurationFromJson(host, variables, json, file);
    } catch (const Json::exception& e) {  // a shape the checks above did not foresee
        throw ConfigurationError(file + ": " + JsonProblem(e));
    }
}

}  // namespace hartcomps
