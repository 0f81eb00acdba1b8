// zorqlt run: runs one method against the device, with prompts answered at
// the terminal or from an answer script.
#pragma once

#include <istream>
#include <ostream>

#include "options.h"

namespace cli {

int RunCommand(const Options& options, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace cli
