// A user who answers prompts from a script of comma-separated tokens:
// Acknowledge and Delay take "ok" or "cancel", a selection an index or
// "cancel", a value entry a value or "cancel". Once the tokens run out every
// prompt is cancelled. Prompts and messages are written out as the user sees them.
#pragma once

#include <deque>
#include <ostream>
#include <string>

#include "method_runtime.h"

namespace hartcomps {

class AnswerScript final : public MethodUser {
public:
    AnswerScript(const std::string& tokens, std::ostream& out);

    bool Acknowledge(const std::string& text) override;
    std::optional<int32_t> Select(const std::string& text, const std::vector<std::string>& options) override;
    std::optional<std::string> Enter(const std::string& text, const std::string& current) override;
    bool Delay(int32_t seconds, const std::string& text) override;
    void Show(const std::string& text) override;

    size_t Remaining() const { return tokens_.size(); }

private:
    std::optional<std::string> Next();
    std::deque<std::string> tokens_;
    std::ostream& out_;
};

}  // namespace hartcomps
