/*
 * Judges a value against the type of its variable and returns a short phrase that says what is
 * wrong, or nothing when there is no objection. The tests run from general to specific: finite,
 * whole and within the byte size, one of the enumerated values, inside one of the ranges. An early
 * return of nothing means accepted, or not judged here.
 */
#include "value_limits.h"

#include <cmath>

#include "value_text.h"
#include "variables.h"

namespace hartcomps {

namespace {

using host::TypeCode;

bool IsWholeType(TypeCode code) {
    return code == TypeCode::UnsignedInteger || code == TypeCode::Enumerated || code == TypeCode::BitEnumerated ||
           code == TypeCode::Index;
}

std::string RangeText(const host::Variant& min, const host::Variant& max) {
    // A missing bound prints as "..", so a lone upper limit of 5 reads ".. to 5".
    const auto bound = [](const host::Variant& v) { return v.IsEmpty() ? std::string("..") : FormatNumber("%G", v.ToNumber()); };
    return bound(min) + " to " + bound(max);
}

}  // namespace

std::optional<std::string> ValueProblem(HostModel& host, const std::string& variable, const host::Variant& value,
                                        Language language) {
    VariableDefImpl* def = ComputedVariable(host, variable);
    auto* type = def ? dynamic_cast<TypeDefImpl*>(def->type_def.get()) : nullptr;
    if (!type || !type->type || !value.IsNumeric()) return std::nullopt;  // texts and dates: the codec checks them
    const auto code = static_cast<TypeCode>(*type->type);
    const double number = value.ToNumber();
    if (!std::isfinite(number)) return "not a finite number";
    if (IsWholeType(code)) {
        if (number != std::floor(number) || number < 0) return "not a whole number from 0";
        const int32_t bytes = type->size.value_or(4);
        // One byte gives 2^8 = 256: 255 passes and 256 is refused. From 8 bytes up there is no
        // size test.
        if (bytes < 8 && number >= std::ldexp(1.0, 8 * bytes)) return "too large for " + std::to_string(bytes) + " byte(s)";
    }
    if (code == TypeCode::Enumerated && !type->enum_values.empty()) {
        std::string choices;
        for (const auto& [entry_value, entry] : type->enum_values) {
            // A listed value is accepted at once, so an enumeration with entries never reaches the
            // range test below.
            if (entry_value == number) return std::nullopt;
            auto* e = dynamic_cast<EnumValueImpl*>(entry.get());
            choices += (choices.empty() ? "" : ", ") + std::to_string(entry_value) +
                       (e ? " " + InLanguage(e->description, language) : "");
        }
        return "not one of " + choices;
    }
    // Inside any one of the ranges (a missing bound is open). A FLOAT goes
    // on the wire in single precision, and so is compared with its limits.
    const auto precision = [code](double v) { return code == TypeCode::Float ? double{static_cast<float>(v)} : v; };
    // Both sides must be rounded alike: 0.1 becomes about 0.1000000015 in single precision and
    // would exceed an unrounded upper limit of 0.1.
    const double value_sent = precision(number);
    std::string ranges;
    for (const auto& [index, min] : type->min_values) {
        auto max = type->max_values.find(index);
        // Minimum and maximum belong together by index; a minimum without its partner gets an
        // Empty upper bound, which is open.
        const host::Variant upper = max == type->max_values.end() ? host::Variant() : max->second;
        const bool above_min = min.IsEmpty() || value_sent >= precision(min.ToNumber());
        const bool below_max = upper.IsEmpty() || value_sent <= precision(upper.ToNumber());
        if (above_min && below_max) return std::nullopt;
        ranges += (ranges.empty() ? "" : " or ") + RangeText(min, upper);
    }
    for (const auto& [index, max] : type->max_values) {
        // Pairs that have a minimum were judged in the loop above; what is left are upper limits
        // standing alone.
        if (type->min_values.count(index)) continue;
        if (max.IsEmpty() || value_sent <= precision(max.ToNumber())) return std::nullopt;
        ranges += (ranges.empty() ? "" : " or ") + RangeText(host::Variant(), max);
    }
    // Text gathers only from ranges that failed, so an empty string here means the type sets no
    // limits.
    if (!ranges.empty()) return "outside " + ranges;
    return std::nullopt;
}

}  // namespace hartcomps
