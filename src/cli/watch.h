// zorqlt watch: the library's live view on the real clock, with the view at
// the terminal, the CSV log and the plot as its outputs.
#pragma once

#include <ostream>

#include "options.h"

namespace cli {

int WatchCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace cli
