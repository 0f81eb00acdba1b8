/*
 * Runs device methods: it answers the calls a method makes on its context and works out how the
 * run ended. MethodRuntime holds what belongs to the run, such as the accepted commands, the last
 * text shown and the outcome, and hands the model a maker of MethodContextImpl objects that refer
 * back to it. Prompts go through Answered, which decides between the user and the host, and
 * commands go through Transmit, which reports the reply to the runtime. The first outcome decided
 * stands, and Run returns it at the end.
 */
#include "hartcomps/runtime/method_runtime.h"

#include <cmath>
#include <cstdlib>

#include "hartcomps/model/commands.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/model/methods.h"
#include "hartcomps/runtime/send_text.h"
#include "hartcomps/model/trace_text.h"
#include "hartcomps/model/value_limits.h"
#include "hartcomps/model/value_text.h"
#include "hartcomps/model/variables.h"

namespace hartcomps {

namespace {

constexpr int32_t kReadAdditionalStatus = 48;

// Send and GetMoreStatus return 0 when the device answered, 1 when nothing came back.
bool Taken(const DeviceReply& reply) { return reply.answered && reply.refused.empty(); }

}  // namespace

void MethodRuntime::NoteSend(int32_t command, const DeviceReply& reply, bool again) const {
    // Without a transcript callback nothing is formatted, so SendText costs nothing then.
    if (transcript) transcript("send " + SendText(host, language, command, reply) + (again ? "; again" : ""));
}

// ---- Runtime --------------------------------------------------------------------

const char* MethodEndText(MethodEnd end) {
    switch (end) {
        case MethodEnd::kCompleted: return "completed";
        case MethodEnd::kCancelled: return "cancelled by the user";
        case MethodEnd::kAborted: return "aborted by the method";
        case MethodEnd::kCommunicationFailed: return "communication failed";
    }
    // Reached only by a value outside the enumerators. Without a default case a compiler can warn
    // when a new one is not handled above.
    return "?";
}

MethodOutcome MethodRuntime::Run(const std::string& method, bool in_abort) {
    // A method run inside another (an edit action of a value read for it)
    // hands the model back to the outer one.
    struct Attach {
        HostModel& host;
        MethodContextMaker outer;
        // The outer maker is copied before it is replaced, and the destructor puts it back, also
        // when the method body throws.
        Attach(HostModel& h, MethodRuntime* r) : host(h), outer(h.model->method_contexts) {
            host.model->method_contexts = r->Contexts();
        }
        ~Attach() { host.model->method_contexts = std::move(outer); }
    } attach(host, this);
    // What an earlier run left behind must not decide this one. The variable ids are not reset, so
    // an id handed out before keeps its meaning.
    outcome_.reset();
    failed_send_.reset();
    last_shown_.clear();
    reason_from_abort_path_ = false;
    abort_path_ = in_abort;
    accepted_sends_.clear();
    host::ObjectPtr obj = host.factory->MakeMethodDef();
    host.component->ExecuteMethodBody(host.kernel, host.model, method, obj, in_abort);
    // Nothing decided an end, so the default MethodOutcome is returned.
    return outcome_.value_or(MethodOutcome{});
}

// The maker keeps a pointer to this runtime and each context a reference to it, so the runtime has
// to outlive both.
MethodContextMaker MethodRuntime::Contexts() {
    return [this](SessionPtr session, const std::string& method) {
        auto context = MakeObject<MethodContextImpl>(std::move(session), *this, method);
        return std::static_pointer_cast<host::Object>(std::static_pointer_cast<host::MethodContext>(context));
    };
}

// Taking the request uses it up: one cancel ends one prompt. Without a cancel source nothing is
// ever pending.
bool MethodRuntime::CancelPending() { return cancel && cancel->Take(); }

// Remembers the text as the reason for an abort that may follow. After Aborted has set
// reason_from_abort_path_, the first text that is not empty replaces the reason already recorded,
// and later texts leave it alone.
void MethodRuntime::Shown(const std::string& text) {
    last_shown_ = text;
    if (reason_from_abort_path_ && !text.empty() && outcome_) {
        outcome_->reason = text;
        reason_from_abort_path_ = false;
    }
}

// The newest reply alone says whether a send has failed, so a good reply clears an earlier
// failure. A communication error comes before the response code. A nonzero code with its values
// taken is no failure, so that command still joins accepted_sends_.
void MethodRuntime::Replied(int32_t command, const DeviceReply& reply) {
    failed_send_.reset();
    if (reply.comm_status != 0) {
        failed_send_ = MethodEnd::kCommunicationFailed;
    } else if (reply.response_code != 0 && !reply.values_taken) {
        failed_send_ = MethodEnd::kAborted;  // an error-type response code: refused
    }
    if (!failed_send_ && Taken(reply)) accepted_sends_.push_back(command);
}

// Looks at accepted commands from index `from` up to but not including `to`. With a read followed
// by a write, (0, 1) gives false and (0, 2) gives true. A command without a stated operation
// counts as a read, and one the host has no definition for is passed over.
bool MethodRuntime::ChangedDevice(size_t from, size_t to) {
    constexpr int32_t kRead = 0;
    for (size_t i = from; i < to && i < accepted_sends_.size(); ++i) {
        const auto item = host.FindCommand(accepted_sends_[i]);
        const auto* def = item ? ExactlyAs<const CommandDefImpl>(item->DefinitionObject().get()) : nullptr;
        if (def && def->operation.value_or(kRead) != kRead) return true;
    }
    return false;
}

void MethodRuntime::Aborted(size_t list_changed_at, bool abort_methods) {
    if (outcome_) return;
    if (failed_send_) {
        Decide(*failed_send_, last_shown_);
        return;
    }
    // The abort may be the way the method hands over to its abort methods after its work is done:
    // the device was changed before the abort list was last changed, and not since. With a write
    // and then a read accepted and list_changed_at 1, (0, 1) finds the write and (1, 2) finds
    // nothing, so no abort is recorded. A write after index 1 would make it one.
    const bool hands_over = abort_methods && ChangedDevice(0, list_changed_at) &&
                            !ChangedDevice(list_changed_at, accepted_sends_.size());
    if (hands_over) return;
    Decide(MethodEnd::kAborted, last_shown_);
    reason_from_abort_path_ = abort_methods;  // they say why
}

// Nothing means that the user is to be asked, true is an OK and false a cancel. On an unattended
// abort path messages and waits are confirmed so that the abort method can go on, but an entry is
// cancelled, since the host has no value to give. Elsewhere it answers just a wait after the input
// has ended: OK if the method has changed the device, so that it can finish, and cancel if it has
// not.
std::optional<bool> MethodRuntime::HostAnswer(Prompt prompt) {
    if (!host_answers_for_nobody) return std::nullopt;
    if (abort_path_ && (!user.Attended() || (cancel && cancel->Unattended()))) return prompt != Prompt::kEntry;
    if (prompt == Prompt::kWait && user.InputEnded()) return ChangedDevice(0, accepted_sends_.size());
    return std::nullopt;
}

void MethodRuntime::Decide(MethodEnd end, const std::string& reason) {
    // The first end is the cause, and what fails afterwards does not replace it.
    if (!outcome_) outcome_ = MethodOutcome{end, reason};
}

int32_t MethodRuntime::IdOf(const std::string& variable) {
    auto found = ids_.find(variable);
    if (found != ids_.end()) return found->second;
    names_.push_back(variable);
    // Ids count from 1 and are the position in names_ plus one: the first variable gets 1 and is
    // found again at names_[0]. Names are only ever appended, or ids already handed out would
    // point to others.
    const int32_t id = static_cast<int32_t>(names_.size());
    ids_.emplace(variable, id);
    return id;
}

std::optional<std::string> MethodRuntime::VariableWithId(int32_t id) const {
    if (id < 1 || static_cast<size_t>(id) > names_.size()) return std::nullopt;
    return names_[static_cast<size_t>(id) - 1];
}

// ---- Context --------------------------------------------------------------------

namespace {

// Empty parts are kept, because the position of an option is the answer the method gets: "a;;b"
// gives three options with b at index 2. An empty text gives one empty option, so the list is
// never empty.
std::vector<std::string> SplitOptions(const std::string& options) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t semicolon; (semicolon = options.find(';', start)) != std::string::npos; start = semicolon + 1) {
        out.push_back(options.substr(start, semicolon - start));
    }
    out.push_back(options.substr(start));
    return out;
}

// Writes a setting as the call that made it, e.g. "SetDeviceStatusAction(16, 1)" for the values 16
// and 1.
std::string Setting(const char* operation, std::initializer_list<int32_t> values) {
    std::string text = std::string(operation) + "(";
    const char* separator = "";
    for (int32_t v : values) {
        text += separator + std::to_string(v);
        separator = ", ";
    }
    return text + ")";
}

}  // namespace

std::string MethodContextImpl::Language(std::string_view display_text) const {
    return InLanguage(display_text, runtime_.language);
}

// Markers: %{N} the value of the variable whose id is ids[N], %[L]{N} its
// label, %[fmt]{local} a local printed with that printf format.
std::string MethodContextImpl::PromptText(const std::string& prompt, const host::Variant& ids) const {
    // The language is chosen before the markers are looked for, so that just the text to be shown
    // is expanded and no value is read for another language.
    const std::string text = Language(prompt);
    std::string out;
    HostModel& host = runtime_.host;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        size_t j = i + 1;
        std::string modifier;
        if (j < text.size() && text[j] == '[') {
            const size_t close = text.find(']', j);
            if (close == std::string::npos) break;
            modifier = text.substr(j + 1, close - j - 1);
            j = close + 1;
        }
        if (j >= text.size() || text[j] != '{') {
            // No marker after all: the % is copied as it stands and the scan goes on right behind
            // it, so "50% done" comes out unchanged.
            out += text[i++];
            continue;
        }
        const size_t close = text.find('}', j);
        if (close == std::string::npos) {
            out += text.substr(i);
            break;
        }
        const std::string key = text.substr(j + 1, close - j - 1);
        i = close + 1;
        // A key of digits is an index into ids, unless a printf format stands before it; then it
        // is looked up as the name of a local like other keys.
        const bool numeric = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
        if (numeric && (modifier.empty() || modifier == "L")) {
            const size_t index = std::strtoul(key.c_str(), nullptr, 10);
            std::optional<std::string> variable;
            // With ids {7, 9}, %{1} picks id 9, the ninth name given out by IdOf. An index past
            // the end leaves the variable unset, and the marker becomes "?".
            if (ids.GetType() == host::Variant::Type::LongArray && index < ids.AsLongArray().size()) {
                variable = runtime_.VariableWithId(ids.AsLongArray()[index]);
            }
            if (!variable || !host.Find(*variable, host::KIND_VARIABLE)) {
                out += "?";
            } else {
                if (modifier == "L") {
                    // The label comes from the description and not from the device, so it needs no
                    // BeforeValue.
                    out += LabelText(host, *variable, runtime_.language);
                } else {
                    if (runtime_.BeforeValue(*variable)) {
                        out += ValueText(host, *variable, runtime_.language);
                    } else {
                        out += kUnknownValueText;
                        // The failure is recorded, but the prompt is still completed with a
                        // placeholder. Unlike NotRead, this neither shows a message nor aborts.
                        runtime_.Lost(NotReadText(*variable));
                    }
                }
            }
            continue;
        }
        // A local, by name, from the locals handed over last.
        host::Variant local;
        // ItemByKey throws for a name that is not among the locals. That must not end the method,
        // so it leads to "?" just as a local that is no number does.
        bool found = false;
        if (locals_) {
            try {
                local = locals_->ItemByKey(key);
                found = true;
            } catch (const host::Error&) {
            }
        }
        if (!found || !local.IsNumeric()) {
            out += "?";
        } else {
            out += FormatNumber(modifier.empty() ? "%G" : modifier, local.ToNumber());
        }
    }
    return out;
}

// Changes the value the host holds and sends nothing. A variable the host does not know is refused
// with false, which the Assign methods pass on as ok and EnterValue reports as "no such variable".
bool MethodContextImpl::Store(const std::string& variable, double value) {
    if (!runtime_.host.Find(variable, host::KIND_VARIABLE)) return false;
    runtime_.host.values->Set(variable, NaturalValue(runtime_.host, variable, value));
    runtime_.Given(variable);
    return true;
}

// Gives the description of the entry whose value equals `bit`, or an empty text when the variable
// has no type or no such entry.
std::string MethodContextImpl::BitText(const std::string& variable, int32_t bit) const {
    if (const TypeDefImpl* type = TypeOfVariable(runtime_.host, variable)) {
        for (const auto& [value, entry] : type->bit_enum_values) {
            auto* e = ExactlyAs<BitEnumValueImpl>(entry.get());
            if (e && value == bit) return e->description.str();
        }
    }
    return "";
}

void MethodContextImpl::Show(const std::string& text) {
    runtime_.Shown(text);
    runtime_.user.Show(text);
}

bool MethodContextImpl::IsAborted() {
    Call call(*this, "IsAborted");
    return call.Returns(aborted);
}

host::ItemIdListPtr MethodContextImpl::AbortMethods() {
    Call call(*this, "AbortMethods");
    // The list keeps the order in which the methods were added, and a method added twice appears
    // twice.
    auto list = MakeObject<ItemIdListImpl>(GetSessionPtr());
    for (const auto& method : abort_methods) {
        auto id = MakeObject<ItemIdImpl>(GetSessionPtr());
        id->name = Keep(method);
        id->kind = host::KIND_METHOD;
        list->entries.push_back({id, 0});
    }
    return call.Returns(host::ItemIdListPtr(list));
}

void MethodContextImpl::SetResponseCodeAction(int32_t selector, int32_t action) {
    Call call(*this, "SetResponseCodeAction", selector, action);
    settings.push_back(Setting("SetResponseCodeAction", {selector, action}));
    // Pairs are added and not replaced, so a second call for the same selector leaves both in the
    // list, in the order of the calls. The same holds for the other selector and mask lists.
    // send_handling is used by Send, while the Xmtr settings go to xmtr_handling, which
    // GetMoreStatus uses.
    send_handling.response_codes.emplace_back(selector, action);
}

void MethodContextImpl::SetDeviceStatusAction(int32_t mask, int32_t action) {
    Call call(*this, "SetDeviceStatusAction", mask, action);
    settings.push_back(Setting("SetDeviceStatusAction", {mask, action}));
    send_handling.device_status.emplace_back(mask, action);
}

void MethodContextImpl::SetXmtrResponseCodeAction(int32_t selector, int32_t action) {
    Call call(*this, "SetXmtrResponseCodeAction", selector, action);
    settings.push_back(Setting("SetXmtrResponseCodeAction", {selector, action}));
    xmtr_handling.response_codes.emplace_back(selector, action);
}

void MethodContextImpl::SetXmtrDeviceStatusAction(int32_t mask, int32_t action) {
    Call call(*this, "SetXmtrDeviceStatusAction", mask, action);
    settings.push_back(Setting("SetXmtrDeviceStatusAction", {mask, action}));
    xmtr_handling.device_status.emplace_back(mask, action);
}

void MethodContextImpl::SetCommErrorAction(int32_t action) {
    Call call(*this, "SetCommErrorAction", action);
    settings.push_back(Setting("SetCommErrorAction", {action}));
    // A single value, unlike the lists above: the last call counts.
    send_handling.comm_error = action;
}

void MethodContextImpl::SetNoDeviceAction(int32_t action) {
    Call call(*this, "SetNoDeviceAction", action);
    settings.push_back(Setting("SetNoDeviceAction", {action}));
    send_handling.no_device = action;
}

void MethodContextImpl::SetXmtrCommErrorAction(int32_t action) {
    Call call(*this, "SetXmtrCommErrorAction", action);
    settings.push_back(Setting("SetXmtrCommErrorAction", {action}));
    xmtr_handling.comm_error = action;
}

void MethodContextImpl::SetXmtrNoDeviceAction(int32_t action) {
    Call call(*this, "SetXmtrNoDeviceAction", action);
    settings.push_back(Setting("SetXmtrNoDeviceAction", {action}));
    xmtr_handling.no_device = action;
}

// Uses up a pending cancel request and tells the user which prompt it ended. The note goes
// straight to the user and not through Shown, so it does not become the reason of an abort.
bool MethodContextImpl::Interrupted(const std::string& text) {
    if (!runtime_.CancelPending()) return false;
    runtime_.user.Show("Interrupted: \"" + text + "\" cancelled");
    return true;
}

void MethodContextImpl::Cancel() {
    runtime_.Cancelled();
    Abort();
}

void MethodContextImpl::Abort() {
    // The flag does not stop the method by itself: the call in progress still returns normally,
    // and IsAborted and the results of Acknowledge and Delay report it.
    aborted = true;
    runtime_.AbortPathBegins();
}

// Gets one answer for a prompt, and `ask` puts it to the user. The host is consulted first, so
// that nobody is asked on an unattended abort path, and again after a failed answer, because
// asking may be what showed that the input has ended. A pending cancel ends the prompt without
// asking. If the host has no answer either, the user has cancelled and the method is aborted.
bool MethodContextImpl::Answered(const std::string& text, MethodRuntime::Prompt prompt, int32_t seconds,
                                 const std::function<bool()>& ask) {
    if (const auto host = runtime_.HostAnswer(prompt)) return HostAnswered(text, prompt, seconds, *host);
    if (!Interrupted(text) && ask()) return true;
    // The input ended at this prompt, or the user asked to finish unattended.
    if (const auto host = runtime_.HostAnswer(prompt)) return HostAnswered(text, prompt, seconds, *host);
    Cancel();
    return false;
}

bool MethodContextImpl::HostAnswered(const std::string& text, MethodRuntime::Prompt prompt, int32_t seconds,
                                     bool ok) {
    runtime_.CancelPending();  // nobody is there to be interrupted
    const bool wait = prompt == MethodRuntime::Prompt::kWait;
    if (ok && wait) {
        runtime_.user.Wait(seconds, text);
        return true;
    }
    // Outside the abort path HostAnswer decides nothing but a wait at the end of the input, so
    // these two reasons cover both cases. A message "Done" confirmed on the abort path is shown as
    // "Done [OK: nobody to answer]".
    const char* why = runtime_.InAbortPath() ? "nobody to answer" : "the input ended";
    runtime_.user.Show(text + (text.empty() ? "" : " ") + "[" + (ok ? "OK" : "cancel") + ": " + why + "]");
    if (ok) return true;
    if (runtime_.InAbortPath()) {
        Abort();  // the abort method goes on: it handles a cancelled prompt
    } else {
        Cancel();  // a wait at the end of the input, before the method changed anything
    }
    return false;
}

int32_t MethodContextImpl::Acknowledge(const std::string& prompt, const host::Variant& ids) {
    Call call(*this, "Acknowledge", prompt, ids);
    const std::string text = PromptText(prompt, ids);
    // Noted before the prompt is put, so that the runtime already knows this text if the prompt
    // ends the run.
    runtime_.Shown(text);
    Answered(text, MethodRuntime::Prompt::kMessage, 0, [&] { return runtime_.user.Acknowledge(text); });
    // The result follows the abort flag and not this answer, so a message confirmed while the flag
    // is set still returns 1.
    return call.Returns(aborted ? int32_t{1} : int32_t{0});
}

void MethodContextImpl::AddAbortMethod(const std::string& method, bool& ok) {
    Call call(*this, "AddAbortMethod", method);
    // A method the host does not know is reported through ok and stays out of the list.
    ok = runtime_.host.Find(method, host::KIND_METHOD) != nullptr;
    if (ok) abort_methods.push_back(method);
    AbortListChanged();
    call.Returns(ok);
}

void MethodContextImpl::AssignInt(const std::string& variable, int16_t value, bool& ok) {
    Call call(*this, "AssignInt", variable, value);
    ok = call.Returns(Store(variable, value));
}

void MethodContextImpl::AssignLong(const std::string& variable, int32_t value, bool& ok) {
    Call call(*this, "AssignLong", variable, value);
    ok = call.Returns(Store(variable, value));
}

void MethodContextImpl::AssignFloat(const std::string& variable, float value, bool& ok) {
    Call call(*this, "AssignFloat", variable, value);
    ok = call.Returns(Store(variable, value));
}

int32_t MethodContextImpl::Delay(int32_t seconds, const std::string& prompt, const host::Variant& ids) {
    Call call(*this, "Delay", seconds, prompt, ids);
    const std::string text = PromptText(prompt, ids);
    runtime_.Shown(text);
    Answered(text, MethodRuntime::Prompt::kWait, seconds, [&] { return runtime_.user.Delay(seconds, text); });
    return call.Returns(aborted ? int32_t{1} : int32_t{0});
}

int32_t MethodContextImpl::DisplayCommStatus(int32_t bit) {
    Call call(*this, "DisplayCommStatus", bit);
    // A bit without a description gives an empty text, which also clears the last text shown.
    Show(Language(BitText("comm_status", bit)));
    return call.Returns(int32_t{0});
}

int32_t MethodContextImpl::DisplayResponseStatus(int32_t command, int32_t code) {
    Call call(*this, "DisplayResponseStatus", command, code);
    // This general text remains when the command, its definition or the code is unknown to the
    // host, e.g. "Response code 5 of command 35".
    std::string text = "Response code " + std::to_string(code) + " of command " + std::to_string(command);
    if (const auto item = runtime_.host.FindCommand(command)) {
        const auto* def = ExactlyAs<const CommandDefImpl>(item->DefinitionObject().get());
        if (const ResponseCodeImpl* rc = def ? FindResponseCode(*def, code) : nullptr) text = Language(rc->description);
    }
    Show(text);
    return call.Returns(int32_t{0});
}

int32_t MethodContextImpl::DisplayXmtrStatus(const std::string& variable, int32_t bit) {
    Call call(*this, "DisplayXmtrStatus", variable, bit);
    Show(Language(BitText(variable, bit)));
    return call.Returns(int32_t{0});
}

double MethodContextImpl::GetFloatValue(const std::string& variable) {
    Call call(*this, "GetFloatValue", variable);
    // A value that could not be read aborts the method, but the call still has to return a number:
    // whatever the host holds, or 0 if that is not numeric.
    Known(variable);
    const host::Variant value = runtime_.host.values->Get(variable);
    return call.Returns(value.IsNumeric() ? value.ToNumber() : 0.0);
}

int32_t MethodContextImpl::EditDeviceValue(const std::string& prompt, const host::Variant& ids,
                                           const std::string& variable) {
    Call call(*this, "EditDeviceValue", prompt, ids, variable);
    const bool known = runtime_.BeforeValue(variable);
    const std::string text = PromptText(prompt, ids);
    // An entry is no explanation, so the last text is cleared. Otherwise a later abort would give
    // an older message as its reason.
    runtime_.Shown("");
    const bool stored =
        Answered(text, MethodRuntime::Prompt::kEntry, 0, [&] { return EnterValue(text, variable, known); });
    if (!known) NotRead(variable);  // the entry was shown with the value unknown: the run has failed
    return call.Returns(stored ? int32_t{0} : int32_t{1});
}

// Asks until a value is stored or the entry is cancelled, and tells the user after each refused
// text what was wrong with it. True means that the host holds a value for the variable, either a
// new one or the one kept.
bool MethodContextImpl::EnterValue(const std::string& text, const std::string& variable, bool known) {
    for (;;) {
        const auto entered = runtime_.user.Enter(
            text, variable, known ? ValueText(runtime_.host, variable, runtime_.language) : kUnknownValueText);
        if (!entered) return false;
        if (entered->empty()) {  // the value shown is kept
            if (known && !runtime_.host.values->Get(variable).IsEmpty()) return true;
            runtime_.user.Show("The host holds no value of " + LabelText(runtime_.host, variable, runtime_.language) +
                               " to keep: type one");
            continue;
        }
        char* end = nullptr;
        const double value = std::strtod(entered->c_str(), &end);
        std::optional<std::string> problem;
        // The number has to fill the whole text: for "12abc" strtod stops at the a, and for a text
        // without a number it does not move at all. Infinity and NaN are refused as well.
        if (end == entered->c_str() || *end != '\0' || !std::isfinite(value)) {
            problem = "not a number";
        } else if (runtime_.check_limits) {
            problem = ValueProblem(runtime_.host, variable, host::Variant::Double(value), runtime_.language);
        }
        // Store is tried only when no problem was found, so if `problem` is still empty below, the
        // host does not know the variable.
        if (!problem && Store(variable, value)) return true;
        runtime_.user.Show("'" + *entered + "' is not a value for " + LabelText(runtime_.host, variable, runtime_.language) +
                           ": " + problem.value_or("no such variable"));
    }
}

int32_t MethodContextImpl::GetMoreStatus(host::ByteBufferPtr status, host::ByteBufferPtr xmtr_status) {
    Call call(*this, "GetMoreStatus", status, xmtr_status);
    const DeviceReply reply = Transmit(kReadAdditionalStatus, xmtr_handling);
    auto* s = ExactlyAs<ByteBufferImpl>(status.get());
    auto* x = ExactlyAs<ByteBufferImpl>(xmtr_status.get());
    // A buffer with fewer than three bytes is left untouched. Otherwise it is filled even when no
    // device answered, so the method can look at the communication status.
    if (s && s->bytes.size() >= 3) {
        s->bytes[0] = reply.response_code;
        s->bytes[1] = reply.comm_status;
        s->bytes[2] = reply.device_status;
    }
    if (x) {
        // At most four bytes are filled, fewer if the buffer is shorter, from the values the host
        // holds after the command. A value that is not numeric gives 0, and a larger number keeps
        // its low byte: 300 becomes 44.
        for (size_t i = 0; i < x->bytes.size() && i < 4; ++i) {
            const host::Variant v = runtime_.host.values->Get("xmtr_specific_status_" + std::to_string(i));
            x->bytes[i] = v.IsNumeric() ? static_cast<uint8_t>(static_cast<long long>(v.ToNumber()) & 0xFF) : 0;
        }
    }
    return call.Returns(Taken(reply) ? int32_t{0} : int32_t{1});
}

void MethodContextImpl::GetStatusCodeString(const std::string& variable, int32_t value, std::string& text) {
    Call call(*this, "GetStatusCodeString", variable, value);
    text = call.Returns(BitText(variable, value));
}

int16_t MethodContextImpl::GetEditValue() {
    Call call(*this, "GetEditValue");
    const host::Variant v = runtime_.edit_value.value_or(host::Variant());
    // The fraction is cut off and not rounded, so 3.9 gives 3, and without an edit value the
    // result is 0. GetIntValue converts in the same way.
    return call.Returns(static_cast<int16_t>(v.IsNumeric() ? static_cast<long long>(v.ToNumber()) : 0));
}

void MethodContextImpl::SetEditValue(int16_t value) {
    Call call(*this, "SetEditValue", value);
    // Kept in the runtime and not in this context, so whoever runs the edit action can read the
    // new value from there.
    runtime_.edit_value = host::Variant::Integer(value);
}

void MethodContextImpl::GetIntValue(const std::string& variable, int16_t& value) {
    Call call(*this, "GetIntValue", variable);
    Known(variable);
    const host::Variant v = runtime_.host.values->Get(variable);
    value = call.Returns(static_cast<int16_t>(v.IsNumeric() ? static_cast<long long>(v.ToNumber()) : 0));
}

void MethodContextImpl::ProcessAbort() {
    Call call(*this, "ProcessAbort");
    // The outcome is judged from the sends and texts so far before the abort path begins. An end
    // decided earlier, such as a cancel, is not replaced.
    runtime_.Aborted(list_changed_at, !abort_methods.empty());
    Abort();
}

void MethodContextImpl::RemoveAllAbortMethods() {
    Call call(*this, "RemoveAllAbortMethods");
    abort_methods.clear();
    AbortListChanged();
}

int32_t MethodContextImpl::SelectFromList(const std::string& prompt, const host::Variant& ids,
                                          const std::string& options) {
    Call call(*this, "SelectFromList", prompt, ids, options);
    const std::string text = PromptText(prompt, ids);
    runtime_.Shown("");
    std::optional<int32_t> chosen;
    Answered(text, MethodRuntime::Prompt::kEntry, 0, [&] {
        // The language is picked from the whole list before it is split, so that the indexes count
        // the options the user sees.
        chosen = runtime_.user.Select(text, SplitOptions(Language(options)));
        return chosen.has_value();
    });
    // The index counts from 0, and -1 stands for a cancelled choice. The host never chooses for an
    // absent user, because it cancels entries.
    return call.Returns(chosen.value_or(int32_t{-1}));
}

int32_t MethodContextImpl::Send(int32_t command, host::ByteBufferPtr status) {
    Call call(*this, "Send", command, status);
    const DeviceReply reply = Transmit(command, send_handling);
    if (auto* s = ExactlyAs<ByteBufferImpl>(status.get()); s && s->bytes.size() >= 3) {
        s->bytes[0] = reply.response_code;
        s->bytes[1] = reply.comm_status;
        s->bytes[2] = reply.device_status;
    }
    // 0 means that the device answered, even with an error code. The method has to look for that
    // in the status bytes.
    return call.Returns(Taken(reply) ? int32_t{0} : int32_t{1});
}

// Gives the label of the first variable in the request whose value cannot be had, or nothing if
// the command can go out. Without request_variables nothing is checked.
std::optional<std::string> MethodContextImpl::UnreadInRequest(int32_t command) {
    if (!runtime_.request_variables) return std::nullopt;
    for (const auto& variable : runtime_.request_variables(command)) {
        if (!runtime_.BeforeValue(variable)) return LabelText(runtime_.host, variable, runtime_.language);
    }
    return std::nullopt;
}

// The common path of Send and GetMoreStatus. A request with an unread value is refused before
// anything is sent, so that the device is not given a value nobody knows. Otherwise
// SendWithRetries sends it with the given handling and reports attempts to the transcript. A
// command that was refused or not answered is shown, recorded as lost and aborts the method,
// whereas a reply with an error code goes back to the caller.
DeviceReply MethodContextImpl::Transmit(int32_t command, const SendHandling& handling) {
    DeviceReply reply;
    if (const auto unread = UnreadInRequest(command)) {
        reply.refused = "the value of " + *unread + " could not be read from the device";
    } else {
        reply = SendWithRetries(runtime_.device, command, handling, retry_count,
                                [this](int32_t sent, const DeviceReply& reply, bool again) {
                                    runtime_.NoteSend(sent, reply, again);
                                });
    }
    // Runs for refused commands too. These clear the previous failure but are not added to
    // accepted_sends_, so they never count as a change of the device.
    runtime_.Replied(command, reply);
    if (!reply.refused.empty() || !reply.answered) {
        const std::string text = reply.refused.empty()
                                     ? "No device answered command " + std::to_string(command)
                                     : "Command " + std::to_string(command) + " not sent: " + reply.refused;
        Show(text);
        runtime_.Lost(text);
        Abort();
    }
    return reply;
}

std::string MethodContextImpl::NotReadText(const std::string& variable) const {
    return "The value of " + LabelText(runtime_.host, variable, runtime_.language) +
           " could not be read from the device";
}

// For a value the method itself needs: the user sees the reason, the runtime records it and the
// method is aborted.
void MethodContextImpl::NotRead(const std::string& variable) {
    const std::string text = NotReadText(variable);
    Show(text);
    runtime_.Lost(text);
    Abort();
}

bool MethodContextImpl::Known(const std::string& variable) {
    if (runtime_.BeforeValue(variable)) return true;
    NotRead(variable);
    return false;
}

void MethodContextImpl::SetRetryCount(int32_t count) {
    Call call(*this, "SetRetryCount", count);
    // Transmit uses this count for Send and GetMoreStatus alike, from the next command on.
    retry_count = count;
    settings.push_back(Setting("SetRetryCount", {count}));
}

void MethodContextImpl::GetVariableId(const std::string& variable, int32_t& id) {
    Call call(*this, "GetVariableId", variable);
    // A name the host does not know gets an id too. PromptText checks the variable when the id is
    // used and prints "?" for it.
    id = call.Returns(runtime_.IdOf(variable));
}

void MethodContextImpl::SetLocals(host::AutomationCollectionPtr locals) {
    Call call(*this, "SetLocals", locals);
    // Replaces the locals of the previous call. PromptText looks names up in this collection, so
    // the method has to hand over its locals before a prompt that prints them.
    locals_ = std::move(locals);
}

}  // namespace hartcomps
