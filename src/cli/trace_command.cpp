#include "trace_command.h"

#include <functional>
#include <optional>
#include <sstream>
#include <string_view>
#include <variant>
#include <vector>

#include "hartcomps/runtime/answer_script.h"
#include "connection.h"
#include "hartcomps/model/display_text.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/model/item_kinds.h"
#include "hartcomps/runtime/method_runtime.h"
#include "reply_script.h"
#include "suggest.h"
#include "hartcomps/model/trace_text.h"
#include "zorqlt.h"

namespace cli {

namespace {

using hartcomps::HostModel;
// Argument texts are joined from a braced list, which is evaluated left to
// right: serials are given in the order the arguments are written.
using hartcomps::JoinedText;

// Made after the host has prepared its model; the arguments are named once
// recording has begun, so the entry's own objects take the first serials.
struct Call {
    std::function<std::string()> arguments;  // the entry line's arguments
    std::function<std::string()> run;  // runs the entry point, returns the result text
};

using Builder = std::function<Call(HostModel&, const std::string& name, const Options&)>;

// The kind of item an entry point computes, when its name must be one the
// description declares; kAnyName where the description declares none of the
// kind (edit displays, write-as-one relations): the answer to any name is
// what is traced.
constexpr int32_t kAnyName = -1;

struct EntryPoint {
    std::string_view name;
    bool needs_name;
    Builder build;
    int32_t kind = kAnyName;
};

std::string Name(HostModel& host, const std::shared_ptr<host::Object>& object) { return host.session->NameOf(object); }

template <class T>
std::string ResultText(HostModel& host, const T& value) {
    return hartcomps::TraceValue(*host.session, value);
}

Builder InitBuilder(hartcomps::InitOperation op) {
    return [op](HostModel& host, const std::string&, const Options&) {
        host.DeclareAll(op);
        auto args = [&host] {
            return JoinedText({Name(host, host.model), Name(host, host.command_list), Name(host, host.relation_list)});
        };
        return Call{args, [&host, op] {
                        host.RunInit(op);
                        return std::string("done");
                    }};
    };
}

// Kernel, ComponentModel, "name", Obj -> the Compute entry line and call,
// with a fresh definition object as the host makes it for one computation.
Builder ComputeBuilder(const hartcomps::ItemKind& kind, const hartcomps::ComputeOperation& operation) {
    return [&kind, &operation](HostModel& host, const std::string& name, const Options&) {
        host.DeclareAll();
        host::ObjectPtr definition = kind.fresh_definition(host, name);
        auto args = [&host, name, definition] {
            return JoinedText({Name(host, host.kernel), Name(host, host.model), hartcomps::JsonString(name),
                         Name(host, definition)});
        };
        return Call{args, [&host, name, definition, &operation]() mutable {
                        return std::visit([&host](const auto& result) { return ResultText(host, result); },
                                          operation.call(host, name, definition));
                    }};
    };
}

Call ExecuteMethodBody(HostModel& host, const std::string& name, const Options& options) {
    host.DeclareAll();
    host::ObjectPtr obj = hartcomps::FindItemKind(host::KIND_METHOD)->fresh_definition(host, name);
    const bool as_abort_method = options.in_abort;
    auto args = [&host, name, obj, as_abort_method] {
        return JoinedText({Name(host, host.kernel), Name(host, host.model), hartcomps::JsonString(name), Name(host, obj),
                     as_abort_method ? "true" : "false"});
    };
    return Call{args, [&host, name, obj, as_abort_method]() mutable {
                    bool in_abort = as_abort_method;
                    host.component->ExecuteMethodBody(host.kernel, host.model, name, obj, in_abort);
                    return std::string("done");
                }};
}

Call GetCompilerAttrs(HostModel& host, const std::string&, const Options&) {
    host.DeclareAll();
    return Call{[] { return std::string(); }, [&host] { return ResultText(host, host.component->GetCompilerAttrs()); }};
}

// The component's entry points: the Init operations, every compute operation
// of every kind of item, the method body and the compiler's attributes.
const std::vector<EntryPoint>& EntryPoints() {
    static const std::vector<EntryPoint> entries = [] {
        std::vector<EntryPoint> list;
        for (auto op : hartcomps::kAllInits) list.push_back({hartcomps::InitName(op), false, InitBuilder(op)});
        for (const auto& kind : hartcomps::ItemKinds()) {
            for (const auto& operation : kind.operations) {
                list.push_back({operation.name, true, ComputeBuilder(kind, operation),
                                kind.declared ? kind.kind : kAnyName});
            }
        }
        list.push_back({"ExecuteMethodBody", true, ExecuteMethodBody, host::KIND_METHOD});
        list.push_back({"GetCompilerAttrs", false, GetCompilerAttrs});
        return list;
    }();
    return entries;
}

std::string ErrorText(const host::Error& e) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(e.Code()));
    return std::string("error ") + code + " " + e.Source() + ": " + e.Description();
}

}  // namespace

int TraceCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.operands.empty()) throw UsageError("trace needs an OPERATION");
    const std::string& operation = options.operands[0];
    const EntryPoint* entry = nullptr;
    for (const auto& e : EntryPoints()) {
        if (e.name == operation) entry = &e;
    }
    if (!entry) {
        std::vector<std::string> names;
        for (const auto& e : EntryPoints()) names.emplace_back(e.name);
        throw UsageError("unknown operation '" + operation + "'" + DidYouMean(operation, names));
    }
    if (entry->needs_name != (options.operands.size() == 2) || options.operands.size() > 2) {
        throw UsageError(entry->needs_name ? operation + " needs exactly one item NAME"
                                           : operation + " takes no item name");
    }
    const std::string name = entry->needs_name ? options.operands[1] : std::string();
    const bool runs_method = entry->name == "ExecuteMethodBody";
    if (!runs_method && (!options.replies.empty() || options.edit_value || options.in_abort)) {
        throw UsageError("--reply, --edit-value and --in-abort apply to ExecuteMethodBody only");
    }

    HostModel host(zorqlt::CreateDDDataModel);
    ApplySetValues(options, host);
    // A method body talks to the user (the answer script; prompts not shown
    // here) and to a device that answers every command with success unless
    // a --reply step says otherwise.
    std::ostringstream prompts;
    hartcomps::AnswerScript user(options.answers.value_or(""), prompts);
    hartcomps::ScriptedDevice device(host);
    hartcomps::MethodRuntime runtime(host, user, device, options.language);
    runtime.edit_value = options.edit_value;
    host.model->method_contexts = runtime.Contexts();
    auto& session = *host.session;
    Call call;
    try {
        call = entry->build(host, name, options);
        if (entry->kind != kAnyName && !options.any_name) RequireItem(host, name, entry->kind);
        for (auto& step : ReplySteps(host, options.replies, options.language)) device.Queue(std::move(step));
    } catch (const host::Error& e) {
        err << "zorqlt: the host could not prepare its model: " << ErrorText(e) << "\n";
        return 1;
    }
    int status = 0;
    session.BeginEntry(true);
    session.AddLine("DDDataModel." + std::string(entry->name) + "(" + call.arguments() + ")");
    session.SetFailAt(options.fail_at);
    try {
        session.AddLine("=> " + call.run());
    } catch (const host::Error& e) {
        session.AddLine("=> " + ErrorText(e));
        status = 1;
    }
    session.EndEntry();
    host.model->method_contexts = nullptr;
    for (const auto& line : session.Lines()) out << line << "\n";
    if (status != 0) err << "zorqlt: " << operation << " failed\n";
    return status;
}

}  // namespace cli
