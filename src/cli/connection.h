// The host connected to the built-in simulated analyser over an in-process
// HART link: the analyser set up from --device, the host model, the wire,
// the user (terminal or answer script) and the method runtime.
#pragma once

#include <memory>
#include <ostream>

#include "analyser/analyser.h"
#include "cancel_request.h"
#include "device_access.h"
#include "host_model.h"
#include "method_runtime.h"
#include "options.h"
#include "wire_device.h"

namespace cli {

class Connection {
public:
    // Applies --device (a name or value the analyser does not know is bad
    // usage) and --set; connects nothing yet.
    Connection(const Options& options, std::ostream& out);

    // Reads the identity, then the upload variables unless --no-upload;
    // false and the reason on `err` when the device could not be read.
    bool Connect(std::ostream& err);

    analyser::Analyser analyser;
    hartcomps::HostModel host;
    hartcomps::WireDevice device;
    std::unique_ptr<hartcomps::MethodUser> user;
    hartcomps::MethodRuntime runtime;
    hartcomps::DeviceAccess access;

private:
    const Options& options_;
};

// The user of --answers, or the one at the terminal (standard input);
// `cancel` cancels the prompt that waits.
std::unique_ptr<hartcomps::MethodUser> MakeMethodUser(const Options& options, std::ostream& out,
                                                      hartcomps::CancelRequest* cancel = nullptr);

// Seconds of the analyser's time one transaction takes (a HART transaction
// at 1200 bit/s with its preambles).
inline constexpr double kSecondsPerTransaction = 0.4;

}  // namespace cli
