/*
 * Holds a question-and-answer dialogue as plain text: each prompt is written and flushed, then a
 * line is read for the answer. ReadLine turns both the end of the input and a typed "cancel" into
 * an empty optional, so the prompts handle the two alike. Notices and waits only print and read
 * nothing.
 */
#include "terminal_user.h"

#include <charconv>
#include <chrono>
#include <thread>

namespace hartcomps {

std::optional<std::string> TerminalUser::ReadLine() {
    std::string line;
    if (!std::getline(in_, line)) return std::nullopt;  // end of input cancels
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Compared after the trimming, so "cancel" followed by blanks or a carriage return also
    // cancels; "Cancel" with a capital is an ordinary answer.
    if (line == "cancel") return std::nullopt;
    return line;
}

bool TerminalUser::Acknowledge(const std::string& text) {
    out_ << text << "\n[Enter: OK, \"cancel\": cancel] " << std::flush;
    // An empty line is OK too, as only the missing optional means cancel.
    return ReadLine().has_value();
}

std::optional<int32_t> TerminalUser::Select(const std::string& text, const std::vector<std::string>& options) {
    out_ << text << "\n";
    for (size_t i = 0; i < options.size(); ++i) out_ << "  " << i << ") " << options[i] << "\n";
    for (;;) {
        out_ << "choice (number, or \"cancel\"): " << std::flush;
        const auto line = ReadLine();
        if (!line || line->empty()) return std::nullopt;
        int32_t index = -1;
        const auto r = std::from_chars(line->data(), line->data() + line->size(), index);
        // The number must use up the whole line, so "1x" is refused; the sign is tested before the
        // cast, which would turn -1 into a huge index.
        if (r.ec == std::errc() && r.ptr == line->data() + line->size() && index >= 0 &&
            static_cast<size_t>(index) < options.size()) {
            return index;
        }
        out_ << "no such choice\n";
    }
}

std::optional<std::string> TerminalUser::Enter(const std::string& text, const std::string& current) {
    out_ << text << " [now " << current << "]\nnew value (or \"cancel\"): " << std::flush;
    const auto line = ReadLine();
    if (!line || line->empty()) return std::nullopt;
    return line;
}

bool TerminalUser::Delay(int32_t seconds, const std::string& text) {
    out_ << text << (text.empty() ? "" : " ") << "(" << seconds << " s)\n" << std::flush;
    if (sleep_ && seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return true;
}

void TerminalUser::Show(const std::string& text) { out_ << text << "\n"; }

}  // namespace hartcomps
