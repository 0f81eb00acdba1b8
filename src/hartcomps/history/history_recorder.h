// The recorder the services hand their operations to: each becomes a
// history entry with the time, the user and host of this process, and the
// device's identity as the host holds it.
#pragma once

#include <string>

#include "hartcomps/access/operation_record.h"
#include "hartcomps/history/history.h"

namespace hartcomps {

class HostModel;

// The operating system's name of the user running this process, and the host's name.
std::string OsUser();
std::string OsHost();

class HistoryRecorder final : public OperationRecorder {
public:
    // `path`: the link the device is reached through.
    HistoryRecorder(History& history, HostModel& host, std::string path)
        : history_(history), host_(host), path_(std::move(path)), user_(OsUser()), machine_(OsHost()) {}

    void Record(const OperationRecord& record) override;
    void ReachedThrough(std::string path) override { path_ = std::move(path); }

private:
    History& history_;
    HostModel& host_;
    std::string path_;
    std::string user_;
    std::string machine_;
};

}  // namespace hartcomps
