// The variable catalogue: the 121 variables in declaration order, which is
// also the order of the attribute and validity dispatchers.
#pragma once

#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

struct VariableRow {
    std::string_view name;
};

std::span<const VariableRow> VariableTable();

// The variable's attribute procedure, and its validity procedure (which
// leaves Obj alone for the variables without a validity rule).
void FillVariable(const Host& host, const VariableRow& row, const host::VariableDefPtr& obj);
void ApplyVariableValidity(const Host& host, const VariableRow& row, const host::VariableDefPtr& obj);

}  // namespace zorqlt
