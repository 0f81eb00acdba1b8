// The simulated analyser's request handling: a fresh analyser per input gets
// a sequence of requests. With bit 0 of the first byte clear, each request is
// a command byte, a byte count and that many data bytes, sent in a
// well-formed long frame to the analyser's address (so that the command
// handling, the sequencer and the settings are reached, state carried from
// one request to the next); with it set, the rest is one frame as a master
// might send it.
#include <cstddef>
#include <cstdint>

#include "analyser/analyser.h"
#include "hartcomps/link/hart_frame.h"
#include "prepared_host.h"

namespace {

constexpr uint8_t kPreambles = 5;
constexpr size_t kMostRequests = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const hartcomps::DeviceAddress address = *fuzzing::Prepared().device.Address();
    fuzzing::InputReader in(data, size);
    analyser::Analyser device;
    if (in.Byte() & 1) {
        device.Transact(in.Rest());
        return 0;
    }
    for (size_t n = 0; n < kMostRequests && !in.Empty(); ++n) {
        const uint8_t command = in.Byte();
        const hartcomps::Bytes request_data = in.Bytes(in.Byte());
        device.Transact(hartcomps::BuildRequestFrame(address, 0, command, request_data, kPreambles));
        device.Tick(1.0);
    }
    return 0;
}
