// zorqlt menu: the menu tree as the host shows it, computed from the
// component's definitions.
#pragma once

#include <ostream>
#include <string>

#include "hartcomps/model/display_text.h"
#include "hartcomps/model/host_model.h"
#include "options.h"

namespace cli {

int MenuCommand(const Options& options, std::ostream& out, std::ostream& err);

// The tree below the declared menu `menu`, one line per entry, sub-menus
// expanded (a menu that contains itself is not expanded again). Every item is
// computed through the host model on first use; an item whose computation or
// value fails is kept in the host's failures and shown marked with its error.
void PrintMenuTree(hartcomps::HostModel& host, const std::string& menu, hartcomps::Language language,
                   std::ostream& out);

}  // namespace cli
