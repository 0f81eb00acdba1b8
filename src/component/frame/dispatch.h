// Dispatch by item name: a linear scan of the table in table order, exact and
// case-sensitive, first match wins. No index or map is built.
#pragma once

#include <span>
#include <string_view>

namespace zorqlt {

template <class Row>
const Row* FindByName(std::span<const Row> table, std::string_view name) {
    for (const Row& row : table) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// The same, among the rows of one item kind (relations share one table).
template <class Row>
const Row* FindByName(std::span<const Row> table, std::string_view name, int kind) {
    for (const Row& row : table) {
        if (row.kind == kind && row.name == name) return &row;
    }
    return nullptr;
}

}  // namespace zorqlt
