/*
 * Joins the host model, the wire device, the method user and the runtime into one connection, and
 * does the reading the commands ask for. The constructor only sets things up; Connect opens the
 * link, identifies the device and may upload its variables, and has to succeed before ReadFor is
 * of use. The --set values are put back after each batch of reads, so that they stay on top of
 * what the device sent. A progress line may be shown while a batch runs, and is cleared before
 * messages about that batch are printed.
 */
#include "connection.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "hartcomps/runtime/answer_script.h"
#include "device_history.h"
#include "hartcomps/access/identification.h"
#include "hartcomps/link/open_link.h"
#include "hartcomps/link/sub_device_link.h"
#include "hartcomps/model/menus.h"
#include "suggest.h"
#include "terminal_user.h"
#include "zorqlt.h"

namespace cli {

std::unique_ptr<hartcomps::MethodUser> MakeMethodUser(const Options& options, std::ostream& out,
                                                      hartcomps::CancelRequest* cancel) {
    // Only the terminal user is given the cancel request; an answer script is made without it.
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
    // Set returns false for an unknown name and for a bad value alike, so the list of names is
    // searched to tell which it was. Only an unknown name gets a suggestion. The state file is
    // attached after all settings were accepted.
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

// Members are built in the order the class declares them, so the host, device and user exist
// before the runtime that uses them, and the runtime before access. The device starts with an
// empty exchange and gets its real link in Connect. The options are held by reference and must
// outlive this object.
Connection::Connection(const Options& options, std::ostream& out)
    : host(zorqlt::CreateDDDataModel),
      device(host, hartcomps::InProcessLink::Exchange{}),
      user(MakeMethodUser(options, out)),
      runtime(host, *user, device, options.language),
      access(host, device, &runtime),
      options_(options) {
    // An empty link option means the analyser in this process. Its settings would have no effect
    // on a device behind --link, so they are refused and not ignored.
    const bool in_process = std::holds_alternative<std::monostate>(options.link);
    if (!in_process && (!options.device.empty() || options.state)) {
        throw UsageError("--device and --state set up the analyser in this process; with --link give them to the server");
    }
    if (!in_process && options.line_timing) {
        throw UsageError("--line-timing times the analyser in this process; with --link give it to the server");
    }
    SetUpAnalyser(options, analyser, station);
    recorder = OpenRecorder(options, host);
    // A plain pointer: this object keeps ownership, and the pointer is null when nothing is
    // recorded.
    access.recorder = recorder.get();
    host.DeclareAll();
    runtime.check_limits = !options.no_limits;
    access.policy = options.policy;
    // Captures this, so the connection must stay at the address where it was built.
    access.progress = [this](size_t sent, size_t total, const std::string& variable) {
        ShowProgress(sent, total, variable);
    };
}

// Clears a progress line left on the terminal when an exception ended the link work early.
Connection::~Connection() { EndProgress(); }

void Connection::ShowProgress(size_t sent, size_t total, const std::string& variable) {
    constexpr auto kQuietFor = std::chrono::seconds(1);
    // The stream is set only during link work, so reads made at other times show nothing.
    if (!progress_to_ || options_.quiet || !isatty(STDERR_FILENO)) return;
    if (std::chrono::steady_clock::now() - work_started_ < kQuietFor) return;
    *progress_to_ << "\r\033[Kzorqlt: reading " << variable << " (" << sent + 1 << " of " << total << ")"
                  << std::flush;
    progress_shown_ = true;
}

// Can be called twice without harm, since the first call resets both members.
void Connection::EndProgress() {
    if (progress_shown_ && progress_to_) *progress_to_ << "\r\033[K" << std::flush;
    progress_shown_ = false;
    progress_to_ = nullptr;
}

bool Connection::Connect(std::ostream& err) {
    station.ReportStateErrorsTo(err);
    try {
        // A link factory in the options takes precedence over the --link setting. The lambda
        // answers requests from the station in this process and, with line timing, waits as long
        // as the exchange would take on the line.
        auto link = options_.device_link ? options_.device_link() : hartcomps::OpenLink(
            options_.link,
            [this](const hartcomps::Bytes& request) {
                hartcomps::Bytes reply = station.Answer(request);
                if (options_.line_timing) std::this_thread::sleep_for(analyser::LineTime(request, reply));
                return reply;
            },
            options_.capture, options_.policy);
        if (options_.sub_device) {
            auto sub_device = std::make_unique<hartcomps::SubDeviceLink>(std::move(link), *options_.sub_device);
            // Reads the target's name through sub_device, so it has to come before the pointer is
            // moved into link.
            if (recorder) recorder->ReachedThrough(options_.link_text + " " + hartcomps::SubDeviceName(sub_device->Target()));
            link = std::move(sub_device);
        }
        device.SetLink(std::move(link));
    } catch (const hartcomps::LinkError& e) {
        err << "zorqlt: " << e.what() << "\n";
        return false;
    }
    hartcomps::AccessResult result = access.Identify(options_.poll);
    // Checked before the upload, so a device that is refused is not asked for its variables.
    // Without a connection there is no identity to check, and the failure is reported further
    // down.
    if (device.Connected() && !options_.any_device) {
        const hartcomps::Identification found = hartcomps::CheckIdentification(host);
        if (!found.refusal.empty()) {
            err << "zorqlt: " << found.refusal << "\n";
            return false;
        }
        if (!found.warning.empty()) err << "zorqlt: warning: " << found.warning << "\n";
    }
    work_started_ = std::chrono::steady_clock::now();
    progress_to_ = &err;
    if (result.Ok() && options_.read_ahead == ReadAhead::kUpload) result = access.UploadVariables();
    EndProgress();
    ApplySetValues(options_, host);
    if (!device.Connected()) {
        // True only when there was neither an answer nor a refusal to send. A link that failed to
        // open has returned earlier and leaves this false.
        silent_at_start = !result.reply.answered && result.reply.refused.empty();
        err << "zorqlt: " << result.error << "\n";
        return false;
    }
    // A link lost during the upload leaves what it missed unread: each
    // command names what it needed of that.
    if (!result.Ok()) err << "zorqlt: upload: " << result.error << "\n";
    // The history names the device by its tag too.
    if (recorder && !access.LinkLost() && !device.HoldsFromDevice("tag")) access.Read("tag");
    return true;
}

bool Connection::ReadFor(const std::vector<std::string>& items, std::ostream& err) {
    // Counts as success: nothing was asked, so no link was lost.
    if (options_.read_ahead == ReadAhead::kNothing) return true;
    std::vector<std::shared_ptr<hartcomps::ItemImpl>> found;
    for (const auto& name : items) {
        // One name can stand for a variable, a method and a menu, so each kind is looked up and
        // what is found is added. A name that matches none is passed over.
        for (const int32_t kind : {host::KIND_VARIABLE, host::KIND_METHOD}) {
            if (auto item = host.Find(name, kind)) found.push_back(std::move(item));
        }
        if (host.Find(name, host::KIND_MENU)) {
            for (const auto& shown : hartcomps::ItemsInMenu(host, name)) found.push_back(shown);
        }
    }
    work_started_ = std::chrono::steady_clock::now();
    progress_to_ = &err;
    const hartcomps::AccessResult result = access.ReadNeeded(found);
    EndProgress();
    ApplySetValues(options_, host);
    if (!result.Ok()) err << "zorqlt: " << result.error << "\n";
    // Only a lost link gives false; any other read error is printed and the caller goes on.
    return !result.link_lost;
}

void Connection::ReadAsTheMethodGoes(hartcomps::MethodRunSettings& settings, std::ostream& err) {
    // Asks the device only for a value it has not given yet, then reports whether the value is
    // there, which is false after a failed read. Both this connection and err are captured by
    // reference and must outlive the settings.
    settings.before_value = [this, &err](const std::string& variable) {
        if (!device.HoldsFromDevice(variable)) ReadFor({variable}, err);
        return access.Unread({variable}).empty();
    };
    settings.request_variables = [this](int32_t command) { return access.RequestVariables(command); };
}

bool Connection::ReportUnread(const std::vector<std::string>& variables, std::ostream& err) {
    const auto unread = access.Unread(variables);
    // Prints nothing when all were read. For two missing variables a and b the line ends in "(2):
    // a b".
    if (unread.empty()) return false;
    err << "zorqlt: could not be read from the device (" << unread.size() << "):";
    for (const auto& name : unread) err << " " << name;
    err << "\n";
    return true;
}

}  // namespace cli
