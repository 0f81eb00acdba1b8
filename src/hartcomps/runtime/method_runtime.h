// The host's method runtime: the MethodContext a method body drives, with a
// pluggable user (who reads prompts and answers them) and a pluggable device
// link (which carries a command to the device and back).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hartcomps/model/display_text.h"
#include "hartcomps/model/items.h"
#include "hartcomps/model/kernel.h"
#include "hartcomps/runtime/cancel_request.h"
#include "hartcomps/wire/command_channel.h"

namespace hartcomps {

class HostModel;

// The person in front of the host. A prompt that returns "cancel" aborts the run.
class MethodUser {
public:
    virtual ~MethodUser() = default;
    virtual bool Acknowledge(const std::string& text) = 0;  // false: cancelled
    virtual std::optional<int32_t> Select(const std::string& text, const std::vector<std::string>& options) = 0;
    // A value typed for `variable`, whose value is shown as `current`;
    // empty: keep that value; nullopt: cancelled.
    virtual std::optional<std::string> Enter(const std::string& text, const std::string& variable,
                                             const std::string& current) = 0;
    virtual bool Delay(int32_t seconds, const std::string& text) = 0;  // false: cancelled
    virtual void Show(const std::string& text) = 0;                    // a message, nothing to answer
    // A wait that nobody can end: shown, and waited as the user's waits are.
    virtual void Wait(int32_t seconds, const std::string& text) = 0;
    // A prompt met the end of the input (or of the answers): nothing more will come.
    virtual bool InputEnded() const = 0;
    // Someone can still answer the prompts.
    virtual bool Attended() const { return !InputEnded(); }
};

// How a method run ended, as the host saw it:
// - cancelled: the user cancelled a prompt (also by the end of the input,
//   an interrupt, or an answer script that ran out or did not fit);
// - communication failed: a send no device answered or that could not go
//   out, or the method stopped after a communication error;
// - aborted by the method: it stopped after the device refused a command,
//   or stopped itself, its abort methods undoing or explaining (a refusal
//   such as write protection);
// - completed: the body ran to its end, or handed over to the follow-up
//   methods it registered (that is how a calibration ends).
// A method hands over when it aborts with abort methods that it registered
// after its last change of the device (an accepted write or command), in a
// run that changed the device: they carry the change on. Abort methods
// registered before that change undo it; in a run that changed nothing they
// can only say why nothing was done.
// The first of these that happens in a run stands.
enum class MethodEnd { kCompleted, kCancelled, kAborted, kCommunicationFailed };
const char* MethodEndText(MethodEnd end);

struct MethodOutcome {
    MethodEnd end = MethodEnd::kCompleted;
    std::string reason{};  // what the user was shown last about it, if anything
};

// Shared by every context of one host: the user, the device, the language,
// the ids of variables, the edit value, and a transcript of what happened.
class MethodRuntime {
public:
    MethodRuntime(HostModel& host, MethodUser& user, CommandChannel& device, Language language = Language::English)
        : host(host), user(user), device(device), language(language) {}

    HostModel& host;
    MethodUser& user;
    CommandChannel& device;
    Language language;
    std::function<void(const std::string&)> transcript;  // each command sent, each message
    std::optional<host::Variant> edit_value;            // of the variable whose edit action runs
    bool check_limits = true;  // values entered must lie within the description's limits
    // Called before a variable's value is handed to the method or shown in a
    // prompt: a host on a device may read it first, and says false when it
    // holds no value of it that the device gave in this connection (the read
    // failed). Nothing by default: every value held counts.
    std::function<bool(const std::string& variable)> before_value;
    CancelRequest* cancel = nullptr;  // a cancel from outside the prompts: the next prompt takes it
    // The host answers what nobody can: in the abort path, once nobody is
    // there (the user's input ended or is no terminal, or the user asked to
    // finish unattended), messages are acknowledged, waits run and choices
    // and entries are cancelled; after the end of the input a wait runs once
    // the method changed the device, and is cancelled before.
    bool host_answers_for_nobody = false;

    // A stable id per variable name (the same name always gives the same id).
    int32_t IdOf(const std::string& variable);
    std::optional<std::string> VariableWithId(int32_t id) const;

    // The variables the request of a command carries as laid out now, its
    // index aside (a host on a device knows them): each must hold a value
    // the device gave, the user entered or the method set before it is sent.
    // Nothing by default.
    std::function<std::vector<std::string>(int32_t command)> request_variables;

    // False when the value held is none the device gave (before_value said
    // so); a value the user entered or the method set in this run is used as it is.
    bool BeforeValue(const std::string& variable) const {
        return given_.contains(variable) || !before_value || before_value(variable);
    }
    // The user entered, or the method set, a value of `variable`.
    void Given(const std::string& variable) { given_.insert(variable); }
    void Note(const std::string& line) const {
        if (transcript) transcript(line);
    }
    // "send 145 (v_zellkonstante) -> response 0, ..." with the status in words.
    void NoteSend(int32_t command, const DeviceReply& reply, bool again) const;

    // Runs a method's body as the host does from a menu entry or an edit
    // action (or, `in_abort`, as an abort method), and says how it ended; a
    // host error from the component comes through.
    MethodOutcome Run(const std::string& method, bool in_abort = false);
    // The contexts of this runtime, for the component model while methods can run.
    MethodContextMaker Contexts();

    // ---- What the contexts of a run report, for its outcome.
    // Before a prompt: true when a cancel from outside is pending (then taken).
    bool CancelPending();
    void Cancelled() { Decide(MethodEnd::kCancelled, ""); }
    // The user was shown `text`, or (empty) asked for an entry.
    void Shown(const std::string& text);
    // The outcome of a send of `command` the method received.
    void Replied(int32_t command, const DeviceReply& reply);
    // A send that ended the method: nothing could be taken from the device.
    void Lost(const std::string& text) { Decide(MethodEnd::kCommunicationFailed, text); }
    // A context was aborted: what runs from now on is the abort path.
    void AbortPathBegins() { abort_path_ = true; }
    // The method aborted itself, with `abort_methods` to run or none; its
    // abort list last changed after the first `list_changed_at` accepted sends.
    void Aborted(size_t list_changed_at, bool abort_methods);
    // Sends the device accepted so far in the run.
    size_t AcceptedSends() const { return accepted_sends_.size(); }

    // What the host answers in place of the user (see host_answers_for_nobody):
    // nothing when the user answers; true OK, or the wait runs; false cancel.
    enum class Prompt { kMessage, kWait, kEntry };  // kEntry: a choice or a value entry
    std::optional<bool> HostAnswer(Prompt prompt);
    bool InAbortPath() const { return abort_path_; }

private:
    void Decide(MethodEnd end, const std::string& reason);
    // Among the accepted sends [from, to): a write or a command (looked up
    // only when an outcome depends on it).
    bool ChangedDevice(size_t from, size_t to);

    std::set<std::string, std::less<>> given_;  // values entered or set in the run
    std::map<std::string, int32_t> ids_;
    std::vector<std::string> names_;
    std::optional<MethodOutcome> outcome_;  // of the run going on, once decided
    std::optional<MethodEnd> failed_send_;  // the last send failed: refused, or a communication error
    std::string last_shown_;
    bool reason_from_abort_path_ = false;  // the outcome's reason: the first text the abort methods show
    bool abort_path_ = false;
    std::vector<int32_t> accepted_sends_;  // the command numbers, in order
};

// One method run's context: its own abort list and aborted state.
class MethodContextImpl final : public Implements<host::MethodContext>, public host::MethodContextAux {
public:
    MethodContextImpl(SessionPtr s, MethodRuntime& runtime, std::string method)
        : Implements(std::move(s)), runtime_(runtime), method_(std::move(method)) {}
    const char* InterfaceName() const override { return "MethodContext"; }

    bool IsAborted() override;
    host::ItemIdListPtr AbortMethods() override;
    void SetResponseCodeAction(int32_t selector, int32_t action) override;
    void SetDeviceStatusAction(int32_t mask, int32_t action) override;
    void SetCommErrorAction(int32_t action) override;
    void SetNoDeviceAction(int32_t action) override;
    void SetXmtrResponseCodeAction(int32_t selector, int32_t action) override;
    void SetXmtrDeviceStatusAction(int32_t mask, int32_t action) override;
    void SetXmtrCommErrorAction(int32_t action) override;
    void SetXmtrNoDeviceAction(int32_t action) override;
    int32_t Acknowledge(const std::string& prompt, const host::Variant& ids) override;
    void AddAbortMethod(const std::string& method, bool& ok) override;
    void AssignInt(const std::string& variable, int16_t value, bool& ok) override;
    int32_t Delay(int32_t seconds, const std::string& prompt, const host::Variant& ids) override;
    int32_t DisplayCommStatus(int32_t bit) override;
    int32_t DisplayResponseStatus(int32_t command, int32_t code) override;
    int32_t DisplayXmtrStatus(const std::string& variable, int32_t bit) override;
    void AssignFloat(const std::string& variable, float value, bool& ok) override;
    double GetFloatValue(const std::string& variable) override;
    int32_t EditDeviceValue(const std::string& prompt, const host::Variant& ids, const std::string& variable) override;
    int32_t GetMoreStatus(host::ByteBufferPtr status, host::ByteBufferPtr xmtr_status) override;
    void GetStatusCodeString(const std::string& variable, int32_t value, std::string& text) override;
    void AssignLong(const std::string& variable, int32_t value, bool& ok) override;
    int16_t GetEditValue() override;
    void GetIntValue(const std::string& variable, int16_t& value) override;
    void SetEditValue(int16_t value) override;
    void ProcessAbort() override;
    void RemoveAllAbortMethods() override;
    int32_t SelectFromList(const std::string& prompt, const host::Variant& ids, const std::string& options) override;
    int32_t Send(int32_t command, host::ByteBufferPtr status) override;
    void SetRetryCount(int32_t count) override;
    void GetVariableId(const std::string& variable, int32_t& id) override;
    void SetLocals(host::AutomationCollectionPtr locals) override;

    // Host side, not traced.
    bool aborted = false;
    size_t list_changed_at = 0;  // the run's accepted sends when the abort list last changed
    std::vector<std::string> abort_methods;
    std::vector<std::string> settings;  // "SetResponseCodeAction(127, 2)" ... in call order
    int32_t retry_count = SendHandling::kDefaultRetryCount;
    SendHandling send_handling;
    SendHandling xmtr_handling;

    // The prompt as the user sees it: language chosen, markers replaced.
    std::string PromptText(const std::string& prompt, const host::Variant& ids) const;

private:
    bool Store(const std::string& variable, double value);
    // A message for the user, nothing to answer.
    void Show(const std::string& text);
    // True (and the user told) when a cancel from outside is pending.
    bool Interrupted(const std::string& text);
    // The prompt `text` answered by the user through `ask` (false: cancelled),
    // or by the host where nobody can; false when it was cancelled.
    bool Answered(const std::string& text, MethodRuntime::Prompt prompt, int32_t seconds,
                  const std::function<bool()>& ask);
    // The host's answer `ok` to the prompt `text`, shown to the user.
    bool HostAnswered(const std::string& text, MethodRuntime::Prompt prompt, int32_t seconds, bool ok);
    // The user cancelled the prompt: the run is cancelled and aborted.
    void Cancel();
    // The context is aborted: its abort methods run.
    void Abort();
    void AbortListChanged() { list_changed_at = runtime_.AcceptedSends(); }
    // Whether the method may use the value held of `variable` (BeforeValue);
    // when not, NotRead.
    bool Known(const std::string& variable);
    // The device did not give the value of `variable`: the user is told, the
    // run ends as failed communication, and the method is aborted.
    void NotRead(const std::string& variable);
    std::string NotReadText(const std::string& variable) const;
    // Asks the user for a value of `variable` until one is stored (true) or the entry is cancelled.
    bool EnterValue(const std::string& text, const std::string& variable, bool known);
    // The label of a variable the request of `command` carries whose value
    // the host could not get (BeforeValue), if any.
    std::optional<std::string> UnreadInRequest(int32_t command);
    // The command sent with the retries its handling asks for (not sent when
    // its request would carry a value the host could not get); ends the
    // method when nothing could be taken from the device.
    DeviceReply Transmit(int32_t command, const SendHandling& handling);
    std::string BitText(const std::string& variable, int32_t bit) const;
    std::string Language(std::string_view display_text) const;

    MethodRuntime& runtime_;
    std::string method_;
    host::AutomationCollectionPtr locals_;
};

}  // namespace hartcomps
