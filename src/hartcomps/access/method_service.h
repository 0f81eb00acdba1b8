// Running a method as every front end does it: the runtime set up on the
// device (scripted replies answering the sends they are for), and the end as
// data. The user is any MethodUser: the terminal, an answer script, or a
// PromptChannel, whose prompts a front end takes as data and answers from
// another thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hartcomps/runtime/cancel_request.h"
#include "hartcomps/model/display_text.h"
#include "hartcomps/runtime/method_runtime.h"

namespace hartcomps {

class DeviceAccess;
class HostModel;

struct MethodRunSettings {
    Language language = Language::English;
    bool check_limits = true;                  // values entered must lie within the limits
    std::optional<host::Variant> edit_value;  // for an edit action
    bool in_abort = false;                     // run it as an abort method
    CancelRequest* cancel = nullptr;           // a cancel from outside the prompts
    std::function<void(const std::string&)> transcript;  // each command sent, each message
    // May read a value before the method gets it; false: the device did not give it.
    std::function<bool(const std::string&)> before_value;
    // The variables a command's request carries (see MethodRuntime).
    std::function<std::vector<std::string>(int32_t command)> request_variables;
    // The device's access: the run is recorded through its recorder, with
    // each setting the run changed (as found and as left).
    DeviceAccess* access = nullptr;
};

struct MethodRunResult {
    MethodOutcome outcome;
    // The host could not run it: "source: description" of the component's
    // error; the outcome then says nothing.
    std::string failure;
    std::optional<host::Variant> edit_value;  // as the method left it
    std::vector<std::string> diagnostics;      // what the component logged
    std::string record_error;                  // it ran, but was not recorded in the history
    bool Failed() const { return !failure.empty(); }
};

// Runs `method` with `user` answering its prompts; `steps` answer the sends
// they are for in place of `device`. The host answers the abort path where
// nobody can.
MethodRunResult RunMethod(HostModel& host, MethodUser& user, CommandChannel& device,
                          std::vector<ScriptedDevice::Step> steps, const std::string& method,
                          const MethodRunSettings& settings);

// A prompt as a front end shows it.
struct MethodPrompt {
    enum class Kind {
        kAcknowledge,  // a message to confirm (OK or cancel)
        kSelect,       // a choice among `options`
        kEnter,        // a value typed; `current` is kept when the answer is empty
        kDelay,        // a wait of `seconds` the user can cancel
        kShow,         // a message, nothing to answer
        kWait,         // a wait of `seconds` nobody can end
    };
    uint64_t id = 0;  // from 1, in the order shown
    Kind kind = Kind::kShow;
    std::string text;
    std::vector<std::string> options;
    std::string current;
    std::string limits;  // kEnter: the values the variable takes, in words ("" when any)
    int32_t seconds = 0;
    bool Answerable() const { return kind <= Kind::kDelay; }
};

struct PromptAnswer {
    bool cancel = false;
    int32_t choice = 0;  // kSelect: the index of the option
    std::string value;   // kEnter: the text typed
};

const char* PromptKindText(MethodPrompt::Kind kind);

// The user a front end drives: each prompt becomes a MethodPrompt that
// Next() hands out, and the method waits until Answer() brings its answer
// (from any thread). A delay ends when its time is up, or earlier with an
// answer; a cancel request cancels the prompt that waits. Once closed (the
// front end is gone) every prompt is cancelled, and the host answers the
// abort path in its place.
class PromptChannel final : public MethodUser {
public:
    // `sleep` false: a delay ends only with its answer, a wait at once (tests).
    explicit PromptChannel(bool sleep = true, CancelRequest* cancel = nullptr) : sleep_(sleep), cancel_(cancel) {}

    // ---- The front end's side.
    // The values a variable takes, in words, shown with an entry for it
    // (set before the method runs; none: no limits are shown).
    std::function<std::optional<std::string>(const std::string& variable)> limits_of;
    // The next prompt or message not handed out yet, waiting up to `wait` for one.
    std::optional<MethodPrompt> Next(std::chrono::milliseconds wait);
    // Answers the prompt `id` that waits; false when none with that id does,
    // or the answer does not fit it (a choice it does not offer).
    bool Answer(uint64_t id, const PromptAnswer& answer);
    // Nobody answers from now on.
    void Close();

    // ---- The method's side.
    bool Acknowledge(const std::string& text) override;
    std::optional<int32_t> Select(const std::string& text, const std::vector<std::string>& options) override;
    std::optional<std::string> Enter(const std::string& text, const std::string& variable,
                                     const std::string& current) override;
    bool Delay(int32_t seconds, const std::string& text) override;
    void Show(const std::string& text) override;
    void Wait(int32_t seconds, const std::string& text) override;
    bool InputEnded() const override;

private:
    // Posts the prompt and waits for its answer until `deadline` (nothing:
    // without end); nothing when closed or cancelled, an OK when the time is up.
    std::optional<PromptAnswer> Ask(MethodPrompt prompt,
                                    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
    std::chrono::steady_clock::time_point Deadline(int32_t seconds) const;

    const bool sleep_;
    CancelRequest* cancel_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<MethodPrompt> posted_;  // not handed out yet
    uint64_t last_id_ = 0;
    std::optional<uint64_t> waiting_;  // the prompt the method waits on
    size_t waiting_options_ = 0;       // the choices it offers
    std::optional<PromptAnswer> answer_;
    bool closed_ = false;
};

}  // namespace hartcomps
