// The menu catalogue: the 21 menus in declaration order, which is also the
// order of the dispatcher.
#pragma once

#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

struct MenuRow {
    std::string_view name;
};

std::span<const MenuRow> MenuTable();

// Fills the menu definition: label and entries.
void FillMenu(const Host& host, const MenuRow& row, const host::MenuDefPtr& obj);

}  // namespace zorqlt
