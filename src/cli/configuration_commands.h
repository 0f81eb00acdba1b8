// zorqlt save, diff and load: device configurations as files.
#pragma once

#include <istream>
#include <ostream>

#include "options.h"

namespace cli {

int SaveCommand(const Options& options, std::istream& in, std::ostream& out, std::ostream& err);
// Exit status as diff's: 0 the same, 1 different, 2 trouble.
int DiffCommand(const Options& options, std::istream& in, std::ostream& out, std::ostream& err);
int LoadCommand(const Options& options, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace cli
