// zorqlt read and zorqlt write: variables read from and written to the
// device through the commands that carry them.
#pragma once

#include <ostream>

#include "options.h"

namespace cli {

int ReadCommand(const Options& options, std::ostream& out, std::ostream& err);
int WriteCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace cli
