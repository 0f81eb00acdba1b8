#include "signal_cancel.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace cli {

namespace {

constexpr char kStop = 0;  // not a signal number: the watcher ends

std::atomic<int> g_signal_pipe{-1};

extern "C" void OnSignal(int signal) {
    const int saved = errno;
    const int fd = g_signal_pipe.load();
    const char number = static_cast<char>(signal);
    if (fd >= 0) [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    errno = saved;
}

void Say(const char* text) { [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text)); }

}  // namespace

SignalCancel::SignalCancel(hartcomps::CancelRequest& request) : request_(request) {
    if (::pipe2(pipe_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    if (termios mode{}; ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &mode) == 0) terminal_ = mode;
    watcher_ = std::thread([this] { Watch(); });
    g_signal_pipe = pipe_[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &old_int_);
    ::sigaction(SIGTERM, &action, &old_term_);
}

SignalCancel::~SignalCancel() {
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGTERM, &old_term_, nullptr);
    g_signal_pipe = -1;
    const char stop = kStop;
    [[maybe_unused]] const ssize_t written = ::write(pipe_[1], &stop, 1);
    watcher_.join();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void SignalCancel::Watch() {
    int signals = 0;
    for (;;) {
        char number = kStop;
        const ssize_t got = ::read(pipe_[0], &number, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1 || number == kStop) return;
        if (++signals == 1) {
            Say("\nzorqlt: interrupted: the method is cancelled and its abort path puts the device back;"
                " interrupt again to end at once\n");
            request_.Raise();
            continue;
        }
        if (terminal_) ::tcsetattr(STDIN_FILENO, TCSANOW, &*terminal_);
        Say("\nzorqlt: ended at once: the device may be left as it was (a calibration may still hold its "
            "current fixed)\n");
        std::_Exit(128 + number);
    }
}

}  // namespace cli
