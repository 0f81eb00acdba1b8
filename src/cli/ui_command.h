// zorqlt ui: the device in a browser, served by the program zorqlt-ui (in
// builds with the web page).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "options.h"

namespace cli {

// The web page (zorqlt-ui only).
int UiCommand(const Options& options, std::ostream& out, std::ostream& err);

// Replaces this process by zorqlt-ui, beside this program, with the same
// arguments; returns only when that cannot be done (status 1, the reason on
// `err`), or throws UsageError in a build without the web page.
int HandOverToUiProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cli
