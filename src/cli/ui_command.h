// zorqlt ui: the device in a browser (in builds with the web page).
#pragma once

#include <ostream>

#include "options.h"

namespace cli {

int UiCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace cli
