#include "connection.h"

#include <unistd.h>

#include <algorithm>

#include "answer_script.h"
#include "suggest.h"
#include "terminal_user.h"
#include "zorqlt.h"

namespace cli {

std::unique_ptr<hartcomps::MethodUser> MakeMethodUser(const Options& options, std::ostream& out,
                                                      hartcomps::CancelRequest* cancel) {
    if (options.answers) return std::make_unique<hartcomps::AnswerScript>(*options.answers, out);
    return std::make_unique<hartcomps::TerminalUser>(STDIN_FILENO, out, !options.fast, cancel);
}

Connection::Connection(const Options& options, std::ostream& out)
    : host(zorqlt::CreateDDDataModel),
      device(host,
             [this](const hartcomps::Bytes& request) {
                 analyser.Tick(kSecondsPerTransaction);
                 return analyser.Transact(request);
             }),
      user(MakeMethodUser(options, out)),
      runtime(host, *user, device, options.language),
      access(host, device, &runtime),
      options_(options) {
    for (const auto& [name, value] : options.device) {
        if (analyser.Set(name, value)) continue;
        const auto names = analyser::Analyser::SettingNames();
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            throw UsageError("--device " + name + ": the analyser has no such setting" + DidYouMean(name, names));
        }
        throw UsageError("--device " + name + "=" + value + ": '" + value + "' is no value of this setting");
    }
    host.DeclareAll();
    runtime.check_limits = !options.no_limits;
}

bool Connection::Connect(std::ostream& err) {
    const hartcomps::AccessResult result = options_.no_upload ? access.Identify() : access.Upload();
    for (const auto& [variable, value] : options_.set) host.values->Set(variable, value);
    if (!device.Connected()) {
        err << "zorqlt: " << result.error << "\n";
        return false;
    }
    if (!result.Ok()) err << "zorqlt: upload: " << result.error << "\n";
    return true;
}

}  // namespace cli
