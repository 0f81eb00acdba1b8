// The host connected to a device: over --link, or to the built-in simulated
// analyser over an in-process HART link (set up from --device and --state);
// the host model, the wire, the user (terminal or answer script) and the
// method runtime.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include <ostream>

#include "analyser/analyser.h"
#include "hartcomps/runtime/cancel_request.h"
#include "analyser/station.h"
#include "hartcomps/access/device_access.h"
#include "hartcomps/access/method_service.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/runtime/method_runtime.h"
#include "options.h"
#include "hartcomps/wire/wire_device.h"

namespace cli {

class Connection {
public:
    // Applies --device (a name or value the analyser does not know is bad
    // usage) and --state; sends nothing yet.
    Connection(const Options& options, std::ostream& out);

    // Opens the link (a HART-IP session starts here), reads the identity and
    // checks it is the described device (unless --any-device), then with
    // --upload every upload variable (what it could not read stays unread);
    // false and the reason on `err` when the device could not be read or is
    // another one.
    bool Connect(std::ostream& err);
    // After a Connect that failed: the link opened, but no device answered
    // the identity (a watch waits for one).
    bool silent_at_start = false;

    // After Connect: reads what the named items (variables, methods, menus:
    // what a menu shows) need that this connection has not read yet, unless
    // --no-upload; what could not be read is said on `err`. False when the
    // link was lost.
    bool ReadFor(const std::vector<std::string>& items, std::ostream& err);

    // A method run reads what it looks at, shows or sends as it goes, unless
    // a reply brought it; a value the device did not give is never used as
    // the device's (reads that fail are said on `err`).
    void ReadAsTheMethodGoes(hartcomps::MethodRunSettings& settings, std::ostream& err);

    // Names on `err` the variables of `variables` that could not be read from
    // the device in this connection; true when there are any (the command
    // then exits 1).
    bool ReportUnread(const std::vector<std::string>& variables, std::ostream& err);

    analyser::Analyser analyser;
    analyser::Station station{analyser};
    hartcomps::HostModel host;
    hartcomps::WireDevice device;
    std::unique_ptr<hartcomps::MethodUser> user;
    hartcomps::MethodRuntime runtime;
    hartcomps::DeviceAccess access;
    // What the services did to the device goes into the history through it
    // (set on `access`); nothing when the command records nothing.
    std::unique_ptr<hartcomps::OperationRecorder> recorder;

    ~Connection();

private:
    // Link work that has taken a second is shown on standard error at a
    // terminal: "reading NAME (n of m)" in place, cleared when it ends.
    void ShowProgress(size_t sent, size_t total, const std::string& variable);
    void EndProgress();

    const Options& options_;
    std::ostream* progress_to_ = nullptr;  // set while link work may show its progress
    std::chrono::steady_clock::time_point work_started_{};
    bool progress_shown_ = false;
};

// The --set values into the host's value store: over what the device or a
// file gave, before anything is shown.
void ApplySetValues(const Options& options, hartcomps::HostModel& host);

// A host without a device: every item declared, the --set values applied.
void SetUpOfflineHost(const Options& options, hartcomps::HostModel& host);

// "diagnostic: ..." for each message the component logged.
void PrintDiagnostics(const std::vector<std::string>& messages, std::ostream& err);
void PrintDiagnostics(const hartcomps::HostModel& host, std::ostream& err);

// The analyser's state from --device (bad usage when it refuses one) and --state
// (std::runtime_error when the file cannot be read or is not an analyser state).
void SetUpAnalyser(const Options& options, analyser::Analyser& analyser, analyser::Station& station);

// The user of --answers, or the one at the terminal (standard input);
// `cancel` cancels the prompt that waits.
std::unique_ptr<hartcomps::MethodUser> MakeMethodUser(const Options& options, std::ostream& out,
                                                      hartcomps::CancelRequest* cancel = nullptr);

}  // namespace cli
