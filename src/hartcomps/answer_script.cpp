/*
 * Splits the script into a queue of tokens at construction and answers prompts from its front.
 * Each prompt prints itself, takes one token through Next and echoes the answer after "  > ", so
 * the tokens must stand in the order the prompts come. Show only prints and uses no token.
 */
#include "answer_script.h"

#include <charconv>

namespace hartcomps {

// Empty tokens are kept so that later answers stay in place: "ok, ,3" gives "ok", "" and "3", and
// "ok," gives "ok" and "". An empty script gives no tokens.
AnswerScript::AnswerScript(const std::string& tokens, std::ostream& out) : out_(out) {
    size_t start = 0;
    while (start <= tokens.size() && !tokens.empty()) {
        const size_t comma = tokens.find(',', start);
        const size_t end = comma == std::string::npos ? tokens.size() : comma;
        std::string token = tokens.substr(start, end - start);
        const size_t first = token.find_first_not_of(' ');
        const size_t last = token.find_last_not_of(' ');
        tokens_.push_back(first == std::string::npos ? std::string() : token.substr(first, last - first + 1));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

std::optional<std::string> AnswerScript::Next() {
    if (tokens_.empty()) return std::nullopt;
    std::string token = tokens_.front();
    tokens_.pop_front();
    return token;
}

bool AnswerScript::Acknowledge(const std::string& text) {
    out_ << "[acknowledge] " << text << "\n";
    const auto token = Next();
    // Any other token cancels as well, and is used up.
    const bool ok = token && *token == "ok";
    out_ << "  > " << (ok ? "ok" : "cancel") << "\n";
    return ok;
}

std::optional<int32_t> AnswerScript::Select(const std::string& text, const std::vector<std::string>& options) {
    out_ << "[select] " << text << "\n";
    for (size_t i = 0; i < options.size(); ++i) out_ << "  " << i << ": " << options[i] << "\n";
    const auto token = Next();
    int32_t index = -1;
    if (token) {
        const auto r = std::from_chars(token->data(), token->data() + token->size(), index);
        // The whole token must be a number: "2x" leaves 2 in `index` and is reset to -1, which
        // like any negative number means cancel.
        if (r.ec != std::errc() || r.ptr != token->data() + token->size()) index = -1;
    }
    if (index < 0) {
        out_ << "  > cancel\n";
        return std::nullopt;
    }
    out_ << "  > " << index << "\n";
    return index;
}

std::optional<std::string> AnswerScript::Enter(const std::string& text, const std::string& current) {
    out_ << "[enter] " << text << " (now " << current << ")\n";
    const auto token = Next();
    // An empty token is no cancel; it enters an empty value.
    if (!token || *token == "cancel") {
        out_ << "  > cancel\n";
        return std::nullopt;
    }
    out_ << "  > " << *token << "\n";
    return token;
}

// Does not wait itself; the token alone decides whether the delay ran to its end.
bool AnswerScript::Delay(int32_t seconds, const std::string& text) {
    out_ << "[wait " << seconds << " s] " << text << "\n";
    const auto token = Next();
    const bool ok = token && *token == "ok";
    out_ << "  > " << (ok ? "ok" : "cancel") << "\n";
    return ok;
}

void AnswerScript::Show(const std::string& text) { out_ << "[message] " << text << "\n"; }

}  // namespace hartcomps
