// Ctrl-C and SIGTERM while a method runs: the first cancels the prompt that
// waits (or the next one), the way the user's cancel does, so the method's
// abort path puts the device back; a second ends the program at once.
#pragma once

#include <signal.h>
#include <termios.h>

#include <optional>
#include <thread>

#include "cancel_request.h"

namespace cli {

class SignalCancel {
public:
    explicit SignalCancel(hartcomps::CancelRequest& request);
    ~SignalCancel();
    SignalCancel(const SignalCancel&) = delete;
    SignalCancel& operator=(const SignalCancel&) = delete;

private:
    // Runs on its own thread: the handler only writes the signal's number
    // to a pipe, everything else happens here.
    void Watch();

    hartcomps::CancelRequest& request_;
    int pipe_[2];
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
    std::optional<termios> terminal_;  // the terminal's mode, restored on the hard end
    std::thread watcher_;
};

}  // namespace cli
