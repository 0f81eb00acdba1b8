// zorqlt trace: one entry point of DDDataModel with every host call it makes.
#pragma once

#include <ostream>

#include "options.h"

namespace cli {

int TraceCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace cli
