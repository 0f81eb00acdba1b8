// The item arrays and collections in declaration order.
#pragma once

#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

struct ArrayRow {
    std::string_view name;
};

struct CollectionRow {
    std::string_view name;
};

std::span<const ArrayRow> ArrayTable();
std::span<const CollectionRow> CollectionTable();

// Fill an array's elements, or a collection's label and members.
void FillArray(const Host& host, const ArrayRow& row, const host::ArrayDefPtr& obj);
void FillCollection(const Host& host, const CollectionRow& row, const host::CollectionDefPtr& obj);

}  // namespace zorqlt
