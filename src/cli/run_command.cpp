#include "run_command.h"

#include <cstdio>
#include <stdexcept>

#include "hartcomps/runtime/answer_script.h"
#include "connection.h"
#include "suggest.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/runtime/method_runtime.h"
#include "hartcomps/access/method_service.h"
#include "reply_script.h"
#include "hartcomps/model/trace_text.h"
#include "signal_cancel.h"
#include "zorqlt.h"

namespace cli {

// What the built-in analyser is left doing: a cancelled calibration must
// have it measuring again, with its current following the measurement.
std::string AnalyserState(const analyser::Analyser& analyser) {
    char current[32];
    std::snprintf(current, sizeof current, "%.3f", analyser.LoopCurrent());
    return "operating state " + analyser.Get("v_state_operation_mode").value_or("?") + ", loop current " + current +
           " mA, " + (analyser.OutputFixed() ? "held fixed" : "following the measurement");
}

namespace {

int ExitStatus(hartcomps::MethodEnd end) {
    switch (end) {
        case hartcomps::MethodEnd::kCompleted: return 0;
        case hartcomps::MethodEnd::kCancelled: return kMethodCancelled;
        case hartcomps::MethodEnd::kAborted:
        case hartcomps::MethodEnd::kCommunicationFailed: return kMethodFailed;
    }
    return kMethodFailed;
}

// One method run: the user (with Ctrl-C, SIGTERM and SIGHUP cancelling its
// prompts; the host answering the abort path when nobody can), the runtime
// on `device`, and the last line that says how the method ended.
class MethodRun {
public:
    MethodRun(const Options& options, std::ostream& out) : options_(options), out_(out) {
        try {
            user_ = MakeMethodUser(options, out, &cancel_);
        } catch (const std::invalid_argument& e) {
            throw UsageError(std::string("--answers: ") + e.what());
        }
    }

    // `steps` (--reply) answer the sends they are for in place of `device`;
    // on a `connection` the method reads what it needs as it goes.
    int Run(hartcomps::HostModel& host, hartcomps::CommandChannel& device,
            std::vector<hartcomps::ScriptedDevice::Step> steps, const std::string& method, std::ostream& err,
            const analyser::Analyser* analyser, Connection* connection = nullptr) {
        hartcomps::MethodRunSettings settings;
        settings.language = options_.language;
        settings.check_limits = !options_.no_limits;
        settings.edit_value = options_.edit_value;
        settings.in_abort = options_.in_abort;
        settings.cancel = &cancel_;
        if (connection) {
            connection->ReadAsTheMethodGoes(settings, err);
            settings.access = &connection->access;
        }
        settings.transcript = [this](const std::string& line) { out_ << "[device] " << line << "\n"; };
        hartcomps::MethodRunResult result;
        {
            const SignalCancel signals(cancel_);
            result = hartcomps::RunMethod(host, *user_, device, std::move(steps), method, settings);
        }
        if (!result.record_error.empty()) err << "zorqlt: " << method << ": " << result.record_error << "\n";
        if (result.Failed()) {
            err << "zorqlt: " << method << " failed: " << result.failure << "\n";
            return kMethodFailed;
        }
        PrintDiagnostics(result.diagnostics, err);
        if (options_.edit_value) out_ << "[edit value] " << hartcomps::VariantText(*result.edit_value) << "\n";
        if (analyser) out_ << "[analyser] " << AnalyserState(*analyser) << "\n";
        const hartcomps::MethodOutcome& outcome = result.outcome;
        out_ << "[end] " << method << ": " << hartcomps::MethodEndText(outcome.end)
             << (outcome.reason.empty() ? "" : ": " + outcome.reason) << "\n";
        const auto* script = dynamic_cast<const hartcomps::AnswerScript*>(user_.get());
        if (script && script->Misfit()) {
            err << "zorqlt: --answers: " << *script->Misfit() << "\n";
            return 2;
        }
        const int status = ExitStatus(outcome.end);
        return status == 0 && !result.record_error.empty() ? kMethodFailed : status;
    }

private:
    const Options& options_;
    std::ostream& out_;
    hartcomps::CancelRequest cancel_;
    std::unique_ptr<hartcomps::MethodUser> user_;
};

}  // namespace

int RunCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.operands.size() != 1) throw UsageError("run needs exactly one METHOD");
    const std::string& method = options.operands[0];
    MethodRun run(options, out);
    if (options.offline) {
        // Without a device every command is answered with success and changes nothing.
        hartcomps::HostModel host(zorqlt::CreateDDDataModel);
        SetUpOfflineHost(options, host);
        RequireItem(host, method, host::KIND_METHOD);
        auto steps = ReplySteps(host, options.replies, options.language);
        hartcomps::ScriptedDevice device(host);
        return run.Run(host, device, std::move(steps), method, err, nullptr);
    }
    Connection connection(options, out);
    RequireItem(connection.host, method, host::KIND_METHOD);
    auto steps = ReplySteps(connection.host, options.replies, options.language);
    if (!connection.Connect(err) || !connection.ReadFor({method}, err)) return kMethodFailed;
    // The analyser's state is known only when it runs in this process.
    const bool in_process = std::holds_alternative<std::monostate>(options.link);
    return run.Run(connection.host, connection.device, std::move(steps), method, err,
                   in_process ? &connection.analyser : nullptr, &connection);
}

}  // namespace cli
