// A variable's value as the host shows it: enumeration entries by their text,
// numbers in the variable's display format, in the user's language.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hartcomps/model/display_text.h"
#include "host/variant.h"

namespace hartcomps {

class HostModel;
class VariableDefImpl;
class TypeDefImpl;

// Shown in place of a value the host asked the device for and did not get.
inline constexpr const char* kUnknownValueText = "unknown";

// printf-style number formatting with a format such as "5.2f", "%G", " 2u" or
// "8u"; anything that is not one plain conversion falls back to "%G".
std::string FormatNumber(std::string_view format, double value);

// Equal values by the description's comparison; values that cannot be
// compared are not the same.
bool SameValue(const host::Variant& a, const host::Variant& b);

// `text` without the blanks around it (enumeration texts are padded).
std::string Trimmed(std::string_view text);

// The computed definition of a declared variable, or nullptr.
VariableDefImpl* ComputedVariable(HostModel& host, std::string_view name);

// The type of a declared variable's computed definition, or nullptr.
TypeDefImpl* TypeOfVariable(HostModel& host, std::string_view name);

// The texts of the bits set in `bits` of a BIT_ENUMERATED variable (device
// status, transmitter-specific status), "; " between them; bits without a
// text are named as a number. Empty when no bit is set.
std::string BitsText(HostModel& host, const std::string& variable, uint32_t bits, Language language);
std::string BitsText(const TypeDefImpl& type, uint32_t bits, Language language);

std::string ValueText(HostModel& host, const std::string& variable, Language language);
std::string LabelText(HostModel& host, const std::string& variable, Language language);
// "Cell constant (v_zellkonstante)": how messages name a variable.
std::string NamedVariable(HostModel& host, const std::string& variable, Language language);

// The unit variable of the first unit relation that lists `variable`.
std::optional<std::string> UnitVariable(HostModel& host, const std::string& variable);

// The unit a value is shown with: the variable's constant unit, else the
// value of the unit variable of the first unit relation that lists it;
// empty when it has none.
std::string UnitText(HostModel& host, const std::string& variable, Language language);

// "VALUE UNIT" as the host shows the variable's current value (its formats
// recomputed first: they follow values).
std::string ShownValue(HostModel& host, const std::string& variable, Language language);

// The value in the variant type the host keeps for the variable's type:
// FLOAT a Single, one-byte integers a Byte, wider integers a Long.
host::Variant NaturalValue(HostModel& host, const std::string& variable, double value);

}  // namespace hartcomps
