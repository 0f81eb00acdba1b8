// `serve --devices N`: the simulated analysers behind an I/O system, set up
// from --cards, --channels, --max-delayed, --line-timing, --device and --state.
#pragma once

#include <memory>
#include <ostream>

#include "analyser/io_system.h"
#include "options.h"

namespace cli {

// The I/O system of the options (bad usage for a layout it cannot have or a
// --device it refuses; std::runtime_error for a state it cannot read). With
// --state DIR each sub-device keeps its settings in DIR/device-INDEX.json;
// what cannot be saved is reported on `err`.
std::unique_ptr<analyser::IoSystem> SetUpIoSystem(const Options& options, std::ostream& err);

}  // namespace cli
