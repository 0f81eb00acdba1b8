// The menu catalogue: the 21 menus in declaration order, which is also the
// order of the dispatcher, each with its label and its entries in the order
// the host shows them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

// How an entry names its item.
enum class EntryForm {
    Named,             // a variable, menu or method by name and kind
    DynamicVariable,   // dynamic_variables[index].DIGITAL_VALUE, resolved through the kernel
    DtmDataMember,     // a member of the collection DTMData, resolved through the kernel
};

struct MenuEntry {
    EntryForm form;
    std::string_view name;      // Named: the item; DtmDataMember: the member name
    int32_t kind;               // Named: host::KIND_VARIABLE, KIND_MENU or KIND_METHOD
    int16_t index;              // DynamicVariable: the element of dynamic_variables
    std::string_view position;  // DynamicVariable: source position that heads its diagnostics
    uint32_t qualifiers;        // bit i set: the entry carries qualifier i
};

// The qualifier bits of the given indexes.
constexpr uint32_t Qualifiers(std::initializer_list<int> indexes) {
    uint32_t bits = 0;
    for (const int index : indexes) bits |= 1u << index;
    return bits;
}

struct MenuRow {
    std::string_view name;
    std::string_view label;
    std::span<const MenuEntry> entries;
};

std::span<const MenuRow> MenuTable();

// Fills the menu definition: label and entries.
void FillMenu(const Host& host, const MenuRow& row, const host::MenuDefPtr& obj);

}  // namespace zorqlt
