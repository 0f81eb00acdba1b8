// The method catalogue: the 24 methods in declaration order; one table for
// the attribute, validity and body dispatchers.
#pragma once

#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

struct MethodRow {
    std::string_view name;
};

std::span<const MethodRow> MethodTable();

// The method's attribute, validity and body procedures.
void FillMethod(const Host& host, const MethodRow& row, const host::MethodDefPtr& obj);
void ApplyMethodValidity(const Host& host, const MethodRow& row, const host::MethodDefPtr& obj);
void RunMethodBody(const Host& host, const MethodRow& row, const std::string& name, const host::ObjectPtr& obj,
                   bool& in_abort);

}  // namespace zorqlt
