/*
 * Works out which command reads or writes each variable, sends those commands and settles the
 * host's values by what came back. The routes are found on the first lookup and kept. Send carries
 * out one route and sorts the reply into error or note; Read, Write and ReadEach build on it,
 * mostly through ReadOnce. The host's value store is shared by all steps: commands are computed
 * from it and replies are read from it, so values and indexes must be set before a send. Sets
 * named `fresh` keep one command from being sent twice within an operation.
 */
#include "device_access.h"

#include <algorithm>

#include "commands.h"
#include "menus.h"
#include "relations.h"
#include "trace_text.h"
#include "value_limits.h"
#include "value_text.h"
#include "variables.h"
#include "wire_layout.h"

namespace hartcomps {

namespace {

constexpr int32_t kReadOperation = 0;
constexpr int32_t kWriteOperation = 1;
constexpr const char* kUploadMenu = "upload_variables";

// Command 48 with index 2 gives "48/2", without an index "48", so each index value keeps its own
// list of carried variables.
std::string RouteKey(const CommandRoute& route) {
    return std::to_string(route.command) + (route.index ? "/" + VariantText(route.index->second) : "");
}

// The variables a message carries that are not INFO fields or constants.
std::vector<std::string> CarriedVariables(const WireMessageLayout& message, bool skip_index) {
    std::vector<std::string> out;
    for (const auto& field : message.fields) {
        // With `skip_index` the index field is left out: it selects what the command writes and is
        // not itself the value written.
        if (field.variable && !field.info && !(skip_index && field.index)) out.push_back(*field.variable);
    }
    return out;
}

// A null list, or one of another type, gives no names.
std::vector<std::string> Names(const host::ItemIdListPtr& list) {
    std::vector<std::string> names;
    if (const auto* own = dynamic_cast<const ItemIdListImpl*>(list.get())) {
        for (const auto& entry : own->entries) names.push_back(KeyOf(entry.id).first);
    }
    return names;
}

std::vector<std::string> Names(const host::RelationItemListPtr& list) {
    std::vector<std::string> names;
    if (const auto* own = dynamic_cast<const RelationItemListImpl*>(list.get())) {
        for (const auto& id : own->entries) names.push_back(KeyOf(id).first);
    }
    return names;
}

// Equal values by the description's comparison; values that cannot be
// compared are not the same.
bool Same(const host::Variant& a, const host::Variant& b) {
    try {
        return host::VariantEquals(a, b);
    } catch (const host::Error&) {
        return false;
    }
}

}  // namespace

// Every command in declaration order; a command with an INDEX field is laid
// out once for each index value the index variable's type lists.
void DeviceAccess::FindRoutes() {
    if (routes_found_) return;
    routes_found_ = true;
    const VariableTypes types = HostVariableTypes(host_);
    for (const auto& item : host_.model->items->InOrder()) {
        const auto* declared = dynamic_cast<const CommandDefImpl*>(item->DefinitionObject().get());
        if (!declared) continue;
        // The number and operation are read only after this, as they may depend on computed
        // attributes.
        host_.EnsureComputed(item);
        if (!declared->number || !declared->operation) continue;
        const int32_t number = *declared->number;
        const int32_t operation = *declared->operation;
        if (operation != kReadOperation && operation != kWriteOperation) continue;

        // The variables of the command as just computed for `route`.
        const auto add = [&](const CommandRoute& route, const CommandDefImpl& command) {
            const auto layouts = ComputeWireLayout(command, types);
            // Only the first layout decides the routes; a command without any gives none.
            if (layouts.empty()) return;
            std::set<std::string>& carried = carried_[RouteKey(route)];
            for (const auto& name : CarriedVariables(layouts.front().reply, false)) {
                carried.insert(name);
                // emplace keeps the first entry, so when two commands carry a variable, the one
                // declared first becomes its route. The reply of a write command counts as carried
                // but gives no read route.
                if (operation == kReadOperation) read_routes_.emplace(name, route);
            }
            if (operation == kWriteOperation) {
                for (const auto& name : CarriedVariables(layouts.front().request, true)) write_routes_.emplace(name, route);
            }
        };

        const CommandDefImpl* computed = device_.Command(number);
        if (!computed) continue;
        std::optional<std::string> index_variable;
        // Looks through every layout of the command for an index field in the request.
        for (const auto& layout : ComputeWireLayout(*computed, types)) {
            for (const auto& field : layout.request.fields) {
                if (field.index && field.variable) index_variable = field.variable;
            }
        }
        if (!index_variable) {
            add({number, std::nullopt}, *computed);
            continue;
        }
        const VariableDefImpl* index_def = ComputedVariable(host_, *index_variable);
        const auto* type = index_def ? dynamic_cast<const TypeDefImpl*>(index_def->type_def.get()) : nullptr;
        const auto* values = type ? dynamic_cast<const IndexValueListImpl*>(type->index_values.get()) : nullptr;
        // Without listed index values there is nothing to lay out, so the command gets no routes.
        if (!values) continue;
        const host::Variant before = host_.values->Get(*index_variable);
        for (const auto& value : values->values) {
            // The command is computed from the host's values, so the index must be set before each
            // element is computed.
            host_.values->Set(*index_variable, value);
            if (const CommandDefImpl* element = device_.Command(number)) {
                add({number, std::make_pair(*index_variable, value)}, *element);
            }
        }
        // The search leaves the index variable as it found it.
        host_.values->Set(*index_variable, before);
    }
}

std::optional<CommandRoute> DeviceAccess::ReadRoute(const std::string& variable) {
    FindRoutes();
    auto found = read_routes_.find(variable);
    return found == read_routes_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<CommandRoute> DeviceAccess::WriteRoute(const std::string& variable) {
    FindRoutes();
    auto found = write_routes_.find(variable);
    return found == write_routes_.end() ? std::nullopt : std::optional(found->second);
}

Language DeviceAccess::Language() const { return runtime_ ? runtime_->language : hartcomps::Language::English; }

// An error means the write or read failed; a note goes with a reply whose values were taken. The
// cases are tested in the order a send can fail: refused before sending, no answer, communication
// error, response code.
AccessResult DeviceAccess::Send(const CommandRoute& route) {
    // Selects the element the command is about; the index stays set after the send.
    if (route.index) host_.values->Set(route.index->first, route.index->second);
    const auto note = [this](int32_t command, const DeviceReply& reply, bool again) {
        if (runtime_) runtime_->NoteSend(command, reply, again);
    };
    AccessResult result{SendWithRetries(device_, route.command, SendHandling{}, SendHandling::kDefaultRetryCount,
                                        note),
                        ""};
    const DeviceReply& reply = result.reply;
    const std::string command = "command " + std::to_string(route.command);
    if (!reply.refused.empty()) {
        result.error = command + " not sent: " + reply.refused;
    } else if (!reply.answered) {
        result.error = "no device answered " + command;
        // What the link saw, when it says more (a time-out, a closed session).
        if (!reply.problem.empty() && reply.problem != "no device answered") result.error += ": " + reply.problem;
    } else if (reply.comm_status != 0) {
        result.error = command + ": communication error " + std::to_string(reply.comm_status) +
                       (reply.problem.empty() ? "" : " (" + reply.problem + ")");
    } else if (reply.response_code != 0) {
        // The definition as computed for this send.
        const auto item = host_.FindCommand(route.command);
        const auto* definition = item ? dynamic_cast<const CommandDefImpl*>(item->DefinitionObject().get()) : nullptr;
        const ResponseCodeImpl* rc = definition ? FindResponseCode(*definition, reply.response_code) : nullptr;
        // A code other than 0 is not always a failure: when the reply's values were taken, the
        // text becomes a note and the result has no error.
        const std::string text = command + ": response code " + std::to_string(reply.response_code) +
                                 (rc ? " " + InLanguage(rc->description, Language()) : std::string());
        (reply.values_taken ? result.note : result.error) = text;
    }
    return result;
}

// Sends nothing when an earlier reply in the same operation brought the variable. If one command
// carries A and B, reading A marks both and the call for B returns at once.
AccessResult DeviceAccess::ReadOnce(const std::string& variable, std::set<std::string>& fresh) {
    if (fresh.count(variable)) return {};
    const auto route = ReadRoute(variable);
    if (!route) return {{}, "no command reads " + variable};
    AccessResult result = Send(*route);
    // A failed command marks nothing, so the next variable it carries sends it again.
    if (result.Ok()) {
        const auto& carried = carried_[RouteKey(*route)];
        fresh.insert(carried.begin(), carried.end());
    }
    return result;
}

// Gives no actions without a runtime, so loops over the result may use `runtime_` untested.
std::vector<std::string> DeviceAccess::Actions(const std::string& variable, bool pre_edit) {
    const VariableDefImpl* def = ComputedVariable(host_, variable);
    if (!def || !runtime_) return {};
    return Names(pre_edit ? def->pre_edit_actions : def->post_read_actions);
}

// The action sees the value read as the edit value and may change it; what
// it leaves there is the value the host keeps.
void DeviceAccess::RunPostReadActions(const std::string& variable) {
    for (const auto& method : Actions(variable, false)) {
        // Set anew from the host's value each time, so a second action starts from what the first
        // one left.
        runtime_->edit_value = host_.values->Get(variable);
        runtime_->Run(method);
        const host::Variant edited = runtime_->edit_value.value_or(host::Variant());
        runtime_->edit_value.reset();
        // An action that leaves no number, or clears the edit value, leaves the value read in
        // place.
        if (edited.IsNumeric() && !edited.IsEmpty()) {
            host_.values->Set(variable, NaturalValue(host_, variable, edited.ToNumber()));
        }
    }
}

AccessResult DeviceAccess::Read(const std::string& variable) {
    std::set<std::string> fresh;
    AccessResult result = ReadOnce(variable, fresh);
    if (result.Ok()) RunPostReadActions(variable);
    return result;
}

// Only relations that watch the variable itself count; what their refreshed variables refresh in
// turn is not followed. Each name is given once, in the order first found.
std::vector<std::string> DeviceAccess::RefreshedBy(const std::string& variable) {
    std::vector<std::string> refreshed;
    for (const auto& item : host_.model->items->InOrder()) {
        const auto* relation = dynamic_cast<const RelationDefImpl*>(item->DefinitionObject().get());
        if (!relation) continue;
        host_.EnsureComputed(item);
        const auto watched = Names(relation->watch_items);
        if (std::find(watched.begin(), watched.end(), variable) == watched.end()) continue;
        for (const auto& name : Names(relation->refresh_items)) {
            if (std::find(refreshed.begin(), refreshed.end(), name) == refreshed.end()) refreshed.push_back(name);
        }
    }
    return refreshed;
}

// Writes through the variable's pre-edit actions if it has some, otherwise through its write
// command. Either way the new value goes into the host's store first, and after a failure the old
// one is put back and the device is read.
AccessResult DeviceAccess::Write(const std::string& variable, const host::Variant& value) {
    if (!host_.Find(variable, host::KIND_VARIABLE)) return {{}, "no variable " + variable};
    // Limits apply unless a runtime is there and has them turned off.
    const bool check = !runtime_ || runtime_->check_limits;
    if (auto problem = check ? ValueProblem(host_, variable, value, Language()) : std::nullopt) {
        return {{}, "refused by the host; allowed: " + *problem};
    }
    // Needed to tell whether the device kept its value, and to restore the store after a failure.
    const host::Variant before = host_.values->Get(variable);
    AccessResult result;
    const auto pre_edit = Actions(variable, true);
    if (!pre_edit.empty()) {
        host_.values->Set(variable, value);
        for (const auto& method : pre_edit) {
            // Each action gets the value asked for, not what the action before it left.
            runtime_->edit_value = value;
            runtime_->Run(method);
            runtime_->edit_value.reset();
        }
        // The action wrote, and showed the device's answer; whether the value
        // was taken, the device tells when read.
        std::set<std::string> fresh;
        // The read replaces the new value in the store by the device's, which makes the comparison
        // below meaningful.
        result = ReadOnce(variable, fresh);
        if (result.Ok() && !Same(host_.values->Get(variable), value)) {
            result.error = "the device kept its value";
        }
    } else {
        const auto route = WriteRoute(variable);
        if (!route) return {{}, "no command writes " + variable};
        // The command takes its data from the store, so this must come before the send.
        host_.values->Set(variable, value);
        result = Send(*route);
        // A code the description counts as success (7 of command 145 reads
        // "No specific error") may still mean the device kept its value.
        const host::Variant now = host_.values->Get(variable);
        // With 10 before, 20 sent and a code other than 0, finding 10 again is an error. Finding
        // 15 is none: the device took another value, and the result keeps its note.
        if (result.Ok() && result.reply.response_code != 0 && !Same(now, value) && Same(now, before)) {
            // The note moves into the error, so it must be used before it is cleared.
            result.error = "the device kept its value (" + result.note + ")";
            result.note.clear();
        }
    }
    // Starts empty so that the reads below really go to the device, even for a variable read just
    // above.
    std::set<std::string> fresh;
    if (!result.Ok()) {
        // The device did not take it: hold what the device has.
        host_.values->Set(variable, before);
        // If this read fails too, the store keeps the value from before, and `read_back` tells the
        // caller that the device did not confirm it.
        result.read_back = ReadOnce(variable, fresh).Ok();
        return result;
    }
    // A variable no command reads is not refreshed; that is no failure.
    for (const auto& name : RefreshedBy(variable)) {
        if (!ReadRoute(name)) continue;
        AccessResult refresh = ReadOnce(name, fresh);
        if (refresh.Ok()) {
            result.refreshed.push_back(name);
        } else if (result.refresh_error.empty()) {
            // Keeps the first failure only and goes on with the other variables; the write itself
            // still counts as done.
            result.refresh_error = refresh.error;
        }
    }
    return result;
}

// Reads every variable even after a failure, and returns the first error with the name of its
// variable.
AccessResult DeviceAccess::ReadEach(const std::vector<std::string>& variables) {
    AccessResult result;
    std::set<std::string> fresh;
    std::vector<std::string> read;
    for (const auto& name : variables) {
        AccessResult one = ReadOnce(name, fresh);
        if (!one.Ok() && result.Ok()) result = {one.reply, name + ": " + one.error};
        if (one.Ok()) read.push_back(name);
    }
    // Runs after all the reads, so that no later reply overwrites what an action left in the
    // store.
    for (const auto& name : read) RunPostReadActions(name);
    return result;
}

// Succeeds only when the identity's values were taken; an answer without them is an error of its
// own, apart from no answer.
AccessResult DeviceAccess::Identify(uint8_t polling_address) {
    const DeviceReply identity = device_.Connect(polling_address);
    if (identity.values_taken) return {identity, ""};
    std::string error = identity.answered ? "the device's identity could not be read" : "no device answered command 0";
    if (!identity.problem.empty()) error += " (" + identity.problem + ")";
    return {identity, error};
}

// Reads no variables unless the device was identified first.
AccessResult DeviceAccess::Upload() {
    AccessResult identity = Identify();
    if (!identity.Ok()) return identity;
    return UploadVariables();
}

// Does not identify the device itself; the menu decides which variables are read and in what
// order.
AccessResult DeviceAccess::UploadVariables() { return ReadEach(VariablesInMenu(host_, kUploadMenu)); }

}  // namespace hartcomps
