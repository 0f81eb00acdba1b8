// zorqlt scan: what a link holds. An I/O system lists itself and each
// sub-device (command 0, 74, then 84 for each); a device connected directly
// lists as itself (command 0 and its tag, command 13).
#pragma once

#include <ostream>

#include "options.h"

namespace cli {

int ScanCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace cli
