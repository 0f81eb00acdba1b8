/*
 * Answers commands from a queued script in place of a real device, and decides which outcomes of a
 * send are worth another attempt. A send loop makes an attempt, asks SendHandling whether the
 * reply calls for a retry, and reports each attempt to the listener if there is one. The overload
 * for a CommandChannel only wraps its Exchange as the attempt, so both share one loop.
 */
#include "hartcomps/wire/command_channel.h"

#include "hartcomps/model/host_model.h"

namespace hartcomps {

// ---- Device without a wire ------------------------------------------------------

DeviceReply ScriptedDevice::Exchange(int32_t command) {
    // Recorded before a step is looked for, so commands that match no step are listed as well.
    sent_.push_back(command);
    for (auto step = steps_.begin(); step != steps_.end(); ++step) {
        if (step->command != -1 && step->command != command) continue;
        for (const auto& [name, value] : step->values) host_.values->Set(name, value);
        // Copied first because erase destroys the step, and the loop must end there as its
        // iterator is no longer valid.
        const DeviceReply reply = step->reply;
        steps_.erase(step);
        return reply;
    }
    return respond ? respond(command) : DeviceReply{};
}

// ---- Handling of a send's outcome -----------------------------------------------

namespace {

constexpr int32_t kEveryResponseCode = 255;
constexpr int32_t kEverySevenBitCode = 127;

bool Covers(int32_t selector, uint8_t code) {
    return selector == kEveryResponseCode || selector == kEverySevenBitCode || selector == code;
}

}  // namespace

// Tests the outcome from the outside in: a request never sent, a silent device, a communication
// error, then the response code and the status bits. The first three settle the answer alone; a
// response code that asks for no retry still leaves the status bits to be looked at.
bool SendHandling::Retries(const DeviceReply& reply) const {
    if (!reply.refused.empty()) return false;
    if (!reply.answered) return no_device == kRetry;
    if (reply.comm_status != 0) return comm_error == kRetry;
    if (reply.response_code != 0) {
        int32_t action = kReturn;
        for (const auto& [selector, a] : response_codes) {
            // No break, so the last matching setting wins: after (255, 1) and then (8, 0), code 8
            // is returned and the other nonzero codes are retried.
            if (Covers(selector, reply.response_code)) action = a;
        }
        if (action == kRetry) return true;
    }
    for (int bit = 0; bit < 8; ++bit) {
        const int32_t mask = 1 << bit;
        if (!(reply.device_status & mask)) continue;
        // Each set bit finds its own last setting, and one bit that asks for a retry is enough.
        int32_t action = kReturn;
        for (const auto& [m, a] : device_status) {
            if (m & mask) action = a;
        }
        if (action == kRetry) return true;
    }
    return false;
}

DeviceReply SendWithRetries(CommandChannel& device, int32_t command, const SendHandling& handling, int32_t retry_count,
                            const SendNote& note) {
    return SendWithRetries([&] { return device.Exchange(command); }, command, handling, retry_count, note);
}

DeviceReply SendWithRetries(const std::function<DeviceReply()>& attempt, int32_t command, const SendHandling& handling,
                            int32_t retry_count, const SendNote& note) {
    DeviceReply reply = attempt();
    // A retry count of 3 allows four attempts in all; zero or less leaves just the first.
    for (int32_t retry = 0; retry < retry_count && handling.Retries(reply); ++retry) {
        if (note) note(command, reply, true);
        reply = attempt();
    }
    if (note) note(command, reply, false);
    return reply;
}

}  // namespace hartcomps
