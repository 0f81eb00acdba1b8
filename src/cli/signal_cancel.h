// Ctrl-C and SIGTERM while a method runs: the first cancels the prompt that
// waits (or the next one), the way the user's cancel does, so the method's
// abort path puts the device back; a second ends the program at once.
// (On Windows Ctrl-C keeps ending the program.)
#pragma once

#include <memory>

#include "cancel_request.h"

namespace cli {

class SignalCancel {
public:
    explicit SignalCancel(hartcomps::CancelRequest& request);
    ~SignalCancel();
    SignalCancel(const SignalCancel&) = delete;
    SignalCancel& operator=(const SignalCancel&) = delete;

private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher_;
};

}  // namespace cli
