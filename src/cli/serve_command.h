// zorqlt serve: the simulated analyser as a HART-IP server and/or a serial
// slave, until SIGINT or SIGTERM.
#pragma once

#include <ostream>

#include "options.h"

namespace cli {

int ServeCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace cli
