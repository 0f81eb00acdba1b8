/*
 * Puts a method's prompts to whoever is behind a file descriptor and reads the answers. All input
 * passes through one buffer: Await watches the input and the cancel request together, Fill appends
 * what has arrived, ReadLine takes whole lines for the prompts, and CancelTyped looks for a cancel
 * during a wait. What is typed ahead therefore stays for a later prompt. Once the input has ended
 * it is not read again, and prompts that find no complete line left count as cancelled.
 */
#include "terminal_user.h"

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <thread>

namespace cli {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kCtrlD = '\x04';  // arrives as a key while a wait reads keys at once
constexpr char kEndTypedEarlier = '\0';  // a Ctrl-D typed while the terminal read lines, seen by a wait

// The carriage return is trimmed too, so lines ending in CR LF compare like others.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Only the typed side is lowered, so `word` must be in lower case. Lengths have to match as well:
// "can" is not "cancel".
bool Is(const std::string& line, const char* word) {
    return std::equal(line.begin(), line.end(), word, word + std::char_traits<char>::length(word),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool IsCancel(const std::string& line) { return Is(line, "cancel") || Is(line, "q") || line == std::string(1, kEsc); }

bool IsCancelKey(char c) { return c == kEsc || c == kCtrlD || c == kEndTypedEarlier || c == 'q' || c == 'Q'; }

#ifdef _WIN32
// The console keeps its line editing: waits do not read keys.
struct KeysAtOnce {
    explicit KeysAtOnce(int) {}
};
#else
// While it lives, a terminal hands over each key at once, without echo.
class KeysAtOnce {
public:
    // For input that is no terminal nothing is changed, and the destructor then restores nothing.
    // ISIG stays as it was, so Ctrl-C normally still arrives as a signal and not as a key.
    explicit KeysAtOnce(int fd) : fd_(fd) {
        if (!::isatty(fd_) || ::tcgetattr(fd_, &saved_) != 0) return;
        termios keys = saved_;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        active_ = ::tcsetattr(fd_, TCSANOW, &keys) == 0;
    }
    ~KeysAtOnce() {
        if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
    }
    KeysAtOnce(const KeysAtOnce&) = delete;
    KeysAtOnce& operator=(const KeysAtOnce&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};
#endif

}  // namespace

TerminalUser::TerminalUser(int input, std::ostream& out, bool sleep, hartcomps::CancelRequest* cancel)
    : input_(input), out_(out), sleep_(sleep), cancel_(cancel), terminal_(::isatty(input) == 1) {}

#ifdef _WIN32
// Without poll on a console: a wait only sleeps, a prompt reads a line.
TerminalUser::Event TerminalUser::Await(int milliseconds) {
    if (cancel_ && cancel_->Take()) return Event::kCancel;
    // A negative time comes from a prompt: reporting input sends ReadLine on to Fill, whose read
    // does the blocking.
    if (milliseconds < 0) return Event::kInput;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return Event::kNothing;
}
#else
TerminalUser::Event TerminalUser::Await(int milliseconds) {
    // poll skips negative descriptors. An ended input has to be left out, as it would report
    // itself ready again and again and turn a wait into a busy loop.
    pollfd fds[2] = {{ended_ ? -1 : input_, POLLIN, 0}, {cancel_ ? cancel_->Fd() : -1, POLLIN, 0}};
    if (::poll(fds, 2, milliseconds) <= 0) return Event::kNothing;  // timeout, or a signal came
    // Looked at before the input, so a cancel wins over a line that arrives at the same moment.
    if ((fds[1].revents & POLLIN) && cancel_->Take()) return Event::kCancel;
    // Any event counts, not only POLLIN: a hang-up must reach Fill, where read finds the end.
    return fds[0].revents ? Event::kInput : Event::kNothing;
}
#endif

bool TerminalUser::Fill() {
    char chunk[256];
    const auto got = ended_ ? 0 : ::read(input_, chunk, sizeof chunk);
    if (got > 0) buffer_.append(chunk, static_cast<size_t>(got));
    // An interrupted read, or one with nothing there yet, is not the end; the caller simply tries
    // again.
    ended_ = got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN);
    return !ended_;
}

std::optional<std::string> TerminalUser::ReadLine() {
    for (;;) {
        // Lines already buffered are served before anything is awaited, so one read of piped input
        // can answer several prompts.
        if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = Trimmed(buffer_.substr(0, end));
            buffer_.erase(0, end + 1);
            return line;
        }
        const Event event = ended_ ? Event::kInput : Await(-1);
        if (event == Event::kCancel) {
            out_ << "cancel\n" << std::flush;
            return std::nullopt;
        }
        if (event == Event::kInput && !Fill()) {
            out_ << "(end of input) cancel\n" << std::flush;
            return std::nullopt;
        }
    }
}

bool TerminalUser::CancelTyped() {
    // Blank lines in front are dropped and a cancel line is used up, while any other line stops
    // the search. With "\nq\n5\n" the blank line and "q" go, and "5" stays for the next prompt.
    for (size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
        const std::string line = Trimmed(buffer_.substr(0, end));
        if (!line.empty() && !IsCancel(line)) break;  // an answer typed ahead: kept for the next prompt
        buffer_.erase(0, end + 1);
        if (!line.empty()) return true;
    }
    // Looks only at the keys after the last line break, the unfinished line. On a match these keys
    // go and the whole lines before them stay: "5\nxq" leaves "5\n".
    const size_t keys = buffer_.rfind('\n') == std::string::npos ? 0 : buffer_.rfind('\n') + 1;
    if (std::none_of(buffer_.begin() + static_cast<std::ptrdiff_t>(keys), buffer_.end(), IsCancelKey)) return false;
    buffer_.erase(keys);
    return true;
}

bool TerminalUser::Acknowledge(const std::string& text) {
    out_ << text << "\n[Enter: OK, \"cancel\": cancel] " << std::flush;
    for (;;) {
        const auto line = ReadLine();
        if (!line || IsCancel(*line)) return false;
        if (line->empty() || Is(*line, "ok")) return true;
        out_ << "Enter for OK, or \"cancel\": " << std::flush;
    }
}

std::optional<int32_t> TerminalUser::Select(const std::string& text, const std::vector<std::string>& options) {
    out_ << text << "\n";
    for (size_t i = 0; i < options.size(); ++i) out_ << "  " << i << ") " << options[i] << "\n";
    for (;;) {
        out_ << "choice (number, or \"cancel\"): " << std::flush;
        const auto line = ReadLine();
        if (!line || IsCancel(*line)) return std::nullopt;
        if (line->empty()) continue;
        int32_t index = -1;
        const auto r = std::from_chars(line->data(), line->data() + line->size(), index);
        // The number must take up the whole line: "1x" is refused, and so is a value too large for
        // 32 bits.
        if (r.ec == std::errc() && r.ptr == line->data() + line->size() && index >= 0 &&
            static_cast<size_t>(index) < options.size()) {
            return index;
        }
        out_ << "no such choice: 0 to " << options.size() - 1 << "\n";
    }
}

std::optional<std::string> TerminalUser::Enter(const std::string& text, const std::string&,
                                               const std::string& current) {
    out_ << text << "\nnew value [" << current << "] (Enter keeps it, \"cancel\" cancels): " << std::flush;
    const auto line = ReadLine();
    if (!line || IsCancel(*line)) return std::nullopt;
    // An empty string is an answer of its own, distinct from the empty optional of a cancel, and
    // leaves it to the caller to keep the value.
    return line;
}

void TerminalUser::ShowWait(int32_t seconds, const std::string& text, const char* hint) {
    out_ << text << (text.empty() ? "" : " ") << "(" << seconds << " s" << hint << ")\n" << std::flush;
}

std::chrono::steady_clock::time_point TerminalUser::Deadline(int32_t seconds) const {
    // Negative times count as zero, and without sleeping the deadline is already there.
    return std::chrono::steady_clock::now() + std::chrono::seconds(sleep_ ? std::max(seconds, 0) : 0);
}

bool TerminalUser::Delay(int32_t seconds, const std::string& text) {
    ShowWait(seconds, text, wait_hint_shown_ ? "" : "; q, Esc or \"cancel\" ends the wait");
    wait_hint_shown_ = true;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Deadline(seconds);
    // Lives only as long as this call, so the next prompt finds line editing and echo back in
    // place.
    const KeysAtOnce keys(input_);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The buffer is searched before each wait, because a cancel may have been read earlier and
        // would not wake poll again. This also gives a zero-length wait one look at the input.
        const Event event = CancelTyped() ? Event::kCancel : Await(static_cast<int>(std::max<int64_t>(left, 0)));
        if (event == Event::kCancel) break;
        if (event == Event::kInput) Fill();  // at the end of the input the wait goes on
        if (Clock::now() >= deadline) return true;
    }
    out_ << "cancel\n" << std::flush;
    return false;
}

void TerminalUser::Wait(int32_t seconds, const std::string& text) {
    ShowWait(seconds, text, "; nobody to end the wait");
    // Neither the input nor the cancel request is looked at here, so the sleep runs its full time.
    std::this_thread::sleep_until(Deadline(seconds));
}

void TerminalUser::Show(const std::string& text) { out_ << text << "\n" << std::flush; }

}  // namespace cli
