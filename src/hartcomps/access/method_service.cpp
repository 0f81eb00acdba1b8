/*
 * Runs a device method and records the settings it changed, and carries a method's questions to
 * whoever answers them on another thread. RunMethod puts a ScriptedDevice between the runtime and
 * the command channel, so that the values held can be noted before each exchange. PromptChannel
 * queues prompts under one mutex: the asking thread blocks in Ask, while another takes the prompt
 * with Next and replies through Answer with its id. Close ends the waiting question and turns away
 * later ones.
 */
#include "hartcomps/access/method_service.h"

#include <algorithm>
#include <thread>

#include "hartcomps/access/configuration.h"
#include "hartcomps/access/device_access.h"
#include "hartcomps/access/device_profile.h"
#include "hartcomps/model/host_model.h"
#include "hartcomps/model/value_text.h"

namespace hartcomps {

namespace {

// The settings a method run changes: each value as the host first held it
// in the run (before the run, or as a reply brought it before the next
// send), and as the run left it.
class ChangedSettings {
public:
    explicit ChangedSettings(HostModel& host) : host_(host) { Note(); }

    // Before each send and at the end: the values held for the first time.
    void Note() {
        // emplace leaves an existing entry alone, so the first value that was not empty stays,
        // however often this is called. A variable empty at the start and brought as 5 by a reply
        // is kept as 5, even when it is 7 at the next call.
        for (const auto& [variable, value] : host_.values->All()) {
            if (!value.IsEmpty()) first_.emplace(variable, value);
        }
    }

    // The value store is changed for a while and then put back from the copy, so nothing else may
    // use it meanwhile. The texts for after are made first, while the store still holds what the
    // run left.
    std::vector<ValueChange> Changes(DeviceAccess& access, Language language) {
        Note();
        std::vector<ValueChange> changes;
        const ValueStore left = *host_.values;
        for (const auto& variable : ConfigurationVariables(host_, access)) {
            // A variable that never held a value has nothing to compare with, and one that ended
            // at its first value is no change, even if it differed in between.
            const auto found = first_.find(variable);
            if (found == first_.end() || SameValue(found->second, left.Get(variable))) continue;
            changes.push_back({variable, "", ShownValue(host_, variable, language)});
        }
        // As found: shown with the values held when they were found.
        for (const auto& [variable, value] : first_) host_.values->Set(variable, value);
        for (auto& change : changes) change.before = ShownValue(host_, change.variable, language);
        *host_.values = left;
        return changes;
    }

private:
    HostModel& host_;
    std::map<std::string, host::Variant, std::less<>> first_;
};

MethodPrompt Prompt(MethodPrompt::Kind kind, const std::string& text, std::vector<std::string> options = {},
                    std::string current = "", int32_t seconds = 0) {
    MethodPrompt prompt;
    prompt.kind = kind;
    prompt.text = text;
    prompt.options = std::move(options);
    prompt.current = std::move(current);
    prompt.seconds = seconds;
    return prompt;
}

}  // namespace

// A recording is made only when settings carry an access with a recorder. A host::Error becomes
// the failure text of the result; any other exception passes through to the caller.
MethodRunResult RunMethod(HostModel& host, MethodUser& user, CommandChannel& device,
                          std::vector<ScriptedDevice::Step> steps, const std::string& method,
                          const MethodRunSettings& settings) {
    ScriptedDevice scripted(host);
    for (auto& step : steps) scripted.Queue(std::move(step));
    std::optional<ChangedSettings> changed;
    if (settings.access && settings.access->recorder) {
        // A calibration's record holds its settings as found: read what the host does not hold.
        const auto& calibrations = kCalibrationMethods;
        if (std::find(calibrations.begin(), calibrations.end(), method) != calibrations.end()) {
            // The result is not looked at: a setting that cannot be read does not keep the
            // calibration from running.
            settings.access->ReadEach(settings.access->NotRead(kCalibratedSettings));
        }
        // Must follow the reads above, because the constructor takes the first values from the
        // store at once.
        changed.emplace(host);
    }
    // Noting before the exchange keeps what earlier replies brought before the next reply can
    // overwrite it.
    scripted.respond = [&device, &changed](int32_t command) {
        if (changed) changed->Note();
        return device.Exchange(command);
    };
    MethodRuntime runtime(host, user, scripted, settings.language);
    runtime.check_limits = settings.check_limits;
    runtime.edit_value = settings.edit_value;
    runtime.cancel = settings.cancel;
    runtime.host_answers_for_nobody = true;
    runtime.transcript = settings.transcript;
    runtime.before_value = settings.before_value;
    runtime.request_variables = settings.request_variables;
    MethodRunResult result;
    try {
        // When Run throws, the lines after it are skipped, so a failed run carries no edit value
        // and no diagnostics from here.
        result.outcome = runtime.Run(method, settings.in_abort);
        result.edit_value = runtime.edit_value;
        result.diagnostics = host.model->log->messages;
    } catch (const host::Error& e) {
        result.failure = e.Source() + ": " + e.Description();
    }
    if (changed) {
        const MethodOutcome& outcome = result.outcome;
        // A failed run is recorded as well, since it may have changed settings before it stopped.
        std::string ended = result.Failed() ? "failed: " + result.failure : MethodEndText(outcome.end);
        if (!result.Failed() && !outcome.reason.empty()) ended += ": " + outcome.reason;
        OperationRecord record{OperationKind::kMethod, method, ended, std::nullopt,
                               changed->Changes(*settings.access, settings.language), ""};
        result.record_error = RecordOperation(settings.access->recorder, record);
    }
    return result;
}

const char* PromptKindText(MethodPrompt::Kind kind) {
    switch (kind) {
        case MethodPrompt::Kind::kAcknowledge: return "acknowledge";
        case MethodPrompt::Kind::kSelect: return "select";
        case MethodPrompt::Kind::kEnter: return "enter";
        case MethodPrompt::Kind::kDelay: return "delay";
        case MethodPrompt::Kind::kShow: return "show";
        case MethodPrompt::Kind::kWait: return "wait";
    }
    return "show";
}

// Prompts come out in the order they were posted. Only a posted prompt ends the wait early; Close
// does not, and prompts queued before it can still be taken.
std::optional<MethodPrompt> PromptChannel::Next(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, wait, [this] { return !posted_.empty(); })) return std::nullopt;
    MethodPrompt prompt = std::move(posted_.front());
    posted_.pop_front();
    return prompt;
}

// The first valid answer to the waiting prompt counts. A wrong id, a second answer or a choice out
// of range returns false and leaves the question waiting.
bool PromptChannel::Answer(uint64_t id, const PromptAnswer& answer) {
    const std::lock_guard lock(mutex_);
    if (closed_ || waiting_ != id || answer_) return false;
    // With 3 options the choices 0 to 2 pass, and -1 or 3 is refused. A cancel needs no choice,
    // and prompts of other kinds have 0 options here and skip the test.
    if (!answer.cancel && waiting_options_ > 0 &&
        (answer.choice < 0 || static_cast<size_t>(answer.choice) >= waiting_options_)) {
        return false;
    }
    answer_ = answer;
    changed_.notify_all();
    return true;
}

void PromptChannel::Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

bool PromptChannel::InputEnded() const {
    const std::lock_guard lock(mutex_);
    return closed_;
}

// Negative seconds count as 0, and with sleep_ off the deadline is now.
std::chrono::steady_clock::time_point PromptChannel::Deadline(int32_t seconds) const {
    return std::chrono::steady_clock::now() + std::chrono::seconds(sleep_ ? std::max(seconds, 0) : 0);
}

// Returns nothing when closed or cancelled, the answer given, or a default answer once the
// deadline has passed. There is a single slot for the waiting id and its answer, so only one
// question may be open at a time.
std::optional<PromptAnswer> PromptChannel::Ask(MethodPrompt prompt,
                                               std::optional<std::chrono::steady_clock::time_point> deadline) {
    // A cancel request is looked at this often while a prompt waits.
    constexpr std::chrono::milliseconds kCancelPoll{20};
    std::unique_lock lock(mutex_);
    if (closed_) return std::nullopt;
    prompt.id = ++last_id_;
    // Id, option count and the cleared answer are set under the same lock as the posting, so no
    // reader can answer before they are in place.
    waiting_ = prompt.id;
    waiting_options_ = prompt.kind == MethodPrompt::Kind::kSelect ? prompt.options.size() : 0;
    answer_.reset();
    posted_.push_back(std::move(prompt));
    changed_.notify_all();
    std::optional<PromptAnswer> answer;
    for (;;) {
        if (answer_ || closed_) {
            // Closing wins over an answer that arrived before this thread woke.
            answer = closed_ ? std::nullopt : answer_;
            break;
        }
        if (cancel_ && cancel_->Take()) break;
        auto until = std::chrono::steady_clock::now() + kCancelPoll;
        // A deadline 5 ms away shortens the 20 ms wait to 5, and the next pass finds it reached.
        // One that is 1 s away is met after a series of 20 ms waits.
        if (deadline && *deadline <= until) {
            if (*deadline <= std::chrono::steady_clock::now()) {
                answer = PromptAnswer{};  // the time is up: the wait ran
                break;
            }
            until = *deadline;
        }
        changed_.wait_until(lock, until);
    }
    // From here a late Answer is refused. The prompt itself is not withdrawn from the queue, so
    // Next may still deliver it after a cancel.
    waiting_.reset();
    answer_.reset();
    return answer;
}

bool PromptChannel::Acknowledge(const std::string& text) {
    const auto answer = Ask(Prompt(MethodPrompt::Kind::kAcknowledge, text));
    return answer && !answer->cancel;
}

std::optional<int32_t> PromptChannel::Select(const std::string& text, const std::vector<std::string>& options) {
    const auto answer = Ask(Prompt(MethodPrompt::Kind::kSelect, text, options));
    // Without options Answer checks no range, so the choice would point at nothing; the result is
    // then none.
    if (!answer || answer->cancel || options.empty()) return std::nullopt;
    return answer->choice;
}

std::optional<std::string> PromptChannel::Enter(const std::string& text, const std::string& variable,
                                                const std::string& current) {
    MethodPrompt prompt = Prompt(MethodPrompt::Kind::kEnter, text, {}, current);
    // Asked for before Ask takes the mutex, so the callback runs without the lock held.
    if (limits_of) prompt.limits = limits_of(variable).value_or("");
    const auto answer = Ask(std::move(prompt));
    if (!answer || answer->cancel) return std::nullopt;
    return answer->value;
}

// With sleep_ off there is no deadline, and the delay lasts until it is answered, cancelled or
// closed.
bool PromptChannel::Delay(int32_t seconds, const std::string& text) {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (sleep_) deadline = Deadline(seconds);
    const auto answer = Ask(Prompt(MethodPrompt::Kind::kDelay, text, {}, "", seconds), deadline);
    return answer && !answer->cancel;
}

// Does not block and leaves waiting_ alone, so the id it gets cannot be answered.
void PromptChannel::Show(const std::string& text) {
    const std::lock_guard lock(mutex_);
    posted_.push_back(Prompt(MethodPrompt::Kind::kShow, text));
    posted_.back().id = ++last_id_;
    changed_.notify_all();
}

void PromptChannel::Wait(int32_t seconds, const std::string& text) {
    {
        // The block releases the mutex before the sleep, so that Next can hand out the prompt
        // while this thread waits.
        const std::lock_guard lock(mutex_);
        posted_.push_back(Prompt(MethodPrompt::Kind::kWait, text, {}, "", seconds));
        posted_.back().id = ++last_id_;
        changed_.notify_all();
    }
    std::this_thread::sleep_until(Deadline(seconds));
}

}  // namespace hartcomps
