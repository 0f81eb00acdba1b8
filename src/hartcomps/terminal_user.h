// The user at a terminal: prompts are printed, choices are numbered, values
// are typed; an empty line or "cancel" cancels.
#pragma once

#include <istream>
#include <ostream>

#include "method_runtime.h"

namespace hartcomps {

class TerminalUser final : public MethodUser {
public:
    // `sleep` false reports delays without waiting (--fast).
    TerminalUser(std::istream& in, std::ostream& out, bool sleep) : in_(in), out_(out), sleep_(sleep) {}

    bool Acknowledge(const std::string& text) override;
    std::optional<int32_t> Select(const std::string& text, const std::vector<std::string>& options) override;
    std::optional<std::string> Enter(const std::string& text, const std::string& current) override;
    bool Delay(int32_t seconds, const std::string& text) override;
    void Show(const std::string& text) override;

private:
    std::optional<std::string> ReadLine();
    std::istream& in_;
    std::ostream& out_;
    bool sleep_;
};

}  // namespace hartcomps
