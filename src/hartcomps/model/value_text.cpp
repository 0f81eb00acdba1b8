/*
 * Turns variables' values, labels and units into the text a user reads, and plain numbers into the
 * variant a type keeps. Most lookups go through ComputedVariable, which has the host compute the
 * item before its definition is used; current values come from host.values. ShownValue joins the
 * parts: it recomputes the item, then puts the text from UnitText behind that from ValueText.
 * UnitText can itself call ValueText, because a unit may be the value of another variable.
 */
#include "hartcomps/model/value_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "hartcomps/model/host_model.h"
#include "hartcomps/model/relations.h"
#include "hartcomps/model/trace_text.h"
#include "hartcomps/model/variables.h"

namespace hartcomps {

bool SameValue(const host::Variant& a, const host::Variant& b) {
    try {
        return host::VariantEquals(a, b);
    } catch (const host::Error&) {
        return false;
    }
}

// Only the space character is cut; tabs and line ends stay. A text of nothing but spaces gives an
// empty string.
std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Reads the format as flags, width, precision and one conversion letter before snprintf sees it,
// since a stray "%s" would make snprintf read an argument that was not passed. "5.2f" splits into
// the spec "5.2" and the conversion 'f', and is rebuilt as "%5.2f".
std::string FormatNumber(std::string_view format, double value) {
    if (!format.empty() && format.front() == '%') format.remove_prefix(1);
    size_t i = 0;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
    if (i < format.size() && format[i] == '.') {
        ++i;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
    }
    // The letter must be the last character, so "5.2f mm", "ld" and an empty format all end up as
    // "%G".
    const bool plain = i + 1 == format.size() && std::string_view("diouxXeEfFgG").find(format[i]) != std::string_view::npos;
    const std::string spec(plain ? format.substr(0, i) : std::string_view());
    const char conversion = plain ? format[i] : 'G';
    // snprintf cuts what does not fit: 1e300 under "f" has over 300 digits and comes out
    // shortened.
    char buffer[128];
    // These conversions need an integer argument, so the double is rounded, halves away from zero,
    // and "ll" is put in to match long long: 2.5 under "d" shows as 3.
    if (std::string_view("diouxX").find(conversion) != std::string_view::npos) {
        const std::string f = "%" + spec + "ll" + conversion;
        std::snprintf(buffer, sizeof buffer, f.c_str(), static_cast<long long>(std::llround(value)));
    } else {
        const std::string f = "%" + spec + conversion;
        std::snprintf(buffer, sizeof buffer, f.c_str(), value);
    }
    return buffer;
}

VariableDefImpl* ComputedVariable(HostModel& host, std::string_view name) {
    auto item = host.Find(name, host::KIND_VARIABLE);
    if (!item) return nullptr;
    // Must come before the definition is read, or callers would see fields that have not been
    // computed.
    host.EnsureComputed(item);
    return ExactlyAs<VariableDefImpl>(item->DefinitionObject().get());
}

namespace {

// Passes nullptr through, so an undeclared variable and one without a usable type look the same to
// callers.
TypeDefImpl* TypeOf(VariableDefImpl* v) { return v ? ExactlyAs<TypeDefImpl>(v->type_def.get()) : nullptr; }

}  // namespace

TypeDefImpl* TypeOfVariable(HostModel& host, std::string_view name) { return TypeOf(ComputedVariable(host, name)); }

namespace {

// A text laid out for a fixed-width display, on one line: runs of blanks as one.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : Trimmed(text)) {
        if (c != ' ' || line.empty() || line.back() != ' ') line += c;
    }
    return line;
}

}  // namespace

// Takes each described bit out of `bits` once it is named, so what is left at the end has no text.
// With 5 set and an entry for 1 only, the result is that entry's text, then "; undescribed bits
// 4".
std::string BitsText(const TypeDefImpl& type, uint32_t bits, Language language) {
    std::string text;
    for (const auto& [bit, entry] : type.bit_enum_values) {
        const auto* e = ExactlyAs<const BitEnumValueImpl>(entry.get());
        // The entry's number is a mask, not a bit position. A mask of several bits counts as soon
        // as one of them is set, and then clears them all.
        if (!e || !(bits & static_cast<uint32_t>(bit))) continue;
        text += (text.empty() ? "" : "; ") + OneLine(InLanguage(e->description, language));
        bits &= ~static_cast<uint32_t>(bit);
    }
    if (bits != 0) text += (text.empty() ? "" : "; ") + std::string("undescribed bits ") + std::to_string(bits);
    return text;
}

std::string BitsText(HostModel& host, const std::string& variable, uint32_t bits, Language language) {
    const TypeDefImpl* type = TypeOfVariable(host, variable);
    return type ? BitsText(*type, bits, language) : "";
}

std::string ValueText(HostModel& host, const std::string& variable, Language language) {
    VariableDefImpl* def = ComputedVariable(host, variable);
    const host::Variant value = host.values->Get(variable);
    if (value.GetType() == host::Variant::Type::String) return value.AsString();
    // Values that are neither text nor numbers, such as Empty, are shown in their trace form.
    if (!value.IsNumeric()) return VariantText(value);
    const double number = value.ToNumber();
    TypeDefImpl* type = TypeOf(def);
    // A number without an entry falls through to the display format below.
    if (type && type->type == 4) {  // ENUMERATED: the entry's text
        for (const auto& [v, entry] : type->enum_values) {
            auto* e = ExactlyAs<EnumValueImpl>(entry.get());
            if (e && v == number) return InLanguage(e->description, language);
        }
    }
    if (type && type->type == 5 && !type->bit_enum_values.empty()) {  // BIT_ENUMERATED: the bits set, in words
        const std::string bits = BitsText(*type, static_cast<uint32_t>(number), language);
        // Zero has no bits to name and stays a plain "0", without brackets.
        return FormatNumber("%G", number) + (bits.empty() ? "" : " (" + bits + ")");
    }
    const std::string format = type && type->display_format ? type->display_format->str() : "%G";
    return FormatNumber(format, number);
}

std::string LabelText(HostModel& host, const std::string& variable, Language language) {
    VariableDefImpl* def = ComputedVariable(host, variable);
    if (!def || !def->label || def->label->empty()) return variable;
    return InLanguage(*def->label, language);
}

std::string NamedVariable(HostModel& host, const std::string& variable, Language language) {
    const std::string label = Trimmed(LabelText(host, variable, language));
    // LabelText gives back the variable's name when there is no label; the comparison keeps that
    // from reading "x (x)".
    return label.empty() || label == variable ? variable : label + " (" + variable + ")";
}

std::optional<std::string> UnitVariable(HostModel& host, const std::string& variable) {
    for (const auto& item : host.model->items->InOrder()) {
        const auto* relation = ExactlyAs<const UnitRelationDefImpl>(item->DefinitionObject().get());
        if (!relation) continue;
        // The relation is computed before its unit and dependents are read. Other kinds of item
        // were skipped above and are not computed here.
        host.EnsureComputed(item);
        const auto* dependents = ExactlyAs<const RelationItemListImpl>(relation->dependent_items.get());
        if (!dependents || !relation->unit_item) continue;
        for (const auto& id : dependents->entries) {
            if (KeyOf(id).first == variable) return std::string(KeyOf(relation->unit_item).first);
        }
    }
    return std::nullopt;
}

std::string UnitText(HostModel& host, const std::string& variable, Language language) {
    VariableDefImpl* def = ComputedVariable(host, variable);
    if (def && def->constant_unit && !def->constant_unit->empty()) return InLanguage(*def->constant_unit, language);
    const auto unit = UnitVariable(host, variable);
    // Without the Empty test a unit not yet read would appear behind the value as the word
    // "Empty".
    if (!unit || host.values->Get(*unit).IsEmpty()) return "";
    return ValueText(host, *unit, language);
}

std::string ShownValue(HostModel& host, const std::string& variable, Language language) {
    if (const auto item = host.Find(variable, host::KIND_VARIABLE)) host.Recompute(item);
    const std::string unit = UnitText(host, variable, language);
    return ValueText(host, variable, language) + (unit.empty() ? "" : " " + unit);
}

host::Variant NaturalValue(HostModel& host, const std::string& variable, double value) {
    TypeDefImpl* type = TypeOfVariable(host, variable);
    if (!type || !type->type) return host::Variant::Double(value);
    if (*type->type == 0) return host::Variant::Single(static_cast<float>(value));
    const long long whole = std::llround(value);
    // Keeps the low eight bits, so 300 becomes 44; nothing here compares the number with the
    // type's limits, which is ValueProblem's part.
    if (type->size && *type->size == 1) return host::Variant::Byte(static_cast<uint8_t>(whole & 0xFF));
    return host::Variant::Long(static_cast<int32_t>(whole));
}

}  // namespace hartcomps
