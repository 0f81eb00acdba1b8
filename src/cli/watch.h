// zorqlt watch: the library's live view on the real clock, with the view at
// the terminal, the CSV log and the plot as its outputs.
#pragma once

#include <ostream>

#include "hartcomps/access/device_profile.h"
#include "options.h"
#include "hartcomps/access/watch_sampling.h"

namespace cli {

using hartcomps::ItemReading;
using hartcomps::kDefaultWatchVariables;
using hartcomps::kDeviceStatus;
using hartcomps::RunWatch;
using hartcomps::Watch;
using hartcomps::WatchClock;
using hartcomps::WatchItem;
using hartcomps::WatchOutput;
using hartcomps::WatchPlan;
using hartcomps::WatchSample;
using hartcomps::WatchTime;
using std::chrono::milliseconds;

int WatchCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace cli
