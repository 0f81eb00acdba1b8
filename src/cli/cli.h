// zorqlt, the host program: describe, trace and identity of the component.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cli {

struct Options;

// What runs `zorqlt ui`: the web page, in the program that has it
// (zorqlt-ui); without one, zorqlt hands the command over to that program,
// so that the web server's libraries are loaded only for the page.
using UiRunner = int (*)(const Options& options, std::ostream& out, std::ostream& err);

// Exit status: 0 success, 1 the operation failed, 2 bad usage.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, UiRunner ui = nullptr);

}  // namespace cli
