/*
 * Decides whether a number can be taken for a variable and, when it cannot, words the values that
 * can. ValueProblem reads the variable's computed type and tests in a fixed order: finite, whole
 * and within the size, an entry of the enumeration, then the ranges; the first test to fail
 * supplies the answer. ValueLimits has no rules of its own: it gets its text by putting extreme
 * numbers through ValueProblem.
 */
#include "hartcomps/model/value_limits.h"

#include <cmath>

#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"

namespace hartcomps {

namespace {

using host::TypeCode;

bool IsWholeType(TypeCode code) {
    return code == TypeCode::UnsignedInteger || code == TypeCode::Enumerated || code == TypeCode::BitEnumerated ||
           code == TypeCode::Index;
}

// "from A to B", "at least A", "at most B" in the variable's unit; "a whole
// number from A to B", "a whole number of at least A" for the integer types.
std::string RangeText(const host::Variant& min, const host::Variant& max, bool whole, const std::string& unit) {
    // Six significant digits are shown, so a bound of 1234567 reads 1.23457E+06, while the
    // comparison uses the bound itself.
    const auto bound = [](const host::Variant& v) { return FormatNumber("%G", v.ToNumber()); };
    const bool closed = !min.IsEmpty() && !max.IsEmpty();
    std::string text = whole ? (closed ? "a whole number " : "a whole number of ") : "";
    if (closed) {
        text += "from " + bound(min) + " to " + bound(max);
    } else if (!min.IsEmpty()) {
        text += "at least " + bound(min);
    } else {
        // Callers pass at least one bound, so max is set when this branch is reached.
        text += "at most " + bound(max);
    }
    return text + (unit.empty() ? "" : " " + unit);
}

}  // namespace

std::optional<std::string> ValueProblem(HostModel& host, const std::string& variable, const host::Variant& value,
                                        Language language) {
    const TypeDefImpl* type = TypeOfVariable(host, variable);
    if (!type || !type->type || !value.IsNumeric()) return std::nullopt;  // texts and dates: the codec checks them
    const auto code = static_cast<TypeCode>(*type->type);
    const double number = value.ToNumber();
    // Comes before the ranges, since an infinity would pass a range that is open on its side.
    if (!std::isfinite(number)) return "a finite number";
    const bool whole = IsWholeType(code);
    const int32_t bytes = type->size.value_or(4);
    // One byte gives 2^8 - 1 = 255, two give 65535. A double cannot hold 2^64 - 1, so from 8 bytes
    // on the limit is 2^64.
    const double largest = bytes < 8 ? std::ldexp(1.0, 8 * bytes) - 1 : std::ldexp(1.0, 64);
    if (whole && (number != std::floor(number) || number < 0 || number > largest)) {
        return "a whole number from 0 to " + FormatNumber("%.0f", largest);
    }
    // An enumeration with entries is settled here and its ranges are not looked at; one without
    // entries goes on to them.
    if (code == TypeCode::Enumerated && !type->enum_values.empty()) {
        std::string choices;
        for (const auto& [entry_value, entry] : type->enum_values) {
            if (entry_value == number) return std::nullopt;
            auto* e = ExactlyAs<EnumValueImpl>(entry.get());
            choices += (choices.empty() ? "" : ", ") + (e ? Trimmed(InLanguage(e->description, language)) + " (" : "(") +
                       std::to_string(entry_value) + ")";
        }
        return "one of " + choices;
    }
    // Inside any one of the ranges (a missing bound is open). A FLOAT goes
    // on the wire in single precision, and so is compared with its limits.
    const auto precision = [code](double v) { return code == TypeCode::Float ? double{static_cast<float>(v)} : v; };
    // A limit held as the Single 0.1 widens to about 0.1000000015, so a typed double 0.1 would
    // fall below it; narrowed first, the two are equal.
    const double value_sent = precision(number);
    const std::string unit = UnitText(host, variable, language);
    std::string ranges;
    const auto add_range = [&](const host::Variant& min, const host::Variant& max) {
        ranges += (ranges.empty() ? "" : " or ") + RangeText(min, max, whole, unit);
    };
    for (const auto& [index, min] : type->min_values) {
        auto max = type->max_values.find(index);
        const host::Variant upper = max == type->max_values.end() ? host::Variant() : max->second;
        const bool above_min = min.IsEmpty() || value_sent >= precision(min.ToNumber());
        const bool below_max = upper.IsEmpty() || value_sent <= precision(upper.ToNumber());
        if (above_min && below_max) return std::nullopt;
        if (!min.IsEmpty() || !upper.IsEmpty()) add_range(min, upper);
    }
    for (const auto& [index, max] : type->max_values) {
        // Ranges that have a minimum were judged in the loop above, together with their maximum.
        if (type->min_values.count(index)) continue;
        if (max.IsEmpty() || value_sent <= precision(max.ToNumber())) return std::nullopt;
        add_range(host::Variant(), max);
    }
    if (!ranges.empty()) return ranges;
    return std::nullopt;
}

std::optional<std::string> ValueLimits(HostModel& host, const std::string& variable, Language language) {
    // A type with only a minimum takes 1e300, so the second probe is what brings out its "at
    // least".
    for (const double far : {1e300, -1e300}) {
        if (auto limits = ValueProblem(host, variable, host::Variant::Double(far), language)) return limits;
    }
    return std::nullopt;
}

}  // namespace hartcomps
