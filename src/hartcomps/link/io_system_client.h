// The host as a client of an I/O system (a HART-IP gateway or multiplexer):
// its identity (command 0 at polling address 0), its capabilities (74), the
// identity summary of each sub-device (84), and any command sent to it with
// the handling of delayed responses: 32 busy, 33 initiated, 34 running and 36
// conflict make the host send the byte-identical request again, waiting a
// growing back-off in between, until the answer comes or the policy gives up;
// then the I/O system is told to flush its delayed responses (106).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "hartcomps/link/hart_frame.h"
#include "hartcomps/link/hart_link.h"
#include "hartcomps/link/link_clock.h"

namespace hartcomps {

namespace io_system {

constexpr uint8_t kReadCapabilities = 74;
constexpr uint8_t kSendToSubDevice = 77;
constexpr uint8_t kReadSubDeviceSummary = 84;
constexpr uint8_t kFlushDelayedResponses = 106;

constexpr uint8_t kInvalidCard = 21;
constexpr uint8_t kInvalidChannel = 22;
constexpr uint8_t kSubDeviceResponseTooLong = 23;
constexpr uint8_t kBusy = 32;
constexpr uint8_t kDelayedResponseInitiated = 33;
constexpr uint8_t kDelayedResponseRunning = 34;
constexpr uint8_t kDelayedResponseDead = 35;
constexpr uint8_t kDelayedResponseConflict = 36;
constexpr uint8_t kCommandNotImplemented = 64;

}  // namespace io_system

// The reply to 74 (data after the two status bytes); nothing when too short.
struct IoSystemCapabilities {
    uint8_t cards = 0;
    uint8_t channels = 0;     // per card
    uint8_t per_channel = 0;  // sub-devices per channel at most
    uint16_t sub_devices = 0;  // detected, without the I/O system itself
    uint8_t max_delayed = 0;
    uint8_t master_mode = 0;  // 0 secondary, 1 primary
    uint8_t retries = 0;
};
std::optional<IoSystemCapabilities> ParseCapabilities(std::span<const uint8_t> data);

// The reply to 84 (data after the two status bytes; 44 bytes or more);
// nothing when too short. The long tag without its padding.
struct SubDeviceSummary {
    uint16_t index = 0;
    uint8_t card = 0;
    uint8_t channel = 0;
    uint16_t manufacturer = 0;
    uint16_t device_type = 0;  // expanded
    uint32_t device_id = 0;
    uint8_t universal_revision = 0;
    std::string tag;
    uint8_t device_status = 0;  // of the reply that brought it
};
std::optional<SubDeviceSummary> ParseSubDeviceSummary(std::span<const uint8_t> data);

// The sub-device as the host names it: `LF-103 (index 3, card 0, channel 2)`.
std::string SubDeviceName(const SubDeviceSummary& summary);

struct DelayedResponsePolicy {
    std::chrono::milliseconds first_back_off{20};
    std::chrono::milliseconds longest_back_off{640};
    std::chrono::milliseconds give_up{30000};  // from the first send
};

// An I/O system's answer to one command.
struct IoSystemReply {
    LinkOutcome outcome = LinkOutcome::Reply;
    uint8_t response_code = 0;
    uint8_t device_status = 0;
    Bytes data{};           // after the two status bytes
    std::string problem{};  // no reply, or gave up: why
    bool gave_up = false;  // still delayed (or busy) when the policy gave up
};

class IoSystemClient {
public:
    explicit IoSystemClient(Link& link, DelayedResponsePolicy policy = {}, LinkClock& clock = LinkClock::Steady())
        : link_(link), policy_(policy), clock_(clock) {}

    // Command 0 to polling address 0: the I/O system's long address from
    // now on; false and why (`problem`) when it did not answer.
    bool Identify(std::string& problem);
    const std::optional<DeviceAddress>& Address() const { return address_; }

    // Sends `command` to the I/O system (after Identify), waiting out delayed responses.
    IoSystemReply Command(uint8_t command, std::span<const uint8_t> data);

    // 74: the capabilities, or nothing with the reason; `direct_device` when
    // given is set when the device does not know 74 (it is no I/O system).
    std::optional<IoSystemCapabilities> ReadCapabilities(std::string& problem, bool* direct_device = nullptr);
    // 84 for the index: the summary, or nothing with the reason.
    std::optional<SubDeviceSummary> ReadSummary(uint16_t index, std::string& problem);

private:
    IoSystemReply SendOnce(const Bytes& frame, uint8_t command);

    Link& link_;
    DelayedResponsePolicy policy_;
    LinkClock& clock_;
    std::optional<DeviceAddress> address_;
};

}  // namespace hartcomps
