#include "run_command.h"

#include "connection.h"
#include "host_model.h"
#include "method_runtime.h"
#include "zorqlt.h"

namespace cli {

namespace {

// Runs the method; a host error from the component ends it with status 1.
int RunMethod(hartcomps::MethodRuntime& runtime, const std::string& method, std::ostream& out, std::ostream& err) {
    try {
        runtime.Run(method);
    } catch (const host::Error& e) {
        err << "zorqlt: " << method << " failed: " << e.Source() << ": " << e.Description() << "\n";
        return 1;
    }
    for (const auto& message : runtime.host.model->log->messages) err << "diagnostic: " << message << "\n";
    out << "[end] " << method << "\n";
    return 0;
}

// Without a device every command is answered with success and changes nothing.
int RunOffline(const Options& options, const std::string& method, std::istream& in, std::ostream& out,
               std::ostream& err) {
    hartcomps::HostModel host(zorqlt::CreateDDDataModel);
    host.DeclareAll();
    if (!host.Find(method, host::KIND_METHOD)) throw UsageError("unknown method '" + method + "'");
    for (const auto& [variable, value] : options.set) host.values->Set(variable, value);
    const auto user = MakeMethodUser(options, in, out);
    hartcomps::ScriptedDevice device(host);
    hartcomps::MethodRuntime runtime(host, *user, device, options.language);
    runtime.check_limits = !options.no_limits;
    runtime.transcript = [&out](const std::string& line) { out << "[device] " << line << "\n"; };
    return RunMethod(runtime, method, out, err);
}

}  // namespace

int RunCommand(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
    if (options.operands.size() != 1) throw UsageError("run needs exactly one METHOD");
    const std::string& method = options.operands[0];
    if (options.offline) return RunOffline(options, method, in, out, err);

    Connection connection(options, in, out);
    if (!connection.host.Find(method, host::KIND_METHOD)) throw UsageError("unknown method '" + method + "'");
    if (!connection.Connect(err)) return 1;
    connection.runtime.transcript = [&out](const std::string& line) { out << "[device] " << line << "\n"; };
    return RunMethod(connection.runtime, method, out, err);
}

}  // namespace cli
