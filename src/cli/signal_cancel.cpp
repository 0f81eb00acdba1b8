/*
 * Turns SIGINT, SIGTERM and SIGHUP into steps on a CancelRequest. The handler passes each signal's
 * number through a pipe to a thread, which counts the steps, prints the texts and finally ends the
 * process. The pipe and the thread stand before the handlers go in, and the destructor takes the
 * handlers out before it stops the thread and closes the pipe. On Windows the class does nothing.
 */
#include "signal_cancel.h"

#ifdef _WIN32

namespace cli {

struct SignalCancel::Watcher {};
SignalCancel::SignalCancel(hartcomps::CancelRequest&, InterruptTexts) {}
SignalCancel::~SignalCancel() = default;

}  // namespace cli

#else

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

namespace cli {

namespace {

constexpr char kStop = 0;  // not a signal number: the watcher ends

// A handler gets no context of its own, so the pipe's write end is process-wide, and it serves one
// SignalCancel at a time; -1 means no pipe to write to.
std::atomic<int> g_signal_pipe{-1};

extern "C" void OnSignal(int signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const int fd = g_signal_pipe.load();
    const char number = static_cast<char>(signal);
    if (fd >= 0) [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    errno = saved;
}

void Say(const char* text) { [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text)); }

}  // namespace

// The handler only writes the signal's number to a pipe; everything else
// happens on the watcher's own thread.
struct SignalCancel::Watcher {
    Watcher(hartcomps::CancelRequest& request, InterruptTexts texts) : request(request), texts(texts) {
        if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
        if (termios mode{}; ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &mode) == 0) terminal = mode;
        thread = std::thread([this] { Watch(); });
        g_signal_pipe = pipe[1];
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // Blocking reads resume after the handler; poll is not restarted and returns early
        // instead.
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &old_int);
        ::sigaction(SIGTERM, &action, &old_term);
        ::sigaction(SIGHUP, &action, &old_hup);
    }

    ~Watcher() {
        ::sigaction(SIGINT, &old_int, nullptr);
        ::sigaction(SIGTERM, &old_term, nullptr);
        ::sigaction(SIGHUP, &old_hup, nullptr);
        g_signal_pipe = -1;
        const char stop = kStop;
        [[maybe_unused]] const ssize_t written = ::write(pipe[1], &stop, 1);
        thread.join();
        ::close(pipe[0]);
        ::close(pipe[1]);
    }

    // Steps: 1 cancelled, 2 unattended (where there is such a step), then the hard end.
    void Watch() {
        // With an unattended text, Ctrl-C counts 1, 2, 3, while a first SIGTERM gives max(1, 2) =
        // 2. Without one the threshold is 1, so the first signal of either sort already raises the
        // unattended request.
        const int unattended = texts.unattended ? 2 : 1;
        int step = 0;
        for (;;) {
            char number = kStop;
            const ssize_t got = ::read(pipe[0], &number, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got != 1 || number == kStop) return;
            // Nobody sends SIGTERM or SIGHUP from the keyboard.
            step = number == SIGINT ? step + 1 : std::max(step + 1, unattended);
            if (step < unattended) {
                Say(texts.first);
                request.Raise();
            } else if (step == unattended) {
                Say(texts.unattended ? texts.unattended : texts.first);
                request.RaiseUnattended();
            } else {
                // _Exit runs no destructors, so a terminal switched to single keys has to be put
                // back here. The exit status follows the shell's custom: SIGINT (2) gives 130.
                if (terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &*terminal);
                Say(texts.hard_end);
                std::_Exit(128 + number);
            }
        }
    }

    hartcomps::CancelRequest& request;
    InterruptTexts texts;
    int pipe[2];
    struct sigaction old_int {};
    struct sigaction old_term {};
    struct sigaction old_hup {};
    std::optional<termios> terminal;  // the terminal's mode, restored on the hard end
    std::thread thread;
};

SignalCancel::SignalCancel(hartcomps::CancelRequest& request, InterruptTexts texts)
    : watcher_(std::make_unique<Watcher>(request, texts)) {}
SignalCancel::~SignalCancel() = default;

}  // namespace cli

#endif
