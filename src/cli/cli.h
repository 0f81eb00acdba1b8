// zorqlt, the host program: describe, trace and identity of the component.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cli {

// Exit status: 0 success, 1 the operation failed, 2 bad usage.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cli
