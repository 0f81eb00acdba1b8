// Ctrl-C, SIGTERM and SIGHUP while a method runs: the first Ctrl-C cancels
// the prompt that waits (or the next one), the way the user's cancel does,
// so the method's abort path puts the device back, its dialogs still shown;
// a second Ctrl-C, or a SIGTERM or SIGHUP (nobody at the keyboard), also has
// the abort path finished unattended; a signal after that ends the program
// at once. Without an unattended step the second signal ends it.
// (On Windows Ctrl-C keeps ending the program.)
#pragma once

#include <memory>

#include "hartcomps/runtime/cancel_request.h"

namespace cli {

// What the user is told at the first signal, when the rest goes on
// unattended (none: no such step), and at the hard end.
struct InterruptTexts {
    const char* first;
    const char* unattended;
    const char* hard_end;
};

inline constexpr InterruptTexts kMethodInterruptTexts = {
    "\nzorqlt: interrupted: the method is cancelled and its abort path puts the device back;"
    " interrupt again to have it finished without you\n",
    "\nzorqlt: the method is cancelled and its abort path is finished unattended: messages acknowledged,"
    " choices cancelled; interrupt again to end at once\n",
    "\nzorqlt: ended at once: the device may be left as it was (a calibration may still hold its current fixed)\n"};

class SignalCancel {
public:
    explicit SignalCancel(hartcomps::CancelRequest& request, InterruptTexts texts = kMethodInterruptTexts);
    ~SignalCancel();
    SignalCancel(const SignalCancel&) = delete;
    SignalCancel& operator=(const SignalCancel&) = delete;

private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher_;
};

}  // namespace cli
