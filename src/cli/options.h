// Command-line words and options of zorqlt.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/variant.h"

namespace cli {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string command;
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, host::Variant>> set;  // --set NAME=VALUE, in order
    int64_t fail_at = 0;                                     // --fail-at N
    bool json = false;                                       // --json
    bool help = false;                                       // --help
};

// Throws UsageError on bad usage.
Options ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace cli
