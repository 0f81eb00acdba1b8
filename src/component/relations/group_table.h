// The item arrays and collections in declaration order, each with its
// elements or members.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

// One element of an item array: its index and the item it names.
struct ArrayElementRow {
    int16_t index;
    std::string_view item;
    std::string_view description;
    std::string_view help;
};

struct ArrayRow {
    std::string_view name;
    int32_t element_kind;  // item kind of every element: collections or variables
    std::span<const ArrayElementRow> elements;  // ascending index
};

// One member of a collection: its standard name and the variable it names.
struct CollectionMemberRow {
    std::string_view name;
    std::string_view variable;
    std::string_view description;
};

struct CollectionRow {
    std::string_view name;
    std::string_view label;  // empty: the collection has no label
    std::span<const CollectionMemberRow> members;
};

std::span<const ArrayRow> ArrayTable();
std::span<const CollectionRow> CollectionTable();

// Fill an array's elements, or a collection's label and members.
void FillArray(const Host& host, const ArrayRow& row, const host::ArrayDefPtr& obj);
void FillCollection(const Host& host, const CollectionRow& row, const host::CollectionDefPtr& obj);

}  // namespace zorqlt
