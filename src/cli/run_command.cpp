#include "run_command.h"

#include <memory>

#include "answer_script.h"
#include "host_model.h"
#include "method_runtime.h"
#include "terminal_user.h"
#include "zorqlt.h"

namespace cli {

int RunCommand(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
    if (options.operands.size() != 1) throw UsageError("run needs exactly one METHOD");
    const std::string& method = options.operands[0];

    hartcomps::HostModel host(zorqlt::CreateDDDataModel);
    host.DeclareAll();
    if (!host.Find(method, host::KIND_METHOD)) throw UsageError("unknown method '" + method + "'");
    for (const auto& [variable, value] : options.set) host.values->Set(variable, value);

    std::unique_ptr<hartcomps::MethodUser> user;
    if (options.answers) {
        user = std::make_unique<hartcomps::AnswerScript>(*options.answers, out);
    } else {
        user = std::make_unique<hartcomps::TerminalUser>(in, out, !options.fast);
    }
    // No wire yet: the device answers every command with success.
    hartcomps::ScriptedDevice device(host);
    hartcomps::MethodRuntime runtime(host, *user, device, options.language);
    runtime.transcript = [&out](const std::string& line) { out << "[device] " << line << "\n"; };
    host.model->runtime = &runtime;

    host::ObjectPtr obj = host.factory->MakeMethodDef();
    bool in_abort = false;
    try {
        host.component->ExecuteMethodBody(host.kernel, host.model, method, obj, in_abort);
    } catch (const host::Error& e) {
        host.model->runtime = nullptr;
        err << "zorqlt: " << method << " failed: " << e.Source() << ": " << e.Description() << "\n";
        return 1;
    }
    host.model->runtime = nullptr;
    for (const auto& message : host.model->log->messages) err << "diagnostic: " << message << "\n";
    out << "[end] " << method << "\n";
    return 0;
}

}  // namespace cli
