// The relation catalogue: refresh relations (kind 5) and unit relations
// (kind 6) in declaration order. The refresh dispatcher scans the kind-5 rows,
// the unit dispatcher the kind-6 rows, both in this order.
#pragma once

#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

struct RelationRow {
    std::string_view name;
    int kind;               // host::KIND_REFRESH_RELATION or host::KIND_UNIT_RELATION
    RefreshProc refresh;    // kind 5; nullptr: not described yet
    UnitProc unit;          // kind 6; nullptr: not described yet
};

std::span<const RelationRow> RelationTable();

}  // namespace zorqlt
