// The menu catalogue: the 21 menus in declaration order, which is also the
// order of the dispatcher.
#pragma once

#include <span>
#include <string_view>

#include "frame/procedures.h"

namespace zorqlt {

struct MenuRow {
    std::string_view name;
    MenuProc attributes;  // nullptr: not described yet, Obj comes back unchanged
};

std::span<const MenuRow> MenuTable();

}  // namespace zorqlt
