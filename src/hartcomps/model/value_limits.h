// Whether a value may be entered for a variable: an entry of its
// enumeration, inside one of its MIN/MAX ranges, a whole number that fits its
// size. The host checks before it stores or sends what a person typed.
#pragma once

#include <optional>
#include <string>

#include "hartcomps/model/display_text.h"
#include "host/variant.h"

namespace hartcomps {

class HostModel;

// Nothing when the value can be taken; else the values that can, in words
// for the user ("from 0.0025 to 99.99 1/cm", "one of Measuring (0), ...").
std::optional<std::string> ValueProblem(HostModel& host, const std::string& variable, const host::Variant& value,
                                        Language language);

// The values a variable takes, in words, as ValueProblem names them to a
// value far outside; nothing when it takes any number.
std::optional<std::string> ValueLimits(HostModel& host, const std::string& variable, Language language);

}  // namespace hartcomps
