/*
 * Works out which HART command reads or writes each variable and runs reads, writes and uploads
 * over the link with as few sends as it can. The routes are found once, at first use, and
 * everything else looks them up. Transfers other than the identity's go through one send step,
 * which sets the index, retries, counts unanswered sends and turns the reply into an error, note
 * or warning. Callers pass a set of fresh names between reads, so a value already brought is not
 * asked for again. Values live in the host's store, which a request is built from and a reply
 * fills.
 */
#include "hartcomps/access/device_access.h"

#include <algorithm>
#include <string_view>

#include "hartcomps/model/commands.h"
#include "hartcomps/model/display_text.h"
#include "hartcomps/model/groups.h"
#include "hartcomps/model/menus.h"
#include "hartcomps/model/relations.h"
#include "hartcomps/model/trace_text.h"
#include "hartcomps/model/value_limits.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"
#include "hartcomps/wire/wire_layout.h"

namespace hartcomps {

namespace {

// FindRoutes makes routes for these two operations and leaves a command with any other operation
// out.
constexpr int32_t kReadOperation = 0;
constexpr int32_t kWriteOperation = 1;
constexpr int32_t kReadUniqueIdentifier = 0;
constexpr const char* kUploadMenu = "upload_variables";
constexpr int32_t kBusy = 32;
constexpr int32_t kDelayedResponseInitiated = 33;
constexpr int32_t kDelayedResponseRunning = 34;

// The host's own retries, the same for every command on every link: a send
// that no device answers, that comes back unreadable, or that the device
// answers busy or with its delayed response still pending goes out again.
const SendHandling& HostRetries() {
    // Built at the first call and shared after that, so it must stay the same for each send that
    // uses it.
    static const SendHandling handling = [] {
        SendHandling h;  // no reply and communication errors: retried
        for (const int32_t code : {kBusy, kDelayedResponseInitiated, kDelayedResponseRunning}) {
            h.response_codes.emplace_back(code, SendHandling::kRetry);
        }
        return h;
    }();
    return handling;
}

// The variables a message carries that are not INFO fields or constants (views
// of the layout's names).
std::vector<std::string_view> CarriedVariables(const WireMessageLayout& message, bool skip_index) {
    std::vector<std::string_view> out;
    for (const auto& field : message.fields) {
        // `skip_index` is set for requests: there the index field selects the element and is
        // filled from the route, so it is not a value being written. The views point into the
        // layout and are good only as long as it is; Kept makes lasting ones.
        if (field.variable && !field.info && !(skip_index && field.index)) out.push_back(*field.variable);
    }
    return out;
}

std::vector<std::string> Names(const host::ItemIdListPtr& list) {
    std::vector<std::string> names;
    // A list object of another type gives no names, which callers take as nothing to do.
    if (const auto* own = ExactlyAs<const ItemIdListImpl>(list.get())) {
        for (const auto& entry : own->entries) names.emplace_back(KeyOf(entry.id).first);
    }
    return names;
}

std::vector<std::string> Names(const host::RelationItemListPtr& list) {
    std::vector<std::string> names;
    if (const auto* own = ExactlyAs<const RelationItemListImpl>(list.get())) {
        for (const auto& id : own->entries) names.emplace_back(KeyOf(id).first);
    }
    return names;
}

// The variable each declared array holds at each index.
using ArrayElements = std::vector<std::map<int32_t, std::string>>;

// Drops any fraction, so an index held as 2.0 finds the element at 2.
int32_t IndexOf(const host::Variant& value) { return static_cast<int32_t>(value.ToNumber()); }

ArrayElements ElementsOfArrays(HostModel& host) {
    ArrayElements arrays;
    for (const auto& item : host.model->items->InOrder()) {
        const auto* array = ExactlyAs<const ArrayDefImpl>(item->DefinitionObject().get());
        if (!array) continue;
        // The elements can be read only once the item is computed, so this comes before the list
        // is looked at.
        host.EnsureComputed(item);
        auto& elements = arrays.emplace_back();
        if (const auto* list = ExactlyAs<const ArrayElementListImpl>(array->elements.get())) {
            for (const auto& entry : list->entries) {
                const auto* element = ExactlyAs<const ArrayElementImpl>(entry.element.get());
                // Where two elements claim one index, emplace keeps the first. An array without a
                // usable list stays as an empty map, which matches no name.
                if (element && element->item) elements.emplace(element->index, KeyOf(element->item).first);
            }
        }
    }
    return arrays;
}

// The names of a message laid out at one index, each with the array whose
// element it is there (nullptr for a name that is no element).
using PlacedNames = std::vector<std::pair<std::string_view, const std::map<int32_t, std::string>*>>;

// With an array holding P at 1 and Q at 2, a message laid out at 1 that names P gets that array
// beside P, and AtIndex for 2 then gives Q. The result points into `arrays`, which must stay
// unchanged while it is used. If two arrays hold the name at this index, the first one is taken.
PlacedNames Placed(const std::vector<std::string_view>& names, const ArrayElements& arrays, const host::Variant& at) {
    PlacedNames placed;
    for (const auto& name : names) {
        const auto array = std::find_if(arrays.begin(), arrays.end(), [&](const auto& elements) {
            const auto element = elements.find(IndexOf(at));
            return element != elements.end() && element->second == name;
        });
        placed.emplace_back(name, array == arrays.end() ? nullptr : &*array);
    }
    return placed;
}

// The names of a placed message at index `to`: an array's element becomes the
// same array's element at `to` (none where the array has no such element);
// the others stay.
std::vector<std::string_view> AtIndex(const PlacedNames& names, const host::Variant& to) {
    std::vector<std::string_view> out;
    out.reserve(names.size());
    for (const auto& [name, array] : names) {
        if (!array) {
            out.push_back(name);
        } else if (const auto at = array->find(IndexOf(to)); at != array->end()) {
            // Another view into the array's map, so the names must be copied before `arrays` goes;
            // FindRoutes does that through Kept.
            out.push_back(at->second);
        }
    }
    return out;
}

// The fewest routes that together bring every variable: `routes_of` lists
// for each variable the routes that bring it (none empty), `brings` for each
// route the variables it brings. An exact search: it branches on the routes
// of the uncovered variable with the fewest of them, and gives up a branch
// that cannot beat the best cover found.
class CoverSearch {
public:
    // Both lists are held by reference and must outlive the search. At the start nothing is
    // chosen, so all variables count as uncovered; with no variables the fewest routes are none.
    CoverSearch(const std::vector<std::vector<size_t>>& routes_of, const std::vector<std::vector<size_t>>& brings)
        : routes_of_(routes_of), brings_(brings), times_covered_(routes_of.size(), 0), uncovered_(routes_of.size()) {}

    std::vector<size_t> Fewest() {
        Search();
        return best_;
    }

private:
    // Depth first: the state describes the routes in `chosen_`, and each step taken is undone
    // before the next is tried. A later cover replaces the best only when it is smaller, so among
    // equals the first found stays.
    void Search() {
        if (uncovered_ == 0) {
            if (!found_ || chosen_.size() < best_.size()) best_ = chosen_;
            found_ = true;
            return;
        }
        // Something is still uncovered here, so at least one more route is needed. With a best of
        // 3 and 2 chosen, the result could be 3 at the least, which is no gain.
        if (found_ && chosen_.size() + 1 >= best_.size()) return;
        size_t pick = routes_of_.size();
        for (size_t v = 0; v < routes_of_.size(); ++v) {
            // A variable with one route leaves no choice, so taking the fewest first keeps the
            // tree narrow. A tie goes to the earlier variable.
            if (times_covered_[v] == 0 && (pick == routes_of_.size() || routes_of_[v].size() < routes_of_[pick].size())) {
                pick = v;
            }
        }
        // Any cover must contain one of these routes, so trying just them misses no solution.
        for (size_t route : routes_of_[pick]) {
            Take(route, +1);
            chosen_.push_back(route);
            Search();
            chosen_.pop_back();
            Take(route, -1);
        }
    }

    // Counts rather than flags, because chosen routes overlap: if two of them bring a variable,
    // undoing one takes it from 2 to 1 and it stays covered. `uncovered_` moves only between 0 and
    // 1. Every +1 needs its -1 with the same route.
    void Take(size_t route, int step) {
        for (size_t v : brings_[route]) {
            if (step > 0 && times_covered_[v]++ == 0) --uncovered_;
            if (step < 0 && --times_covered_[v] == 0) ++uncovered_;
        }
    }

    const std::vector<std::vector<size_t>>& routes_of_;
    const std::vector<std::vector<size_t>>& brings_;
    // For each variable, how many routes in `chosen_` bring it; `uncovered_` is the number of
    // zeros here.
    std::vector<int> times_covered_;
    size_t uncovered_;
    std::vector<size_t> chosen_;
    std::vector<size_t> best_;
    // Tells "no cover yet" from a best cover that is empty.
    bool found_ = false;
};

}  // namespace

// Every command in declaration order; a command with an INDEX field has a
// route for each index value the index variable's type lists. It is computed
// once, at the first of them: the elements of arrays its fields name there
// are, at every other index, the same arrays' elements at that index.
void DeviceAccess::FindRoutes() {
    if (routes_found_) return;
    // Set before the work, so a call that comes back here while routes are being found returns at
    // once instead of starting over.
    routes_found_ = true;
    const ArrayElements arrays = ElementsOfArrays(host_);
    for (const auto& item : host_.model->items->InOrder()) {
        const auto* declared = ExactlyAs<const CommandDefImpl>(item->DefinitionObject().get());
        if (!declared) continue;
        host_.EnsureComputed(item);
        // Without a number there is nothing to send, and without an operation it is not known
        // whether the command reads or writes.
        if (!declared->number || !declared->operation) continue;
        const int32_t number = *declared->number;
        const int32_t operation = *declared->operation;
        if (operation != kReadOperation && operation != kWriteOperation) continue;

        const auto add = [&](const CommandRoute& route, const std::vector<std::string_view>& reply,
                             const std::vector<std::string_view>& request) {
            if (operation == kWriteOperation) {
                // The route maps keep the addresses of these entries, and WrittenAlong compares
                // them, so the container must leave its elements in place as it grows. For a write
                // the request counts, for a read the reply.
                const KnownWrite& write = writes_.emplace_back(KnownWrite{route, Kept(request)});
                for (const auto name : write.carried) {
                    // The first command declared that carries the name becomes its route; later
                    // ones do not replace it.
                    if (!write_routes_.contains(name)) write_routes_.emplace(name, &write);
                }
                return;
            }
            KnownRead& read = reads_.emplace_back(KnownRead{route, Kept(reply)});
            // Brings searches this list by halves and needs it sorted; removing doubles also keeps
            // a variable from being listed twice for one route in Cover.
            std::sort(read.carried.begin(), read.carried.end());
            read.carried.erase(std::unique(read.carried.begin(), read.carried.end()), read.carried.end());
            for (const auto name : read.carried) {
                // Same rule as for writes: the first read declared is the variable's own route.
                // Cover is not bound to it and may choose another read that brings the variable.
                if (!read_routes_.contains(name)) read_routes_.emplace(name, &read);
            }
        };

        // Without an index the command has one route, taken from the first of its layouts. A
        // command without a layout gets no route.
        if (!HasIndexField(*declared)) {
            const auto* layouts = device_.Layouts(number);
            if (layouts && !layouts->empty()) {
                add({number, std::nullopt}, CarriedVariables(layouts->front().reply, false),
                    CarriedVariables(layouts->front().request, true));
            }
            continue;
        }
        const auto index_variables = IndexVariables(*declared);
        if (index_variables.empty()) continue;
        // With several index variables, the last one is used for the route.
        const std::string& index_variable = index_variables.back();
        const TypeDefImpl* type = TypeOfVariable(host_, index_variable);
        const auto* values = type ? ExactlyAs<const IndexValueListImpl>(type->index_values.get()) : nullptr;
        if (!values || values->values.empty()) continue;
        // The layout is asked for with the index variable at the first listed value. The value
        // held before is put back straight after, so finding routes does not change what the host
        // shows.
        const host::Variant before = host_.values->Get(index_variable);
        const host::Variant& first = values->values.front();
        host_.values->Set(index_variable, first);
        const auto* layouts = device_.Layouts(number);
        host_.values->Set(index_variable, before);
        if (!layouts || layouts->empty()) continue;
        const auto reply = Placed(CarriedVariables(layouts->front().reply, false), arrays, first);
        const auto request = Placed(CarriedVariables(layouts->front().request, true), arrays, first);
        // One route for each index value: for the values 1, 2 and 3 the command is entered three
        // times, each with its own names. A name with no element at a value is missing from that
        // value's route, and so cannot be read by it.
        for (const auto& value : values->values) {
            add({number, std::make_pair(index_variable, value)}, AtIndex(reply, value), AtIndex(request, value));
        }
    }
}

// Gives views of strings owned by `names_`, so routes stay valid after the layouts and arrays they
// came from are gone. Each name is stored once, and its string must not move or be erased while
// routes exist.
std::vector<std::string_view> DeviceAccess::Kept(const std::vector<std::string_view>& names) {
    std::vector<std::string_view> kept;
    for (const auto name : names) {
        const auto known = names_.find(name);
        kept.push_back(known != names_.end() ? *known : *names_.emplace(name).first);
    }
    return kept;
}

bool DeviceAccess::KnownRead::Brings(std::string_view name) const {
    // Right only because FindRoutes sorted `carried`.
    return std::binary_search(carried.begin(), carried.end(), name);
}

void DeviceAccess::KnownRead::AddTo(NameSet& fresh) const {
    for (const auto name : carried) {
        // Looked up by view first, so a string is made only for a name that is new.
        if (!fresh.contains(name)) fresh.emplace(name);
    }
}

const DeviceAccess::KnownRead* DeviceAccess::ReadOf(const std::string& variable) {
    FindRoutes();
    auto found = read_routes_.find(variable);
    return found == read_routes_.end() ? nullptr : found->second;
}

DeviceAccess::NameSet DeviceAccess::BroughtByIdentity() {
    FindRoutes();
    NameSet brought;
    // Command 0 without an index. If the description has no such route the set is empty, and an
    // upload then reads all its variables itself.
    const auto identity = std::find_if(reads_.begin(), reads_.end(), [](const KnownRead& read) {
        return read.route.command == kReadUniqueIdentifier && !read.route.index;
    });
    if (identity != reads_.end()) identity->AddTo(brought);
    return brought;
}

std::optional<CommandRoute> DeviceAccess::ReadRoute(const std::string& variable) {
    const KnownRead* read = ReadOf(variable);
    return read ? std::optional(read->route) : std::nullopt;
}

const DeviceAccess::KnownWrite* DeviceAccess::WriteOf(const std::string& variable) {
    FindRoutes();
    auto found = write_routes_.find(variable);
    return found == write_routes_.end() ? nullptr : found->second;
}

std::optional<CommandRoute> DeviceAccess::WriteRoute(const std::string& variable) {
    const KnownWrite* write = WriteOf(variable);
    return write ? std::optional(write->route) : std::nullopt;
}

// The enum is written with its namespace because this method's own name hides it inside the class.
Language DeviceAccess::Language() const { return runtime_ ? runtime_->language : hartcomps::Language::English; }

// The one way a route is sent. The index variable must hold the route's index before the request
// is built, and it keeps that value afterwards. The outcomes are tested from the earliest failure
// on: not sent, not answered, garbled, then the device's response code.
AccessResult DeviceAccess::Send(const CommandRoute& route) {
    if (route.index) host_.values->Set(route.index->first, route.index->second);
    const auto note = [this](int32_t command, const DeviceReply& reply, bool again) {
        if (runtime_) runtime_->NoteSend(command, reply, again);
    };
    AccessResult result{SendWithRetries(device_, route.command, HostRetries(), policy.send_retries, note), ""};
    const DeviceReply& reply = result.reply;
    // Counts sends with no answer in a row: an answer of any kind sets it to 0, silence adds 1. A
    // send that was refused never reached the link, so it leaves the count alone. LinkLost is
    // asked after this so that it sees the newest count.
    if (reply.refused.empty()) unanswered_in_a_row_ = reply.answered ? 0 : unanswered_in_a_row_ + 1;
    result.link_lost = LinkLost();
    const std::string command = "command " + std::to_string(route.command);
    if (!reply.refused.empty()) {
        result.error = command + " not sent: " + reply.refused;
    } else if (!reply.answered) {
        // The general wording is left out here, as the error already says it.
        result.error = "no device answered " + command;
        // What the link saw, when it says more (a time-out, a closed session).
        if (!reply.problem.empty() && reply.problem != "no device answered") result.error += ": " + reply.problem;
    } else if (reply.comm_status != 0) {
        result.error = command + ": communication error " + std::to_string(reply.comm_status) +
                       (reply.problem.empty() ? "" : " (" + reply.problem + ")");
    } else if (reply.response_code != 0) {
        // The definition as computed for this send.
        const auto item = host_.FindCommand(route.command);
        const auto* definition = item ? ExactlyAs<const CommandDefImpl>(item->DefinitionObject().get()) : nullptr;
        const ResponseCodeImpl* rc = definition ? FindResponseCode(*definition, reply.response_code) : nullptr;
        const std::string text = command + ": response code " + std::to_string(reply.response_code) +
                                 (rc ? " " + InLanguage(rc->description, Language()) + " (" +
                                           ResponseTypeText(rc->type) + ")"
                                     : std::string());
        (reply.values_taken ? result.note : result.error) = text;
        // The text went to `note` if the reply's values were taken and to `error` if not. A code
        // is a warning only in the first case, so an error is not reported as a warning too.
        result.warning = reply.values_taken && ClassOf(rc) == ResponseClass::kWarning;
    }
    return result;
}

// Called after a successful read. A variable that failed earlier loses its mark when any command
// brings it, not just the one that failed.
void DeviceAccess::Took(const KnownRead& read, NameSet& fresh) {
    read.AddTo(fresh);
    for (const auto name : read.carried) {
        if (const auto failed = unread_.find(name); failed != unread_.end()) unread_.erase(failed);
    }
}

AccessResult DeviceAccess::ReadOnce(const std::string& variable, NameSet& fresh) {
    // Already brought in this operation: an empty result, with nothing sent.
    if (fresh.count(variable)) return {};
    const KnownRead* read = ReadOf(variable);
    // Not marked as unread, since trying again could not help.
    if (!read) return {{}, "no command reads " + variable};
    AccessResult result = Send(read->route);
    if (result.Ok()) {
        Took(*read, fresh);
    } else {
        // Only the variable asked for is marked; the others the command carries were not asked for
        // here.
        unread_.insert(variable);
    }
    return result;
}

std::vector<std::string> DeviceAccess::Actions(const std::string& variable, bool pre_edit) {
    const VariableDefImpl* def = ComputedVariable(host_, variable);
    // Without a runtime there is nothing to run an action, so the list is empty. Callers rely on
    // this and use `runtime_` unchecked once the list has entries.
    if (!def || !runtime_) return {};
    return Names(pre_edit ? def->pre_edit_actions : def->post_read_actions);
}

// The action sees the value read as the edit value and may change it; what
// it leaves there is the value the host keeps.
void DeviceAccess::RunPostReadActions(const std::string& variable) {
    for (const auto& method : Actions(variable, false)) {
        // Taken from the host anew for each action, so a second action works on what the first one
        // left.
        runtime_->edit_value = host_.values->Get(variable);
        runtime_->Run(method);
        const host::Variant edited = runtime_->edit_value.value_or(host::Variant());
        runtime_->edit_value.reset();
        // An action that leaves nothing, or something that is not a number, does not change the
        // host's value.
        if (edited.IsNumeric() && !edited.IsEmpty()) {
            host_.values->Set(variable, NaturalValue(host_, variable, edited.ToNumber()));
        }
    }
}

AccessResult DeviceAccess::Read(const std::string& variable) {
    // Starts empty, so the command is sent even if the value is already held. The actions run for
    // this variable alone, not for others the same reply brought.
    NameSet fresh;
    AccessResult result = ReadOnce(variable, fresh);
    if (result.Ok()) RunPostReadActions(variable);
    return result;
}

std::vector<std::string> DeviceAccess::RequestVariables(int32_t command) {
    std::vector<std::string> names;
    if (const auto* layouts = device_.Layouts(command); layouts && !layouts->empty()) {
        for (const auto name : CarriedVariables(layouts->front().request, true)) names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> DeviceAccess::RefreshedBy(const std::string& variable) {
    std::vector<std::string> refreshed;
    for (const auto& item : host_.model->items->InOrder()) {
        const auto* relation = ExactlyAs<const RelationDefImpl>(item->DefinitionObject().get());
        if (!relation) continue;
        host_.EnsureComputed(item);
        const auto watched = Names(relation->watch_items);
        if (std::find(watched.begin(), watched.end(), variable) == watched.end()) continue;
        for (const auto& name : Names(relation->refresh_items)) {
            // A name that several relations refresh is listed once, at its first place in
            // declaration order.
            if (std::find(refreshed.begin(), refreshed.end(), name) == refreshed.end()) refreshed.push_back(name);
        }
    }
    return refreshed;
}

// Those of `others` that one send can write together with `variable`. A variable with pre-edit
// actions is left out on either side, because its actions do the writing.
std::vector<std::string> DeviceAccess::WrittenAlong(const std::string& variable,
                                                   const std::vector<std::string>& others) {
    std::vector<std::string> along;
    const KnownWrite* write = Actions(variable, true).empty() ? WriteOf(variable) : nullptr;
    if (!write) return along;
    for (const auto& other : others) {
        // The same entry means the same command at the same index: the elements at index 1 and
        // index 2 have different entries and are not sent together.
        if (other != variable && Actions(other, true).empty() && WriteOf(other) == write) along.push_back(other);
    }
    return along;
}

// Writes by the variable's pre-edit actions if it has any, else by its command. What is sent comes
// from the host's store, so the new value is put there first and taken out again if the write
// fails. On success the related variables are read again.
AccessResult DeviceAccess::Write(const std::string& variable, const host::Variant& value,
                                 const std::vector<std::pair<std::string, host::Variant>>& along) {
    if (!host_.Find(variable, host::KIND_VARIABLE)) return {{}, "no variable " + variable};
    const bool check = !runtime_ || runtime_->check_limits;
    if (auto problem = check ? ValueProblem(host_, variable, value, Language()) : std::nullopt) {
        return {{}, "refused by the host; allowed: " + *problem};
    }
    const auto pre_edit = Actions(variable, true);
    const KnownWrite* write = pre_edit.empty() ? WriteOf(variable) : nullptr;
    if (pre_edit.empty() && !write) return {{}, "no command writes " + variable};
    if (write) {
        // A request carries all its fields, not just the one being changed. Without this read, a
        // field the device was never asked for would be sent with whatever the host happens to
        // hold and overwrite the device's setting.
        if (AccessResult unread = ReadCarriedAlong(*write, variable, along); !unread.Ok()) return unread;
    }
    // Taken after the read above, which may itself have brought newer values; these are what a
    // failed write goes back to.
    const host::Variant before = host_.values->Get(variable);
    std::vector<std::pair<std::string, host::Variant>> along_before;
    for (const auto& [name, target] : along) along_before.emplace_back(name, host_.values->Get(name));
    AccessResult result;
    if (!pre_edit.empty()) {
        host_.values->Set(variable, value);
        for (const auto& method : pre_edit) {
            // Each action starts from the value asked for, unlike the post-read actions, which
            // pass their result on.
            runtime_->edit_value = value;
            runtime_->Run(method);
            runtime_->edit_value.reset();
        }
        // The action wrote, and showed the device's answer; whether the value
        // was taken, the device tells when read.
        NameSet fresh;
        result = ReadOnce(variable, fresh);
        if (result.Ok() && !SameValue(host_.values->Get(variable), value)) {
            result.error = "the device kept its value";
        }
    } else {
        // All values have to be in the store before Send, which builds one request from them.
        host_.values->Set(variable, value);
        for (const auto& [name, target] : along) host_.values->Set(name, target);
        result = Send(write->route);
        // The request went out with no answer, so the device may hold the old values or the new
        // ones. Everything the request carried is forgotten as a device value, including fields
        // that were not being changed.
        if (!result.reply.answered && result.reply.refused.empty()) {
            result.outcome_unknown = true;
            for (const auto name : write->carried) device_.Forget(name);
        }
        // A code the description counts as success (7 of command 145 reads
        // "No specific error") may still mean the device kept its value.
        const host::Variant now = host_.values->Get(variable);
        // Old value 10, sent 20: if the reply leaves 10 in the store, the device kept its own and
        // this becomes an error. If it leaves 15, the device took something else, and that is
        // handled below as a changed value. If old and new are equal, nothing can be told and it
        // stays a success.
        if (result.Ok() && result.reply.response_code != 0 && !SameValue(now, value) && SameValue(now, before)) {
            result.error = "the device kept its value (" + result.note + ")";
            result.note.clear();
        }
    }
    // Begins empty, so nothing read before the write passes for the value after it.
    NameSet fresh;
    if (!result.Ok()) {
        // The device did not take it (or may not have): hold what the device has.
        host_.values->Set(variable, before);
        for (const auto& [name, held] : along_before) host_.values->Set(name, held);
        if (!result.link_lost) result.read_back = ReadOnce(variable, fresh).Ok();
        return result;
    }
    // A variable no command reads is not refreshed; that is no failure.
    for (const auto& name : RefreshedBy(variable)) {
        if (!ReadRoute(name)) continue;
        // `fresh` is shared over the loop, so two variables brought by one command cost one send.
        // A failure here does not undo the write: the first one is kept in `refresh_error`.
        AccessResult refresh = ReadOnce(name, fresh);
        if (refresh.Ok()) {
            result.refreshed.push_back(name);
        } else if (result.refresh_error.empty()) {
            result.refresh_error = refresh.error;
        }
        if (refresh.link_lost) break;
    }
    // After a warning the device's own value tells whether it took the value
    // sent (a data-entry warning may come with another one).
    if (!result.note.empty()) {
        // Sends nothing if a refresh above already brought the variable. Sent 20 and now 15 gives
        // `changed`; without a read command the value left by the reply is compared.
        if (ReadRoute(variable)) ReadOnce(variable, fresh);
        result.changed = !SameValue(host_.values->Get(variable), value);
    }
    return result;
}

std::vector<std::string> DeviceAccess::WriteOrder(const std::vector<std::string>& variables) {
    std::map<std::string, std::set<std::string>> before;  // variable -> those that must come first
    for (const auto& a : variables) {
        const auto refreshed = RefreshedBy(a);
        for (const auto& b : variables) {
            if (a == b) continue;
            const auto unit = UnitVariable(host_, b);
            const bool a_sets_b = std::find(refreshed.begin(), refreshed.end(), b) != refreshed.end();
            // A value is given in its unit, so the unit has to be written first, whether `a` is
            // the unit variable or writing `a` sets it. In the other order the device would take
            // the number in the old unit.
            const bool a_is_unit = unit && (*unit == a || std::find(refreshed.begin(), refreshed.end(), *unit) !=
                                                                 refreshed.end());
            if (a_sets_b || a_is_unit) before[b].insert(a);
        }
    }
    // In the order given, each as soon as what it waits for is done; a cycle
    // is broken in the order given.
    std::vector<std::string> order, left = variables;
    while (!left.empty()) {
        // For V, U, W where V waits for U: V is passed over, U goes first, then V, then W. A
        // variable waits only for those still in `left`.
        auto next = std::find_if(left.begin(), left.end(), [&](const std::string& v) {
            return std::all_of(before[v].begin(), before[v].end(), [&](const std::string& w) {
                return std::find(left.begin(), left.end(), w) == left.end();
            });
        });
        // All that is left waits on something, so the first is taken anyway. Each round thus
        // removes one, and the loop ends.
        if (next == left.end()) next = left.begin();
        order.push_back(*next);
        left.erase(next);
    }
    return order;
}

// An empty result means the write may go ahead. Names the caller sets are not needed from the
// device; any other carried name must hold a device value, and one that still does not after a
// read stops the write.
AccessResult DeviceAccess::ReadCarriedAlong(const KnownWrite& write, const std::string& variable,
                                            const std::vector<std::pair<std::string, host::Variant>>& along) {
    const auto unread = [&] {
        std::vector<std::string> names;
        for (const auto name : write.carried) {
            const bool set = name == variable || std::any_of(along.begin(), along.end(), [name](const auto& other) {
                                 return other.first == name;
                             });
            if (!set && !device_.HoldsFromDevice(name)) names.emplace_back(name);
        }
        return names;
    };
    const std::vector<std::string> before = unread();
    if (before.empty()) return {};
    const AccessResult read = ReadEach(before);
    // Asked again instead of trusting the read's result: what counts is whether the values are
    // held now. The read's error is only added to the message.
    const std::vector<std::string> after = unread();
    if (after.empty()) return {};
    return {read.reply, "not sent: command " + std::to_string(write.route.command) + " also carries " + JoinedText(after) +
                            ", and the device's value" + (after.size() == 1 ? "" : "s") + " could not be read" +
                            (read.Ok() ? "" : " (" + read.error + ")")};
}

// Plans the sends for a list without sending. The result is a reference into `plans_`, good until
// a later call clears the plans, so it must not be kept.
const DeviceAccess::CoverPlan& DeviceAccess::Cover(const std::vector<std::string>& variables, const NameSet& fresh) {
    FindRoutes();
    constexpr size_t kPlansKept = 64;  // lists met in one session are few; a bound all the same
    // The fresh names are part of the key, as the same list needs fewer routes when some of it was
    // already brought.
    auto key = std::make_pair(variables, fresh);
    if (const auto known = plans_.find(key); known != plans_.end()) return known->second;
    if (plans_.size() >= kPlansKept) plans_.clear();

    std::vector<std::string> wanted;
    // The keys are views of the strings in `variables`, not of those in `wanted`, which move as
    // that list grows.
    std::unordered_map<std::string_view, size_t> position;  // in `wanted`
    for (const auto& name : variables) {
        // Names that are fresh, repeated or read by no command are left out. Each name left has at
        // least one route, which the search depends on.
        if (!fresh.count(name) && read_routes_.count(name) && !position.count(name)) {
            position.emplace(name, wanted.size());
            wanted.push_back(name);
        }
    }
    std::vector<std::vector<size_t>> routes_of(wanted.size());
    std::vector<std::vector<size_t>> brings(reads_.size());
    for (size_t r = 0; r < reads_.size(); ++r) {
        for (const auto name : reads_[r].carried) {
            if (const auto at = position.find(name); at != position.end()) brings[r].push_back(at->second);
        }
        // `carried` is in name order, so the positions come out mixed. Sorted, the front is the
        // variable that comes up first in the list.
        std::sort(brings[r].begin(), brings[r].end());
        for (size_t v : brings[r]) routes_of[v].push_back(r);
    }
    // Each route is sent when the first variable it brings comes up.
    std::vector<std::pair<size_t, size_t>> order;  // first variable, route
    // For A, B, C with route 0 bringing A, route 1 A and B, route 2 C: B has route 1 alone, which
    // covers A as well, and C needs route 2. The cover is 1 and 2, ordered as (0, 1) and (2, 2),
    // so route 1 is sent at A and route 2 at C. A chosen route brings something wanted, so its
    // front exists.
    for (size_t r : CoverSearch(routes_of, brings).Fewest()) order.emplace_back(brings[r].front(), r);
    std::sort(order.begin(), order.end());
    CoverPlan plan;
    for (const auto& [v, r] : order) plan.cover.emplace_back(wanted[v], &reads_[r]);
    for (const auto& name : variables) {
        // One entry for each of `variables` at the same position, empty when nothing is sent
        // there; ReadCovering indexes it by position.
        auto& sends = plan.sends.emplace_back();
        for (const auto& [first, read] : plan.cover) {
            if (first == name) sends.push_back(read);
        }
    }
    return plans_.emplace(std::move(key), std::move(plan)).first->second;
}

AccessResult DeviceAccess::ReadEach(const std::vector<std::string>& variables) {
    NameSet fresh;
    return ReadCovering(variables, fresh);
}

std::vector<std::pair<CommandRoute, std::vector<std::string>>> DeviceAccess::ReadCommands(
    const std::vector<std::string>& variables) {
    std::vector<std::pair<CommandRoute, std::vector<std::string>>> commands;
    // The same plan ReadEach follows, with nothing taken as fresh. A variable that two of the
    // commands bring is listed under both.
    for (const auto& [first, read] : Cover(variables, {}).cover) {
        std::vector<std::string> brought;
        for (const auto& name : variables) {
            if (read->Brings(name) && std::find(brought.begin(), brought.end(), name) == brought.end()) {
                brought.push_back(name);
            }
        }
        commands.emplace_back(read->route, std::move(brought));
    }
    return commands;
}

// Ends the run of unanswered sends, so that the count alone no longer stops reads such as
// ReadCovering's.
void DeviceAccess::TryLinkAgain() { unanswered_in_a_row_ = 0; }

// Sends the planned routes in list order and carries on after an error, so one bad command does
// not cost the rest; only a lost link stops the sending. `fresh` comes in with what counts as read
// and goes out with what was brought as well.
AccessResult DeviceAccess::ReadCovering(const std::vector<std::string>& variables, NameSet& fresh) {
    const auto& sends = Cover(variables, fresh).sends;
    AccessResult result;
    std::vector<std::string> read;
    bool lost = LinkLost();  // the link is lost: the rest is not sent, and not read
    size_t total = 0, sent = 0;
    for (const auto& each : sends) total += each.size();
    for (size_t i = 0; i < variables.size(); ++i) {
        const std::string& name = variables[i];
        // Reached when the link was already lost at the start; if it goes during the loop, an
        // error is already set. Variables that need no send of their own do not raise it.
        if (lost && !sends[i].empty() && result.Ok()) {
            result.error = name + ": not sent: the link was lost";
            result.link_lost = true;
        }
        const auto note = [&](const AccessResult& one) {
            // The first error is kept, with the variable it came up at. Later ones do not replace
            // it, except the one that ended the link.
            if (!one.Ok() && result.Ok()) result = {one.reply, name + ": " + one.error};
            if (one.warning && !result.warning) {
                result.note = name + ": " + one.note;
                result.warning = true;
            }
        };
        for (const KnownRead* read : sends[i]) {
            if (lost) break;
            // Told before the send, with the number already sent: for three sends it hears 0, 1
            // and 2 of 3.
            if (progress) progress(sent++, total, name);
            const AccessResult one = Send(read->route);
            if (one.Ok()) Took(*read, fresh);
            note(one);
            if ((lost = one.link_lost)) {
                result.reply = one.reply;  // what ended it, over an earlier error
                result.error = name + ": " + one.error;
                result.link_lost = true;
                break;
            }
        }
        // Reported, but not counted as unread, since no retry could bring it. A name the caller
        // passed as fresh is no error.
        if (!fresh.count(name) && !read_routes_.count(name)) note({{}, "no command reads " + name});
        // Judged by what was brought, not by this variable's own sends: its route may have gone
        // out at an earlier variable, or it was fresh from the start.
        if (fresh.count(name)) {
            read.push_back(name);
        } else if (read_routes_.count(name)) {
            result.unread.push_back(name);
            unread_.insert(name);
        }
    }
    // After all sends, so an action can use every value this call brought, not just those ahead of
    // it.
    for (const auto& name : read) RunPostReadActions(name);
    return result;
}

// Those whose read was tried and failed with nothing bringing them since. A variable that was not
// tried yet is not among them, but NotRead lists it.
std::vector<std::string> DeviceAccess::Unread(const std::vector<std::string>& variables) const {
    std::vector<std::string> unread;
    for (const auto& name : variables) {
        if (unread_.count(name)) unread.push_back(name);
    }
    return unread;
}

// Those with no device value held, for whatever reason: not tried, failed, or forgotten after a
// write without an answer.
std::vector<std::string> DeviceAccess::NotRead(const std::vector<std::string>& variables) const {
    std::vector<std::string> not_read;
    for (const auto& name : variables) {
        if (!device_.HoldsFromDevice(name)) not_read.push_back(name);
    }
    return not_read;
}

// Follows what the items look up when they are computed, then what those variables look up, until
// nothing new turns up. The answer depends on the values held now, so it may grow after a read.
std::vector<std::string> DeviceAccess::Needs(const std::vector<std::shared_ptr<ItemImpl>>& items) {
    FindRoutes();
    auto& log = host_.model->log->messages;
    // Computing things just to see what they use can log messages nobody asked for; the log is cut
    // back to this length at the end.
    const size_t logged = log.size();
    NameSet needed, done;
    std::deque<std::shared_ptr<ItemImpl>> work(items.begin(), items.end());
    // What computing `item` anew looks up; a computation that fails is done
    // again at its next use.
    const auto looked_up = [&](const std::shared_ptr<ItemImpl>& item) {
        std::set<std::string, std::less<>> names;
        // The store notes each name looked up into this local set, so the pointer has to be
        // cleared before the set goes out of scope. The catch makes sure that line is reached when
        // a computation throws a standard exception.
        host_.values->looked_up = &names;
        try {
            host_.Recompute(item);
            const auto [name, kind] = KeyOf(item->Id());
            if (kind == host::KIND_VARIABLE) {
                // Showing a value takes its unit, so the unit variable counts as looked up.
                if (const auto unit = UnitVariable(host_, std::string(name))) names.emplace(*unit);
            }
        } catch (const std::exception&) {
            item->computed = false;
        }
        host_.values->looked_up = nullptr;
        return names;
    };
    const auto need = [&](const std::string& name) {
        // Also keeps a variable from being queued twice. A looked-up name that is no variable of
        // the host is passed over.
        if (needed.contains(name)) return;
        if (const auto item = host_.Find(name, host::KIND_VARIABLE)) {
            needed.emplace(name);
            work.push_back(item);
        }
    };
    while (!work.empty()) {
        const auto item = work.front();
        work.pop_front();
        const auto [id_name, kind] = KeyOf(item->Id());
        const std::string name(id_name);
        // Ends loops, such as two variables that look each other up.
        if (done.contains(name)) continue;
        done.emplace(name);
        if (kind == host::KIND_VARIABLE) needed.emplace(name);
        for (const auto& other : looked_up(item)) need(other);
        const KnownRead* read = kind == host::KIND_VARIABLE ? ReadOf(name) : nullptr;
        if (!read) continue;
        // Reading this variable fills the others in the same reply, so what computing those takes
        // is needed too. If the reply brings X and Y and Y looks up Z, then Z becomes needed; Y
        // itself does not on that account.
        for (const auto carried : read->carried) {
            if (carried == name) continue;
            if (const auto along = host_.Find(carried, host::KIND_VARIABLE)) {
                for (const auto& other : looked_up(along)) {
                    if (other != carried) need(other);
                }
            }
        }
    }
    log.resize(logged);
    std::vector<std::string> ordered;
    // Given in declaration order, whatever order they were found in.
    for (const auto& item : host_.model->items->InOrder()) {
        const auto [name, kind] = KeyOf(item->Id());
        if (kind == host::KIND_VARIABLE && needed.contains(name)) ordered.emplace_back(name);
    }
    return ordered;
}

// Reads in rounds, because a value just read can change what a computation looks up. Say A is
// needed first; once read, it turns on a condition that looks up B, the second round reads B, and
// the third finds nothing left.
AccessResult DeviceAccess::ReadNeeded(const std::vector<std::shared_ptr<ItemImpl>>& items) {
    AccessResult result;
    // Each round reads only what no round before tried, so the rounds end.
    while (true) {
        std::vector<std::string> wanted;
        for (const auto& name : Needs(items)) {
            if (ReadOf(name) && !device_.HoldsFromDevice(name) && !tried_.contains(name)) wanted.push_back(name);
        }
        if (wanted.empty()) break;
        // Marked before the read, so a variable that fails is not asked for again. The marks
        // outlast this call, so a later call does not try it again either.
        tried_.insert(wanted.begin(), wanted.end());
        const AccessResult round = ReadEach(wanted);
        // The first round's error is kept and later rounds still run, unless the link is lost.
        if (!round.Ok() && result.Ok()) result = round;
        if (round.link_lost) {
            result.link_lost = true;
            break;
        }
    }
    return result;
}

// The commands an upload would send, in order, with nothing sent: the identity first, then the
// plan UploadVariables would use.
std::vector<CommandRoute> DeviceAccess::UploadCover() {
    std::vector<CommandRoute> routes{{kReadUniqueIdentifier, std::nullopt}};
    for (const auto& [name, read] : Cover(VariablesInMenu(host_, kUploadMenu), BroughtByIdentity()).cover) {
        routes.push_back(read->route);
    }
    return routes;
}

AccessResult DeviceAccess::Identify(uint8_t polling_address) {
    // Connects instead of sending a route, so the count of unanswered sends is not touched and the
    // runtime is not told.
    const DeviceReply identity = SendWithRetries([&] { return device_.Connect(polling_address); },
                                                 kReadUniqueIdentifier, HostRetries(), policy.send_retries, nullptr);
    // Values taken settle it, even if the reply also carries a response code.
    if (identity.values_taken) return {identity, ""};
    std::string error = identity.answered ? "the device's identity could not be read" : "no device answered command 0";
    if (!identity.problem.empty()) error += " (" + identity.problem + ")";
    return {identity, error};
}

AccessResult DeviceAccess::Upload() {
    AccessResult identity = Identify();
    // Without an identity no variables are read, and the identity's error is the upload's.
    if (!identity.Ok()) return identity;
    return UploadVariables();
}

// What the identity's reply brought counts as read.
AccessResult DeviceAccess::UploadVariables() {
    // Assumes the identity has been read before, as Upload does. Menu variables it brought are not
    // sent for again, but their post-read actions still run, since ReadCovering treats fresh names
    // as read.
    NameSet fresh = BroughtByIdentity();
    return ReadCovering(VariablesInMenu(host_, kUploadMenu), fresh);
}

}  // namespace hartcomps
