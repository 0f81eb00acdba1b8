// zorqlt fleet schedule and fleet worker: a plant's scheduled work, kept in
// a shared PostgreSQL history and taken by workers on any number of hosts.
#pragma once

#include <ostream>

#include "options.h"

namespace hartcomps {
class FleetJobs;
}

namespace cli {

// Whether the fleet command's words name scheduled work (schedule, worker).
bool IsFleetWork(const Options& options);

// fleet schedule --history URL [--link ADDRESS] --every D OPERATION, or
// fleet worker --history URL [--lease D] [--count N] [--duration D].
int FleetWorkCommand(const Options& options, std::ostream& out, std::ostream& err);

// fleet worker: takes due jobs and runs them until --count or --duration
// or a signal ends it.
int FleetWorker(hartcomps::FleetJobs& jobs, const Options& options, std::ostream& out, std::ostream& err);

}  // namespace cli
