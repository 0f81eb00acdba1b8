// zorqlt read and zorqlt write: variables read from and written to the
// device through the commands that carry them.
#pragma once

#include <ostream>

#include "options.h"

namespace cli {

int ReadCommand(const Options& options, std::ostream& out, std::ostream& err);
int WriteCommand(const Options& options, std::ostream& out, std::ostream& err);

class Connection;

// The write on a connection not yet connected: every pair is checked before
// the device is read, and again (limits) before the first write goes out.
// 0 when every value was taken as sent; 1 when one was refused, changed by
// the device, or its refresh failed; UsageError when the host refuses one.
int WriteOn(Connection& connection, const Options& options, std::ostream& out, std::ostream& err);

}  // namespace cli
