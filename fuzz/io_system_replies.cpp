// The host's handling of an I/O system's replies: a gateway whose every
// answer comes from the input reaches the sub-device link (command 0, 74, 84,
// then 77 with its delayed responses: 32, 33, 34, 36 re-sent, 106 on giving
// up) on a clock that moves only when the host waits. Each answer is either a
// well-formed reply to the request (the input gives its response code, device
// status and data) or raw bytes; the 74 and 84 parsers get the input too.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "hartcomps/link/hart_frame.h"
#include "hartcomps/link/io_system_client.h"
#include "hartcomps/link/sub_device_link.h"
#include "prepared_host.h"

namespace {

constexpr size_t kMostRequests = 64;

// Time passes only when the host waits.
class InstantClock final : public hartcomps::LinkClock {
public:
    Time Now() const override { return now_; }
    void SleepUntil(Time time) override { now_ = std::max(now_, time); }

private:
    Time now_{};
};

// Answers from the input; silent once it is used up or after kMostRequests.
class ScriptedGateway final : public hartcomps::Link {
public:
    explicit ScriptedGateway(fuzzing::InputReader& in) : in_(in) {}
    hartcomps::LinkReply Transact(const hartcomps::Bytes& request) override {
        if (in_.Empty() || ++requests_ > kMostRequests) return {hartcomps::LinkOutcome::NoAnswer, {}, "no answer"};
        const uint8_t how = in_.Byte();
        if (how & 1) return {hartcomps::LinkOutcome::Reply, in_.Bytes(in_.Byte()), {}};
        // The request's own delimiter, address and command, as a reply.
        hartcomps::Bytes frame = hartcomps::WithoutPreambles(request);
        const size_t header = (frame[0] & hartcomps::kLongAddress) ? 7 : 3;
        frame.resize(header);
        frame[0] = static_cast<uint8_t>((frame[0] & hartcomps::kLongAddress) | hartcomps::kSlaveFrame);
        const hartcomps::Bytes data = in_.Bytes(in_.Byte() % 64);
        frame.push_back(static_cast<uint8_t>(2 + data.size()));
        frame.push_back(how >> 1);  // the response code
        frame.push_back(in_.Byte());
        frame.insert(frame.end(), data.begin(), data.end());
        frame.push_back(hartcomps::Parity(frame));
        return {hartcomps::LinkOutcome::Reply, frame, {}};
    }

private:
    fuzzing::InputReader& in_;
    size_t requests_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::InputReader in(data, size);
    const hartcomps::Bytes summary = in.Bytes(in.Byte());
    hartcomps::ParseCapabilities(summary);
    hartcomps::ParseSubDeviceSummary(summary);
    InstantClock clock;
    const std::string which = (in.Byte() & 1) ? "LF-101" : "1";
    try {
        hartcomps::SubDeviceLink link(std::make_unique<ScriptedGateway>(in), which, {}, clock);
        for (size_t n = 0; n < 4 && !in.Empty(); ++n) {
            const uint8_t command = in.Byte();
            const bool identity = command == 0;
            const hartcomps::DeviceAddress address{0x4F, 142, 0x04D2E2};
            link.Transact(hartcomps::BuildRequestFrame(identity ? std::nullopt : std::optional(address), 0, command,
                                                       in.Bytes(in.Byte() % 32), 5));
        }
    } catch (const hartcomps::LinkError&) {
        // the gateway could not be used: said, not crashed
    }
    return 0;
}
