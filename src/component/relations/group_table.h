// The item arrays and collections in declaration order.
#pragma once

#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

struct ArrayRow {
    std::string_view name;
    ArrayProc attributes;  // nullptr: not described yet, Obj comes back unchanged
};

struct CollectionRow {
    std::string_view name;
    CollectionProc attributes;  // nullptr: not described yet, Obj comes back unchanged
};

std::span<const ArrayRow> ArrayTable();
std::span<const CollectionRow> CollectionTable();

}  // namespace zorqlt
