// zorqlt run: runs one method against the device, with prompts answered at
// the terminal or from an answer script, and says how it ended.
#pragma once

#include <ostream>

#include "analyser/analyser.h"
#include "options.h"

namespace cli {

// Exit statuses of run besides 0 (completed) and 2 (bad usage, or an answer
// script that does not fit the prompts).
inline constexpr int kMethodFailed = 1;     // aborted by the method, communication failed, a host error
inline constexpr int kMethodCancelled = 3;  // cancelled by the user: a prompt, end of input, Ctrl-C

// What the built-in analyser is left doing: its operating state, its loop
// current and whether that follows the measurement.
std::string AnalyserState(const analyser::Analyser& analyser);

int RunCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace cli
