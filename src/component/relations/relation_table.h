// The relation catalogue: refresh relations (kind 5) and unit relations
// (kind 6) in declaration order. The refresh dispatcher scans the kind-5 rows,
// the unit dispatcher the kind-6 rows, both in this order.
#pragma once

#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

using VariableNames = std::span<const std::string_view>;

struct RelationRow {
    std::string_view name;
    int kind;  // host::KIND_REFRESH_RELATION or host::KIND_UNIT_RELATION
    // Refresh relation: the variables the host reads again when a watched one changes.
    VariableNames refreshed = {};
    VariableNames watched = {};
    // Unit relation: the unit variable and the variables that take their unit from it.
    std::string_view unit = {};
    VariableNames dependents = {};
};

std::span<const RelationRow> RelationTable();

// Fill a refresh relation (kind-5 row) or a unit relation (kind-6 row).
void FillRefreshRelation(const Host& host, const RelationRow& row, const host::RelationDefPtr& obj);
void FillUnitRelation(const Host& host, const RelationRow& row, const host::UnitRelationDefPtr& obj);

}  // namespace zorqlt
