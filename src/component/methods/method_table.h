// The method catalogue: the 24 methods in declaration order; one table for
// the attribute, validity and body dispatchers.
#pragma once

#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

struct MethodRow {
    std::string_view name;
    MethodProc attributes;  // nullptr: not described yet, Obj comes back unchanged
    MethodProc validity;    // nullptr: the host's validity stands
    MethodBody body;        // nullptr: the body does nothing yet
};

std::span<const MethodRow> MethodTable();

}  // namespace zorqlt
