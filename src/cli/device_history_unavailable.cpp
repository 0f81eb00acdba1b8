// This build keeps no history (the Windows build has no SQLite nor libpq).
#include "device_history.h"
#include "fleet_work.h"

namespace cli {

std::unique_ptr<hartcomps::OperationRecorder> OpenRecorder(const Options& options, hartcomps::HostModel&) {
    if (options.history && *options.history != "off") {
        throw UsageError("this build of zorqlt keeps no history: --history is not available");
    }
    return nullptr;
}

int HistoryCommand(const Options&, std::ostream&, std::ostream&) {
    throw UsageError("this build of zorqlt keeps no history");
}

int FleetWorkCommand(const Options&, std::ostream&, std::ostream&) {
    throw UsageError("this build of zorqlt keeps no history, and with it no scheduled work");
}

}  // namespace cli
