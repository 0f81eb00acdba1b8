// Work for a plant's hosts, kept in a shared PostgreSQL history: jobs that
// run every period, taken by any number of workers with FOR UPDATE SKIP
// LOCKED and a lease. A worker that dies loses its lease and another takes
// the job; each run is kept once per job and period.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hartcomps/history/history.h"

namespace hartcomps {

struct FleetJob {
    int64_t id = 0;
    std::string link;       // the device's link ("": the simulated analyser in the worker)
    std::string operation;  // "save"
    int64_t every_ms = 0;
    int64_t due_ms = 0;     // milliseconds since 1970, UTC
    int64_t Period() const { return every_ms > 0 ? due_ms / every_ms : 0; }
};

struct FleetRun {
    int64_t job = 0;
    int64_t period = 0;
    std::string worker;
    std::string outcome;
};

// The operations a job may run.
bool IsFleetOperation(const std::string& operation);

class FleetJobs {
public:
    // Throws HistoryError unless the history is a PostgreSQL database.
    explicit FleetJobs(History& history);

    // A job due first at `first_due_ms`; its id.
    int64_t Schedule(const std::string& link, const std::string& operation, int64_t every_ms, int64_t first_due_ms);
    // The job due longest, not leased (or its lease run out), leased to
    // `worker` until `now_ms` + `lease_ms`; nothing when none is due.
    std::optional<FleetJob> Take(const std::string& worker, int64_t now_ms, int64_t lease_ms);
    // Keeps the run of the job's period and makes the job due at its next
    // period after `now_ms`; false when the lease was lost (another worker
    // took the job) and the period was run already.
    bool Complete(const FleetJob& job, const std::string& worker, int64_t now_ms, const std::string& outcome);
    std::vector<FleetJob> Jobs();
    std::vector<FleetRun> Runs();

private:
    SqlDatabase& database_;
};

}  // namespace hartcomps
