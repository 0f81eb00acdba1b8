// zorqlt fleet save DIR | diff DIR | status | watch: one operation on every device
// behind one or more I/O systems (--link repeatable), the devices of each
// I/O system a few at a time (each its own session, within the delayed
// responses it allows) and all I/O systems at once. A device that fails does
// not stop the others; the summary names each failure. watch is status
// again every --period until --count rounds or --duration.
#pragma once

#include <ostream>

#include "options.h"

namespace cli {

// Exit status 0 when every device succeeded (diff: and is the same as its
// file; watch: in the last round), 1 otherwise, 2 bad usage.
int FleetCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace cli
