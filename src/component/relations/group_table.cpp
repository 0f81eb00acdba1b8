#include "relations/group_table.h"

namespace zorqlt {

namespace {

constexpr ArrayRow kArrays[] = {
    {"dynamic_variables", nullptr},
    {"variable_array_unit", nullptr},
    {"variable_array_val", nullptr},
};

constexpr CollectionRow kCollections[] = {
    {"temperature", nullptr},
    {"hauptmesswert", nullptr},
    {"DTMData", nullptr},
};

}  // namespace

std::span<const ArrayRow> ArrayTable() { return kArrays; }
std::span<const CollectionRow> CollectionTable() { return kCollections; }

}  // namespace zorqlt
