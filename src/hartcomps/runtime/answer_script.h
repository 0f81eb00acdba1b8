// A user who answers prompts from a script of comma-separated tokens: "ok"
// or "cancel" (in any case) at a message and a wait, an index or "cancel" at
// a choice, a number or "cancel" at a value entry. Once the tokens run out
// every prompt is cancelled. A token that does not fit the prompt it meets
// (an index the choice does not offer, a number at a message, "ok" at a
// choice) cancels that prompt, and every later one: the script is wrong.
// Prompts and messages are written out as the user sees them.
#pragma once

#include <deque>
#include <optional>
#include <ostream>
#include <string>

#include "hartcomps/runtime/method_runtime.h"

namespace hartcomps {

class AnswerScript final : public MethodUser {
public:
    // Throws std::invalid_argument for a token that answers no prompt at all
    // (empty, or neither ok, cancel nor a number).
    AnswerScript(const std::string& tokens, std::ostream& out);

    bool Acknowledge(const std::string& text) override;
    std::optional<int32_t> Select(const std::string& text, const std::vector<std::string>& options) override;
    std::optional<std::string> Enter(const std::string& text, const std::string& variable,
                                     const std::string& current) override;
    bool Delay(int32_t seconds, const std::string& text) override;
    void Show(const std::string& text) override;
    void Wait(int32_t seconds, const std::string& text) override;
    // A prompt found no answer left (a script that did not fit goes on cancelling).
    bool InputEnded() const override { return ran_out_; }

    size_t Remaining() const { return tokens_.size(); }
    // Why the script stopped answering: the token that did not fit its prompt.
    const std::optional<std::string>& Misfit() const { return misfit_; }

private:
    struct Token {
        std::string text;
        size_t position;  // from 1, as the user counts
    };
    // The next token; nothing once they ran out or one did not fit.
    std::optional<Token> Next();
    // Records a token that does not fit `prompt`, which wants `wanted`.
    void Misfits(const Token& token, const std::string& prompt, const std::string& wanted);
    // A message or a wait: ok or cancel.
    bool OkOrCancel(const std::string& prompt);

    std::deque<Token> tokens_;
    std::optional<std::string> misfit_;
    bool ran_out_ = false;
    std::ostream& out_;
};

}  // namespace hartcomps
