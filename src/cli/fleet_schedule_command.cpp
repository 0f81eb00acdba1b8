/*
 * Carries out the fleet words schedule and worker on a PostgreSQL history. The history is opened
 * first and the job table is built on it; then either one job is stored or control passes to the
 * worker loop until that ends. A HistoryError from either way leaves as a runtime_error that
 * starts with "history: ".
 */
#include <chrono>

#include "device_history.h"
#include "fleet_work.h"
#include "hartcomps/history/fleet_jobs.h"

namespace cli {

namespace {

int Schedule(hartcomps::FleetJobs& jobs, const Options& options, std::ostream& out) {
    if (options.operands.size() != 2 || !hartcomps::IsFleetOperation(options.operands[1])) {
        throw UsageError("fleet schedule needs the OPERATION its jobs run: save");
    }
    if (!options.every) throw UsageError("fleet schedule needs --every D (how often the job runs)");
    // A job without a link is stored with an empty text, which the worker reads as "pass no
    // --link".
    const std::string link = std::holds_alternative<std::monostate>(options.link) ? "" : options.link_text;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // Period and start are both in milliseconds; a period of 1500 is printed below as 1.5 s.
    const int64_t id = jobs.Schedule(link, options.operands[1], options.every->count(), now.count());
    out << "scheduled job " << id << ": " << options.operands[1] << " of " << options.link_text << " every "
        << options.every->count() / 1000.0 << " s, first now\n";
    return 0;
}

}  // namespace

int FleetWorkCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (!options.history || options.history->rfind("postgres", 0) != 0) {
        throw UsageError("fleet " + options.operands[0] +
                         " needs --history postgresql://... (the plant's shared history)");
    }
    // Declared outside the try block so that it outlives the jobs object built on it.
    const auto history = OpenNamedHistory(options);
    try {
        hartcomps::FleetJobs jobs(*history);
        if (options.operands[0] == "schedule") return Schedule(jobs, options, out);
        return FleetWorker(jobs, options, out, err);
    } catch (const hartcomps::HistoryError& e) {
        throw std::runtime_error(std::string("history: ") + e.what());
    }
}

}  // namespace cli
