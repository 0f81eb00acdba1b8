// The simulated I/O system's handling of requests: a fresh I/O system of
// three analysers on two timed loops per input gets a sequence of requests,
// the time moving on by the input between them. With bit 0 of a request's
// first byte clear it is a command to the I/O system in a well-formed long
// frame (77 with the input's card, channel, preambles and embedded frame,
// or any other command with the input's data); with it set, raw bytes.
#include <cstddef>
#include <cstdint>

#include "analyser/io_system.h"
#include "hartcomps/link/hart_frame.h"
#include "prepared_host.h"

namespace {

constexpr uint8_t kPreambles = 5;
constexpr size_t kMostRequests = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::InputReader in(data, size);
    analyser::IoSystemLayout layout;
    layout.devices = 3;
    layout.cards = 1;
    layout.channels = 2;
    layout.max_delayed = 2;
    layout.line_timing = in.Byte() & 1;
    analyser::IoSystem io(layout);
    const hartcomps::DeviceAddress address{analyser::kManufacturerId, analyser::kIoSystemDeviceType,
                                           analyser::kIoSystemDeviceId};
    auto now = analyser::IoSystem::Clock::time_point{};
    for (size_t n = 0; n < kMostRequests && !in.Empty(); ++n) {
        const uint8_t how = in.Byte();
        now += std::chrono::milliseconds(in.Byte() * 8);
        if (how & 1) {
            io.Answer(in.Bytes(in.Byte()), now);
            continue;
        }
        const uint8_t command = (how & 2) ? 77 : in.Byte();
        io.Answer(hartcomps::BuildRequestFrame(address, 0, command, in.Bytes(in.Byte()), kPreambles), now);
    }
    return 0;
}
