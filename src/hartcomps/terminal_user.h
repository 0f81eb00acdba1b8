// The user at a terminal, or whatever standard input is: prompts are
// printed, choices numbered, values typed. "cancel" (also q or Esc) cancels
// a prompt; so do the end of the input and a cancel request (Ctrl-C). A
// message takes only OK (Enter) or cancel; at a choice an empty line asks
// again; at a value entry it keeps the value shown. A wait reads the input
// without blocking: q, Esc, Ctrl-D or a "cancel" line ends it.
#pragma once

#include <ostream>
#include <string>

#include "cancel_request.h"
#include "method_runtime.h"

namespace hartcomps {

class TerminalUser final : public MethodUser {
public:
    // Reads the file descriptor `input`. `sleep` false reports waits without
    // waiting (--fast). `cancel`, when given, cancels the prompt that waits.
    TerminalUser(int input, std::ostream& out, bool sleep, CancelRequest* cancel = nullptr)
        : input_(input), out_(out), sleep_(sleep), cancel_(cancel) {}

    bool Acknowledge(const std::string& text) override;
    std::optional<int32_t> Select(const std::string& text, const std::vector<std::string>& options) override;
    std::optional<std::string> Enter(const std::string& text, const std::string& current) override;
    bool Delay(int32_t seconds, const std::string& text) override;
    void Show(const std::string& text) override;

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

    int input_;
    std::ostream& out_;
    bool sleep_;
    CancelRequest* cancel_;
    std::string buffer_;  // read but not yet taken
    bool wait_hint_shown_ = false;
};

}  // namespace hartcomps
