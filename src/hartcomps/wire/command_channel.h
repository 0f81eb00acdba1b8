// The command channel to a device: one command out, its reply's values into
// the host's value store, and what came back; a device without a wire that
// answers from a script; and the host's handling of a send's outcome (which
// outcomes it sends again, how often).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hartcomps/link/link_policy.h"
#include "host/variant.h"

namespace hartcomps {

class HostModel;

// What came back from the device for one command.
struct DeviceReply {
    bool answered = true;  // false: no device answered
    uint8_t response_code = 0;
    uint8_t comm_status = 0;  // communication error bits (without bit 7), the device's or the host's own
    uint8_t device_status = 0;
    std::string problem{};  // why the reply was not taken, for the transcript
    std::string refused{};  // not sent at all: the host could not put the request on the wire
    bool values_taken = false;  // the reply's values went into the host's value store
};

// Carries one command: takes the request values from the host's value store
// and puts the reply values back into it.
class CommandChannel {
public:
    virtual ~CommandChannel() = default;
    virtual DeviceReply Exchange(int32_t command) = 0;
};

// A device without a wire: the first queued step for the command sent (a step
// names its command, or -1 for any, and the values its reply brings into the
// host's value store); then `respond` when set; else success, nothing changed.
class ScriptedDevice : public CommandChannel {
public:
    struct Step {
        int32_t command;
        DeviceReply reply;
        std::vector<std::pair<std::string, host::Variant>> values;
    };
    explicit ScriptedDevice(HostModel& host) : host_(host) {}
    void Queue(Step step) { steps_.push_back(std::move(step)); }
    DeviceReply Exchange(int32_t command) override;
    const std::vector<int32_t>& Sent() const { return sent_; }
    std::function<DeviceReply(int32_t command)> respond;

private:
    HostModel& host_;
    std::vector<Step> steps_;
    std::vector<int32_t> sent_;
};

// How the host treats the outcome of a send, as a method sets it (the
// Xmtr settings apply to the transmitter-status read of GetMoreStatus).
//
// Actions: 0 return the outcome to the method in the status bytes; 1 retry:
// send again while the outcome lasts, at most the retry count more times,
// then return it; 2 return it as well (the method looks at it itself; the
// description uses 2 where it examines the codes). Any other action is taken
// as 0.
// Selectors of SetResponseCodeAction: 255 and 127 every response code (the
// codes are 7 bits wide), any other value that one code. Masks of
// SetDeviceStatusAction: the device-status bits the action is for. A later
// setting overrides an earlier one for what both cover.
// Without settings the host retries communication errors and a silent
// device and returns everything else. A send that no device answers, even
// after its retries, and a request the host cannot put on the wire end the
// method whatever the settings: their status bytes would read as success.
struct SendHandling {
    static constexpr int32_t kReturn = 0;
    static constexpr int32_t kRetry = 1;
    std::vector<std::pair<int32_t, int32_t>> response_codes;  // (selector, action) in the order set
    std::vector<std::pair<int32_t, int32_t>> device_status;   // (mask, action) in the order set
    int32_t comm_error = kRetry;
    int32_t no_device = kRetry;
    static constexpr int32_t kDefaultRetryCount = LinkPolicy{}.send_retries;  // until a method sets its own

    bool Retries(const DeviceReply& reply) const;
};

// Hears of every attempt of a send; `again` when it is repeated.
using SendNote = std::function<void(int32_t command, const DeviceReply& reply, bool again)>;

// Sends `command`, and again while `handling` asks for a retry, at most
// `retry_count` more times; `note` hears of every attempt.
DeviceReply SendWithRetries(CommandChannel& device, int32_t command, const SendHandling& handling, int32_t retry_count,
                            const SendNote& note);
// The same for a send that `attempt` makes (command 0 to a polling address).
DeviceReply SendWithRetries(const std::function<DeviceReply()>& attempt, int32_t command, const SendHandling& handling,
                            int32_t retry_count, const SendNote& note);

}  // namespace hartcomps
