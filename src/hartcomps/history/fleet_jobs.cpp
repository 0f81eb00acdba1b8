/*
 * Shares periodic jobs among workers through two database tables. Schedule adds a job; a worker
 * gets it with Take, runs it, and passes the same FleetJob to Complete, whose due_ms tells which
 * period was run. No job state is kept in memory between calls, so the workers meet only in the
 * database.
 */
#include "hartcomps/history/fleet_jobs.h"

#include <cstdlib>

namespace hartcomps {

namespace {

// NULL and text that does not start with a number both read as 0.
int64_t Whole(const SqlValue& value) { return value ? std::strtoll(value->c_str(), nullptr, 10) : 0; }

FleetJob JobOf(const SqlRow& row) {
    return {Whole(row[0]), row[1].value_or(""), row[2].value_or(""), Whole(row[3]), Whole(row[4])};
}

}  // namespace

bool IsFleetOperation(const std::string& operation) { return operation == "save"; }

FleetJobs::FleetJobs(History& history) : database_(history.Database()) {
    if (!database_.Postgres()) {
        throw HistoryError("the fleet's jobs need a shared PostgreSQL history (--history postgresql://...)");
    }
}

int64_t FleetJobs::Schedule(const std::string& link, const std::string& operation, int64_t every_ms,
                            int64_t first_due_ms) {
    const auto rows = database_.Run(
        "INSERT INTO fleet_jobs (link, operation, every_ms, due_ms) VALUES ($1, $2, $3, $4) RETURNING id",
        {link, operation, std::to_string(every_ms), std::to_string(first_due_ms)});
    return rows.empty() ? 0 : Whole(rows[0][0]);
}

std::optional<FleetJob> FleetJobs::Take(const std::string& worker, int64_t now_ms, int64_t lease_ms) {
    SqlTransaction transaction(database_, false);
    // FOR UPDATE holds the row until the commit, so the lease is written before another worker can
    // choose the job; SKIP LOCKED makes that worker go on to the next row instead of waiting.
    const auto rows = database_.Run(
        "SELECT id, link, operation, every_ms, due_ms FROM fleet_jobs WHERE due_ms <= $1 AND "
        "(lease_until_ms IS NULL OR lease_until_ms < $2) ORDER BY due_ms, id LIMIT 1 FOR UPDATE SKIP LOCKED",
        {std::to_string(now_ms), std::to_string(now_ms)});
    if (rows.empty()) return std::nullopt;
    FleetJob job = JobOf(rows[0]);
    database_.Run("UPDATE fleet_jobs SET lease_owner = $1, lease_until_ms = $2 WHERE id = $3",
                  {worker, std::to_string(now_ms + lease_ms), std::to_string(job.id)});
    transaction.Commit();
    return job;
}

bool FleetJobs::Complete(const FleetJob& job, const std::string& worker, int64_t now_ms, const std::string& outcome) {
    SqlTransaction transaction(database_, false);
    // The key on job and period lets in one run; a second insert returns no row, and Complete
    // gives false.
    const auto kept = database_.Run(
        "INSERT INTO fleet_runs (job, period, worker, at, outcome) VALUES ($1, $2, $3, $4, $5) "
        "ON CONFLICT DO NOTHING RETURNING job",
        {std::to_string(job.id), std::to_string(job.Period()), worker, HistoryTimeNow(), outcome});
    int64_t next = job.due_ms + job.every_ms;
    // Missed periods are skipped, not caught up: due 1000, every 100 and now 1250 give 1100, then
    // 1100 + 100 + 100 = 1300.
    if (next <= now_ms) next += (now_ms - next) / job.every_ms * job.every_ms + job.every_ms;
    // Matching the old due_ms leaves the job alone when another worker has already moved it on.
    database_.Run(
        "UPDATE fleet_jobs SET due_ms = $1, lease_owner = NULL, lease_until_ms = NULL "
        "WHERE id = $2 AND due_ms = $3",
        {std::to_string(next), std::to_string(job.id), std::to_string(job.due_ms)});
    transaction.Commit();
    return !kept.empty();
}

std::vector<FleetJob> FleetJobs::Jobs() {
    std::vector<FleetJob> jobs;
    for (const auto& row : database_.Run("SELECT id, link, operation, every_ms, due_ms FROM fleet_jobs ORDER BY id")) {
        jobs.push_back(JobOf(row));
    }
    return jobs;
}

std::vector<FleetRun> FleetJobs::Runs() {
    std::vector<FleetRun> runs;
    for (const auto& row : database_.Run("SELECT job, period, worker, outcome FROM fleet_runs ORDER BY job, period")) {
        runs.push_back({Whole(row[0]), Whole(row[1]), row[2].value_or(""), row[3].value_or("")});
    }
    return runs;
}

}  // namespace hartcomps
