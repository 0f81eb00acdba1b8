#include "relations/group_table.h"

namespace zorqlt {

namespace {

constexpr ArrayRow kArrays[] = {
    {"dynamic_variables"},
    {"variable_array_unit"},
    {"variable_array_val"},
};

constexpr CollectionRow kCollections[] = {
    {"temperature"},
    {"hauptmesswert"},
    {"DTMData"},
};

}  // namespace

std::span<const ArrayRow> ArrayTable() { return kArrays; }
std::span<const CollectionRow> CollectionTable() { return kCollections; }

// Not described yet: Obj comes back unchanged.
void FillArray(const Host&, const ArrayRow&, const host::ArrayDefPtr&) {}
void FillCollection(const Host&, const CollectionRow&, const host::CollectionDefPtr&) {}

}  // namespace zorqlt
