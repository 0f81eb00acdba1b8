// The analyser as an I/O system: a HART-IP gateway (a multiplexer) at
// polling address 0 with simulated analysers behind it on cards and channels,
// each channel its own loop. It answers 0, 74, 75, 77, 84, 85 and 106 and
// forwards 77 to the sub-device's own station. With line timing each loop
// takes the time of a 1200-baud transaction: 77 is answered with delayed
// responses (33 initiated, 34 running, the answer once to the next identical
// request; 36 for the same command to the same device with other bytes while
// one is pending), loops in parallel, the transactions on one loop in turn.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analyser.h"
#include "station.h"
#include "wire_format.h"

namespace analyser {

// The I/O system's own device type (its manufacturer is the analyser's).
constexpr uint8_t kIoSystemDeviceType = 0xE7;
constexpr uint32_t kIoSystemDeviceId = 0x00A001;

// Response codes of the I/O system's commands.
constexpr uint8_t kNoSubDeviceFound = 9;
constexpr uint8_t kInvalidCard = 21;
constexpr uint8_t kInvalidChannel = 22;
constexpr uint8_t kSubDeviceResponseTooLong = 23;
constexpr uint8_t kBusy = 32;
constexpr uint8_t kDelayedResponseInitiated = 33;
constexpr uint8_t kDelayedResponseRunning = 34;
constexpr uint8_t kDelayedResponseDead = 35;
constexpr uint8_t kDelayedResponseConflict = 36;

struct IoSystemLayout {
    size_t devices = 1;
    uint8_t cards = 1;
    uint8_t channels = 1;            // per card
    uint8_t max_delayed = 8;         // delayed responses pending at once (at least 2)
    bool line_timing = false;
};

// Checks a layout: at least one device, no more than 1000, every channel
// holding at most 15 (polling addresses 0 to 14); the reason, empty when fine.
std::string LayoutProblem(const IoSystemLayout& layout);

// Sub-device `index` (1 …): tag LF-(100 + index), device ID the analyser's
// plus the index.
std::string DefaultSubDeviceTag(size_t index);

class IoSystem {
public:
    using Clock = std::chrono::steady_clock;

    // Sets up the layout's sub-devices with their default identities; spreads
    // them over the channels in order, as evenly as they go.
    explicit IoSystem(const IoSystemLayout& layout);

    size_t Devices() const { return sub_devices_.size(); }
    // Sub-device `index` (1 … Devices()).
    Analyser& SubAnalyser(size_t index) { return *sub_devices_.at(index - 1).analyser; }
    Station& SubStation(size_t index) { return *sub_devices_.at(index - 1).station; }

    // A simulated failure: sub-device `index` answers `transactions` more
    // requests, then none (as if unplugged from its loop).
    void GoneAfter(size_t index, size_t transactions) { sub_devices_.at(index - 1).answers_left = transactions; }

    // The reply to a request frame (empty when the I/O system stays silent),
    // with `now` the time the loops' transactions are measured against.
    Bytes Answer(const Bytes& request, Clock::time_point now);

private:
    struct SubDevice {
        uint8_t card = 0;
        uint8_t channel = 0;
        std::unique_ptr<Analyser> analyser;
        std::unique_ptr<Station> station;
        uint8_t last_status = 0;  // the device status of its last reply
        std::optional<size_t> answers_left;  // with a simulated failure
    };
    struct Loop {
        Clock::time_point free_at{};
        uint16_t requests = 0;  // STX sent
        uint16_t replies = 0;   // ACK received
    };
    struct Pending {
        Bytes request;  // the 77 request data
        Bytes answer;   // the 77 reply data, handed out once ready
        uint8_t code = 0;
        Clock::time_point ready{};
    };
    struct Outcome {
        uint8_t code = 0;
        Bytes data;
    };

    Outcome Execute(uint8_t command, const Bytes& data, Clock::time_point now);
    Outcome Capabilities() const;
    Outcome Summary(const Bytes& data) const;
    Outcome PollSubDevice(const Bytes& data);
    Outcome Statistics(const Bytes& data) const;
    Outcome SendToSubDevice(const Bytes& data, Clock::time_point now);
    // 21 or 22 for a card or channel the I/O system lacks, else 0.
    uint8_t CheckChannel(uint8_t card, uint8_t channel) const;
    // The sub-device's frame (without preambles and checksum) answering the
    // embedded frame on the loop, or nothing when none answered.
    Outcome Forward(uint8_t card, uint8_t channel, uint8_t preambles, const Bytes& frame, Clock::time_point now,
                    Clock::time_point* ready);

    IoSystemLayout layout_;
    std::vector<SubDevice> sub_devices_;
    std::map<std::pair<uint8_t, uint8_t>, Loop> loops_;
    std::vector<Pending> pending_;
};

}  // namespace analyser
