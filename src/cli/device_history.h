// The history the device commands record into, opened before anything is
// sent to the device (--history, ZORQLT_HISTORY, or the default file).
#pragma once

#include <memory>
#include <ostream>

#include "hartcomps/access/operation_record.h"
#include "hartcomps/model/host_model.h"
#include "options.h"

namespace hartcomps {
class History;
}

namespace cli {

// The recorder of the connection's operations, the history open behind it;
// nothing when the command records nothing or the history is off. Throws
// std::runtime_error ("history: ...") when it cannot be opened.
std::unique_ptr<hartcomps::OperationRecorder> OpenRecorder(const Options& options, hartcomps::HostModel& host);

// The history --history (or ZORQLT_HISTORY, or the default) names, opened:
// UsageError when it is off or its URL holds a password, std::runtime_error
// ("history: ...") when it cannot be opened.
std::unique_ptr<hartcomps::History> OpenNamedHistory(const Options& options);

// zorqlt history ...
int HistoryCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace cli
