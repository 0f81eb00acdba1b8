// Running a method body in a test: a host with the component, a user who
// answers from a script, and a device without a wire whose replies the test
// queues or computes.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hartcomps/runtime/answer_script.h"
#include "hartcomps/runtime/method_runtime.h"
#include "test_support.h"

namespace testing_support {

class MethodRun {
public:
    explicit MethodRun(const std::string& answers = "")
        : host(NewHost()), user(answers, prompts), device(*host), runtime(*host, user, device) {
        host->DeclareAll();
        host->model->method_contexts = runtime.Contexts();
        runtime.transcript = [this](const std::string& line) { prompts << "[device] " << line << "\n"; };
    }
    ~MethodRun() { host->model->method_contexts = nullptr; }

    void Set(const std::string& variable, host::Variant value) { host->values->Set(variable, std::move(value)); }
    host::Variant Value(const std::string& variable) const { return host->values->Get(variable); }

    // Runs ExecuteMethodBody and returns its trace (entry line not included).
    std::vector<std::string> Run(const std::string& method, bool in_abort = false) {
        host::ObjectPtr obj = host->factory->MakeMethodDef();
        bool abort_flag = in_abort;
        return Traced(*host, [&] { host->component->ExecuteMethodBody(host->kernel, host->model, method, obj, abort_flag); });
    }

    // What the user saw and answered, and each command sent, in order.
    std::vector<std::string> Transcript() const { return SplitLines(prompts.str()); }

    std::unique_ptr<hartcomps::HostModel> host;
    std::ostringstream prompts;
    hartcomps::AnswerScript user;
    hartcomps::ScriptedDevice device;
    hartcomps::MethodRuntime runtime;
};

}  // namespace testing_support
