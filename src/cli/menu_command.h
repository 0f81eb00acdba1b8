// zorqlt menu: the menu tree as the host shows it, computed from the
// component's definitions.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "hartcomps/model/display_text.h"
#include "hartcomps/model/host_model.h"
#include "options.h"

namespace cli {

class Connection;

int MenuCommand(const Options& options, std::ostream& out, std::ostream& err);

// One entry of a menu tree as the host shows it.
struct MenuLine {
    int depth = 0;
    std::string shown;               // the label, for a variable "Label = VALUE UNIT"
    std::string what;                // "variable v_zellkonstante", "menu root_menu"
    std::vector<std::string> marks;  // qualifiers, "invalid", "error ...", ...
    // A variable's parts: its label, value and unit as shown (empty for others).
    std::string label, value, unit;
};

// The tree below the declared menu `menu`, one entry per line, sub-menus
// expanded (a menu that contains itself is not expanded again). Every item is
// computed through the host model on first use; an item whose computation or
// value fails is kept in the host's failures and marked with its error; a
// variable of `unread` (asked of the device, not given) shows
// kUnknownValueText and is marked "not read from the device".
std::vector<MenuLine> MenuLines(hartcomps::HostModel& host, const std::string& menu, hartcomps::Language language,
                                const std::vector<std::string>& unread);


// Reads what the upload left out of the menu's variables, as a host does when
// it opens a menu, and computes formats, limits and validity again for the
// values now held; a read that fails is said on `err`.
void ReadForMenu(Connection& connection, const std::string& menu, std::ostream& err);

// MenuLines, printed.
void PrintMenuTree(hartcomps::HostModel& host, const std::string& menu, hartcomps::Language language,
                   const std::vector<std::string>& unread, std::ostream& out);

}  // namespace cli
