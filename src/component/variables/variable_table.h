// The variable catalogue: the 121 variables in declaration order, which is
// also the order of the attribute and validity dispatchers.
#pragma once

#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

struct VariableRow {
    std::string_view name;
    VariableProc attributes;  // nullptr: not described yet, Obj comes back unchanged
    VariableProc validity;    // nullptr: the host's validity stands
};

std::span<const VariableRow> VariableTable();

}  // namespace zorqlt
