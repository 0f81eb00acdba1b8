#include "connection.h"

#include <unistd.h>

#include <algorithm>

#include "answer_script.h"
#include "identification.h"
#include "open_link.h"
#include "suggest.h"
#include "terminal_user.h"
#include "zorqlt.h"

namespace cli {

std::unique_ptr<hartcomps::MethodUser> MakeMethodUser(const Options& options, std::ostream& out,
                                                      hartcomps::CancelRequest* cancel) {
    if (options.answers) return std::make_unique<hartcomps::AnswerScript>(*options.answers, out);
    return std::make_unique<TerminalUser>(STDIN_FILENO, out, !options.fast, cancel);
}

void ApplySetValues(const Options& options, hartcomps::HostModel& host) {
    for (const auto& [variable, value] : options.set) host.values->Set(variable, value);
}

void SetUpOfflineHost(const Options& options, hartcomps::HostModel& host) {
    host.DeclareAll();
    ApplySetValues(options, host);
}

void PrintDiagnostics(const std::vector<std::string>& messages, std::ostream& err) {
    for (const auto& message : messages) err << "diagnostic: " << message << "\n";
}

void PrintDiagnostics(const hartcomps::HostModel& host, std::ostream& err) {
    PrintDiagnostics(host.model->log->messages, err);
}

void SetUpAnalyser(const Options& options, analyser::Analyser& analyser, analyser::Station& station) {
    for (const auto& [name, value] : options.device) {
        if (analyser.Set(name, value)) continue;
        const auto names = analyser::Analyser::SettingNames();
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            throw UsageError("--device " + name + ": the analyser has no such setting" + DidYouMean(name, names));
        }
        throw UsageError("--device " + name + "=" + value + ": '" + value + "' is no value of this setting");
    }
    // A state file that cannot be read is an error of its own, not of the command line.
    if (options.state) station.KeepStateIn(*options.state);
}

Connection::Connection(const Options& options, std::ostream& out)
    : host(zorqlt::CreateDDDataModel),
      device(host, hartcomps::InProcessLink::Exchange{}),
      user(MakeMethodUser(options, out)),
      runtime(host, *user, device, options.language),
      access(host, device, &runtime),
      options_(options) {
    if (!std::holds_alternative<std::monostate>(options.link) && (!options.device.empty() || options.state)) {
        throw UsageError("--device and --state set up the analyser in this process; with --link give them to the server");
    }
    SetUpAnalyser(options, analyser, station);
    host.DeclareAll();
    runtime.check_limits = !options.no_limits;
}

bool Connection::Connect(std::ostream& err) {
    station.ReportStateErrorsTo(err);
    try {
        device.SetLink(hartcomps::OpenLink(
            options_.link, [this](const hartcomps::Bytes& request) { return station.Answer(request); },
            options_.capture));
    } catch (const hartcomps::LinkError& e) {
        err << "zorqlt: " << e.what() << "\n";
        return false;
    }
    hartcomps::AccessResult result = access.Identify(options_.poll);
    if (device.Connected() && !options_.any_device) {
        const hartcomps::Identification found = hartcomps::CheckIdentification(host);
        if (!found.refusal.empty()) {
            err << "zorqlt: " << found.refusal << "\n";
            return false;
        }
        if (!found.warning.empty()) err << "zorqlt: warning: " << found.warning << "\n";
    }
    if (result.Ok() && !options_.no_upload) result = access.UploadVariables();
    ApplySetValues(options_, host);
    if (!device.Connected()) {
        err << "zorqlt: " << result.error << "\n";
        return false;
    }
    if (!result.Ok()) err << "zorqlt: upload: " << result.error << "\n";
    return !result.DeviceSilent();
}

bool Connection::ReportUnread(const std::vector<std::string>& variables, std::ostream& err) {
    const auto unread = access.Unread(variables);
    if (unread.empty()) return false;
    err << "zorqlt: could not be read from the device (" << unread.size() << "):";
    for (const auto& name : unread) err << " " << name;
    err << "\n";
    return true;
}

}  // namespace cli
