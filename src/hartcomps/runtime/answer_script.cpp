/*
 * Plays the user of a method from a prepared list of answers. The constructor checks and
 * normalises the whole list, so a wrong word is reported before the first prompt. Each prompt that
 * needs an answer writes its text, takes one token through Next and writes the answer after "  >
 * ". A token of the wrong kind goes to Misfits, which blocks Next from then on, while an empty
 * queue sets the flag that InputEnded reports.
 */
#include "hartcomps/runtime/answer_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace hartcomps {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsNumber(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The end test refuses trailing characters such as "12abc", and isfinite refuses "inf" and
    // "nan", which strtod reads as numbers.
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

AnswerScript::AnswerScript(const std::string& tokens, std::ostream& out) : out_(out) {
    if (tokens.empty()) return;
    size_t start = 0;
    for (size_t position = 1;; ++position) {
        // A missing comma gives npos, which min turns into the end of the text. A trailing comma
        // therefore leaves an empty last token: "ok," is refused at answer 2.
        const size_t comma = std::min(tokens.find(',', start), tokens.size());
        std::string text = tokens.substr(start, comma - start);
        const size_t first = text.find_first_not_of(' ');
        // A token of blanks alone has no first character, and substr(npos) would throw
        // std::out_of_range instead of the message below.
        text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
        const std::string word = Lower(text);
        if (word != "ok" && word != "cancel" && !IsNumber(text)) {
            throw std::invalid_argument("answer " + std::to_string(position) + " " + Quoted(text) +
                                        " is none of ok, cancel or a number");
        }
        // The two words are stored in lower case so that the prompts can compare them directly,
        // while a number keeps its spelling: " OK ,12.50" becomes "ok" at position 1 and "12.50"
        // at position 2.
        tokens_.push_back({word == "ok" || word == "cancel" ? word : text, position});
        if (comma == tokens.size()) break;
        start = comma + 1;
    }
}

std::optional<AnswerScript::Token> AnswerScript::Next() {
    if (misfit_) return std::nullopt;
    // The flag is set when a prompt finds the queue empty, not when the last token is taken. After
    // a misfit the line above returns first, so the flag and the remaining tokens stay as they
    // were.
    ran_out_ = tokens_.empty();
    if (ran_out_) return std::nullopt;
    Token token = tokens_.front();
    tokens_.pop_front();
    return token;
}

void AnswerScript::Misfits(const Token& token, const std::string& prompt, const std::string& wanted) {
    misfit_ = "answer " + std::to_string(token.position) + " " + Quoted(token.text) + " does not fit " + prompt +
              ", which takes " + wanted;
    out_ << "  > cancel: " << *misfit_ << "\n";
}

bool AnswerScript::OkOrCancel(const std::string& prompt) {
    const auto token = Next();
    const bool ok = token && token->text == "ok";
    if (token && !ok && token->text != "cancel") {
        Misfits(*token, prompt, "ok or cancel");
        return false;
    }
    out_ << "  > " << (ok ? "ok" : "cancel") << "\n";
    return ok;
}

bool AnswerScript::Acknowledge(const std::string& text) {
    out_ << "[acknowledge] " << text << "\n";
    return OkOrCancel("the message");
}

bool AnswerScript::Delay(int32_t seconds, const std::string& text) {
    out_ << "[wait " << seconds << " s] " << text << "\n";
    return OkOrCancel("the wait");
}

std::optional<int32_t> AnswerScript::Select(const std::string& text, const std::vector<std::string>& options) {
    out_ << "[select] " << text << "\n";
    for (size_t i = 0; i < options.size(); ++i) out_ << "  " << i << ": " << options[i] << "\n";
    const auto token = Next();
    if (!token || token->text == "cancel") {
        out_ << "  > cancel\n";
        return std::nullopt;
    }
    int32_t index = -1;
    const char* const end = token->text.data() + token->text.size();
    const auto r = std::from_chars(token->text.data(), end, index);
    // The whole token has to be an index: "1.5" passed the constructor as a number, but from_chars
    // stops at the point, so it does not fit.
    if (r.ec != std::errc() || r.ptr != end || index < 0 || static_cast<size_t>(index) >= options.size()) {
        Misfits(*token, "the choice", "0 to " + std::to_string(options.size() - 1) + " or cancel");
        return std::nullopt;
    }
    out_ << "  > " << index << "\n";
    return index;
}

std::optional<std::string> AnswerScript::Enter(const std::string& text, const std::string&,
                                               const std::string& current) {
    out_ << "[enter] " << text << " (now " << current << ")\n";
    const auto token = Next();
    if (!token || token->text == "cancel") {
        out_ << "  > cancel\n";
        return std::nullopt;
    }
    if (token->text == "ok") {
        Misfits(*token, "the value entry", "a number or cancel");
        return std::nullopt;
    }
    // The constructor let in nothing but ok, cancel and numbers, so a number is left here. It is
    // returned as text, and the caller checks it against the variable.
    out_ << "  > " << token->text << "\n";
    return token->text;
}

void AnswerScript::Show(const std::string& text) { out_ << "[message] " << text << "\n"; }

void AnswerScript::Wait(int32_t seconds, const std::string& text) {
    // No token is used up, so the answers that follow still meet the prompts they were written
    // for.
    out_ << "[wait " << seconds << " s] " << text << "\n  > (nobody to end the wait)\n";
}

}  // namespace hartcomps
