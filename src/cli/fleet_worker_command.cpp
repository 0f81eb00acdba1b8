/*
 * Runs due jobs from a shared history one after another, in a single thread. Each round takes a
 * job under a lease, reads the device and records a snapshot, then reports the outcome back under
 * the same worker name. A failing job becomes an outcome text and does not end the loop; the
 * count, the duration or a signal does, and they are looked at between jobs.
 */
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "configuration_commands.h"
#include "connection.h"
#include "fleet_work.h"
#include "hartcomps/history/fleet_jobs.h"
#include "hartcomps/history/history_recorder.h"
#include "signal_cancel.h"

namespace cli {

namespace {

using Clock = std::chrono::system_clock;

constexpr auto kIdle = std::chrono::milliseconds(200);  // between looks for due work
constexpr auto kDefaultLease = std::chrono::minutes(5);
constexpr InterruptTexts kWorkerInterruptTexts = {"\nzorqlt: interrupted: the worker ends after its job\n", nullptr,
                                                  "\nzorqlt: ended at once: the job's lease runs out\n"};

// Wall clock time since the epoch, because workers on several hosts compare these values; a steady
// clock has no common start between hosts.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Runs one job as its command would, recording into the same history; its outcome.
std::string RunJob(const hartcomps::FleetJob& job, const Options& worker) {
    // The job is written as a save command line and parsed, so it gets the same defaults and
    // checks as a typed one. Of the worker's own options only the history and the line timing are
    // passed on.
    std::vector<std::string> args = {"save", "job-" + std::to_string(job.id), "--history", *worker.history, "--quiet"};
    if (!job.link.empty()) args.insert(args.end(), {"--link", job.link});
    if (worker.line_timing) args.push_back("--line-timing");
    const Options options = ParseOptions(args);
    std::ostringstream out, err;
    Connection connection(options, out);
    const auto configuration = ReadFromDevice(connection, options, err);
    // Only the first line is kept, so the outcome stays one line; without a line break find gives
    // npos and the whole text is taken.
    if (!configuration) return "failed: " + err.str().substr(0, err.str().find('\n'));
    const std::string error = hartcomps::RecordSnapshot(connection.host, connection.access, *configuration,
                                                        "fleet job " + std::to_string(job.id));
    if (!error.empty()) return "failed: " + error;
    // An incomplete configuration has already been recorded at this point; the outcome only tells
    // that values are missing.
    return configuration->incomplete.empty() ? "done" : "incomplete";
}

}  // namespace

int FleetWorker(hartcomps::FleetJobs& jobs, const Options& options, std::ostream& out, std::ostream& err) {
    if (options.operands.size() != 1) throw UsageError("fleet worker takes no arguments");
    // The process ID keeps several workers on one host apart. Take and Complete must get the same
    // name.
    const std::string worker = hartcomps::OsHost() + ":" + std::to_string(getpid());
    const int64_t lease = std::chrono::duration_cast<std::chrono::milliseconds>(
                              options.lease.value_or(std::chrono::milliseconds(kDefaultLease)))
                              .count();
    hartcomps::CancelRequest cancel;
    const SignalCancel signals(cancel, kWorkerInterruptTexts);
    const bool limited = options.duration.has_value();
    // Without --duration this is simply the present time, so it may be used only where limited is
    // true.
    const auto until = Clock::now() + options.duration.value_or(std::chrono::milliseconds(0));
    int64_t done = 0;
    out << "worker " << worker << ": taking due jobs\n" << std::flush;
    // Failed jobs count towards --count as well; rounds that found no work do not.
    while ((!options.count || done < *options.count) && (!limited || Clock::now() < until) && !cancel.Take()) {
        const auto job = jobs.Take(worker, NowMs(), lease);
        if (!job) {
            // The pause is cut to the time left: with 50 ms to go it sleeps 50 ms, not 200. A
            // negative rest returns at once.
            std::this_thread::sleep_for(limited ? std::min<Clock::duration>(kIdle, until - Clock::now())
                                                : Clock::duration(kIdle));
            continue;
        }
        out << "job " << job->id << " (period " << job->Period() << "): " << job->operation << " of "
            << (job->link.empty() ? "the simulated analyser" : job->link) << "\n" << std::flush;
        std::string outcome;
        try {
            outcome = RunJob(*job, options);
        } catch (const std::exception& e) {
            outcome = std::string("failed: ") + e.what();
        }
        // Failures are completed too, and the time is taken anew because the job may have run for
        // long.
        const bool kept = jobs.Complete(*job, worker, NowMs(), outcome);
        out << "job " << job->id << ": " << outcome << (kept ? "" : " (another worker ran this period)") << "\n"
            << std::flush;
        if (outcome != "done") err << "zorqlt: job " << job->id << ": " << outcome << "\n";
        ++done;
    }
    out << "worker " << worker << ": ran " << done << " job" << (done == 1 ? "" : "s") << "\n";
    return 0;
}

}  // namespace cli
