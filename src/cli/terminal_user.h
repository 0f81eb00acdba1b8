// The user at a terminal, or whatever standard input is: prompts are
// printed, choices numbered, values typed. "cancel" (also q or Esc) cancels
// a prompt; so do the end of the input and a cancel request (Ctrl-C). A
// message takes only OK (Enter) or cancel; at a choice an empty line asks
// again; at a value entry it keeps the value shown. A wait reads the input
// without blocking: q, Esc, Ctrl-D (a key at a terminal) or a "cancel" line
// ends it; the end of the input does not: the wait runs its time.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "hartcomps/runtime/cancel_request.h"
#include "hartcomps/runtime/method_runtime.h"

namespace cli {

class TerminalUser final : public hartcomps::MethodUser {
public:
    // Reads the file descriptor `input`. `sleep` false reports waits without
    // waiting (--fast). `cancel`, when given, cancels the prompt that waits.
    TerminalUser(int input, std::ostream& out, bool sleep, hartcomps::CancelRequest* cancel = nullptr);

    bool Acknowledge(const std::string& text) override;
    std::optional<int32_t> Select(const std::string& text, const std::vector<std::string>& options) override;
    std::optional<std::string> Enter(const std::string& text, const std::string& variable,
                                     const std::string& current) override;
    bool Delay(int32_t seconds, const std::string& text) override;
    void Show(const std::string& text) override;
    void Wait(int32_t seconds, const std::string& text) override;
    bool InputEnded() const override { return ended_; }
    // Only a person at a terminal answers; piped input ends somewhere.
    bool Attended() const override { return terminal_ && !ended_; }

private:
    enum class Event { kInput, kCancel, kNothing };
    // Waits up to `milliseconds` (-1: until something happens).
    Event Await(int milliseconds);
    // Reads what is there into the buffer; false at the end of the input.
    bool Fill();
    // The next line typed; nothing when the input ended or a cancel came.
    std::optional<std::string> ReadLine();
    // At a wait: a cancel line at the front of the input, or a cancel key
    // among the keys typed since the last line.
    bool CancelTyped();
    // "TEXT (N s...)": a wait as it is shown.
    void ShowWait(int32_t seconds, const std::string& text, const char* hint);
    // Waits out `seconds` (unless --fast).
    std::chrono::steady_clock::time_point Deadline(int32_t seconds) const;

    int input_;
    std::ostream& out_;
    bool sleep_;
    hartcomps::CancelRequest* cancel_;
    bool terminal_;
    bool ended_ = false;  // the input reached its end
    std::string buffer_;  // read but not yet taken
    bool wait_hint_shown_ = false;
};

}  // namespace cli
