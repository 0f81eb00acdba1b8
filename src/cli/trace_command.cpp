#include "trace_command.h"

#include <functional>
#include <optional>
#include <sstream>
#include <string_view>

#include "hartcomps/runtime/answer_script.h"
#include "hartcomps/model/commands.h"
#include "connection.h"
#include "hartcomps/model/groups.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/model/menus.h"
#include "hartcomps/runtime/method_runtime.h"
#include "hartcomps/model/methods.h"
#include "hartcomps/model/relations.h"
#include "reply_script.h"
#include "suggest.h"
#include "hartcomps/model/trace_text.h"
#include "hartcomps/model/variables.h"
#include "zorqlt.h"

namespace cli {

namespace {

using hartcomps::HostModel;

// A definition object as the host makes it for one computation: fresh,
// bound to the item's id (the host's own work, not traced).
template <class Impl>
std::shared_ptr<Impl> HostMade(std::shared_ptr<Impl> definition, HostModel& host, const std::string& name,
                               int32_t kind) {
    auto id = std::make_shared<hartcomps::ItemIdImpl>(host.session);
    id->name = id->Keep(name);
    id->kind = kind;
    definition->item_id = id;
    return definition;
}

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

// Joins argument texts; a braced list is evaluated left to right, so serials
// are given in the order the arguments are written.
std::string Join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

// Kernel, ComponentModel, "name", Obj -> the Compute entry line and call.
template <class DefPtr, class Run>
Call ComputeCall(HostModel& host, const std::string& name, DefPtr obj, Run run) {
    auto args = [&host, name, obj] {
        return Join({Name(host, host.kernel), Name(host, host.model), hartcomps::JsonString(name), Name(host, obj)});
    };
    return Call{args, [&host, name, obj, run]() mutable { return run(host, name, obj); }};
}

template <class T>
std::string ResultText(HostModel& host, const T& value) {
    return hartcomps::TraceValue(*host.session, value);
}

Builder InitBuilder(hartcomps::InitOperation op) {
    return [op](HostModel& host, const std::string&, const Options&) {
        host.DeclareAll(op);
        auto args = [&host] {
            return Join({Name(host, host.model), Name(host, host.command_list), Name(host, host.relation_list)});
        };
        return Call{args, [&host, op] {
                        host.RunInit(op);
                        return std::string("done");
                    }};
    };
}

std::shared_ptr<host::VariableDef> FreshVariable(HostModel& host, const std::string& name) {
    auto v = std::static_pointer_cast<hartcomps::VariableDefImpl>(host.factory->MakeVariableDef());
    return HostMade(v, host, name, host::KIND_VARIABLE);
}

std::shared_ptr<host::MethodDef> FreshMethod(HostModel& host, const std::string& name) {
    auto m = std::static_pointer_cast<hartcomps::MethodDefImpl>(host.factory->MakeMethodDef());
    return HostMade(m, host, name, host::KIND_METHOD);
}

template <class Impl>
std::shared_ptr<Impl> Fresh(HostModel& host, const std::string& name, int32_t kind) {
    return HostMade(std::make_shared<Impl>(host.session), host, name, kind);
}

#define COMPUTE(Operation, MakeObj)                                                                      \
    [](HostModel& host, const std::string& name, const Options&) {                                       \
        host.DeclareAll();                                                                               \
        return ComputeCall(host, name, MakeObj, [](HostModel& h, const std::string& n, auto obj) {       \
            return ResultText(h, h.component->Operation(h.kernel, h.model, n, obj));                     \
        });                                                                                              \
    }

const EntryPoint kEntryPoints[] = {
    {"InitVariables", false, InitBuilder(hartcomps::InitOperation::Variables)},
    {"InitCommands", false, InitBuilder(hartcomps::InitOperation::Commands)},
    {"InitMenus", false, InitBuilder(hartcomps::InitOperation::Menus)},
    {"InitEditDisplays", false, InitBuilder(hartcomps::InitOperation::EditDisplays)},
    {"InitMethods", false, InitBuilder(hartcomps::InitOperation::Methods)},
    {"InitRelations", false, InitBuilder(hartcomps::InitOperation::Relations)},
    {"InitArrays", false, InitBuilder(hartcomps::InitOperation::Arrays)},
    {"InitCollections", false, InitBuilder(hartcomps::InitOperation::Collections)},
    {"ComputeVarAttrs", true, COMPUTE(ComputeVarAttrs, FreshVariable(host, name)), host::KIND_VARIABLE},
    {"ComputeVarType", true, COMPUTE(ComputeVarType, FreshVariable(host, name)), host::KIND_VARIABLE},
    {"ComputeVarValidity", true, COMPUTE(ComputeVarValidity, FreshVariable(host, name)), host::KIND_VARIABLE},
    {"ComputeCmdAttrs", true,
     COMPUTE(ComputeCmdAttrs, host::CommandDefPtr(HostMade(std::static_pointer_cast<hartcomps::CommandDefImpl>(
                                                             host.factory->MakeCommandDef()),
                                                         host, name, host::KIND_COMMAND))), host::KIND_COMMAND},
    {"ComputeMenuAttrs", true,
     COMPUTE(ComputeMenuAttrs, host::MenuDefPtr(Fresh<hartcomps::MenuDefImpl>(host, name, host::KIND_MENU))), host::KIND_MENU},
    {"ComputeEditDisplayAttrs", true, COMPUTE(ComputeEditDisplayAttrs, host::ObjectPtr())},
    {"ComputeMethodAttrs", true, COMPUTE(ComputeMethodAttrs, FreshMethod(host, name)), host::KIND_METHOD},
    {"ComputeMethodValidity", true, COMPUTE(ComputeMethodValidity, FreshMethod(host, name)), host::KIND_METHOD},
    {"ComputeRefreshSpecifier", true,
     COMPUTE(ComputeRefreshSpecifier,
             host::RelationDefPtr(Fresh<hartcomps::RelationDefImpl>(host, name, host::KIND_REFRESH_RELATION))), host::KIND_REFRESH_RELATION},
    {"ComputeUnitSpecifier", true,
     COMPUTE(ComputeUnitSpecifier,
             host::UnitRelationDefPtr(Fresh<hartcomps::UnitRelationDefImpl>(host, name, host::KIND_UNIT_RELATION))), host::KIND_UNIT_RELATION},
    {"ComputeWriteAsOneSpecifier", true, COMPUTE(ComputeWriteAsOneSpecifier, host::ObjectPtr())},
    {"ComputeArrayAttrs", true,
     COMPUTE(ComputeArrayAttrs, host::ArrayDefPtr(Fresh<hartcomps::ArrayDefImpl>(host, name, host::KIND_ARRAY))), host::KIND_ARRAY},
    {"ComputeCollectionAttrs", true,
     COMPUTE(ComputeCollectionAttrs,
             host::CollectionDefPtr(Fresh<hartcomps::CollectionDefImpl>(host, name, host::KIND_COLLECTION))), host::KIND_COLLECTION},
    {"ExecuteMethodBody", true,
     [](HostModel& host, const std::string& name, const Options& options) {
         host.DeclareAll();
         host::ObjectPtr obj = FreshMethod(host, name);
         const bool as_abort_method = options.in_abort;
         auto args = [&host, name, obj, as_abort_method] {
             return Join({Name(host, host.kernel), Name(host, host.model), hartcomps::JsonString(name),
                          Name(host, obj), as_abort_method ? "true" : "false"});
         };
         return Call{args, [&host, name, obj, as_abort_method]() mutable {
                         bool in_abort = as_abort_method;
                         host.component->ExecuteMethodBody(host.kernel, host.model, name, obj, in_abort);
                         return std::string("done");
                     }};
     }, host::KIND_METHOD},
    {"GetCompilerAttrs", false,
     [](HostModel& host, const std::string&, const Options&) {
         host.DeclareAll();
         return Call{[] { return std::string(); }, [&host] { return ResultText(host, host.component->GetCompilerAttrs()); }};
     }},
};
#undef COMPUTE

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
    for (const auto& e : kEntryPoints) {
        if (e.name == operation) entry = &e;
    }
    if (!entry) {
        std::vector<std::string> names;
        for (const auto& e : kEntryPoints) names.emplace_back(e.name);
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
