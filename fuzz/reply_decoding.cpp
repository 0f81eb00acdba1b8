// The host's reply decoding against a prepared host: a reply frame to one of
// the description's commands, checked (frame) and taken into the host's
// values (codec, device on a wire). The first byte picks the command; with
// bit 0 of the second the rest is the reply's data (status bytes first) put
// into a well-formed frame from the device, so the decoding behind the frame
// checks is reached; otherwise the rest is the frame as a link brought it.
#include <cstddef>
#include <cstdint>

#include "hartcomps/link/hart_frame.h"
#include "prepared_host.h"

namespace {

constexpr uint8_t kLongRequest = hartcomps::kLongAddress | hartcomps::kMasterFrame;
constexpr uint8_t kLongReply = hartcomps::kLongAddress | hartcomps::kSlaveFrame;
constexpr uint8_t kPreambles = 5;

std::vector<int32_t> CommandNumbers(fuzzing::PreparedHost& prepared) {
    std::vector<int32_t> numbers;
    for (int32_t number = 0; number <= 255; ++number) {
        if (prepared.host.FindCommand(number)) numbers.push_back(number);
    }
    return numbers;
}

// The device's reply frame: a request frame of the same address, command and
// data with the reply's delimiter (the parity byte follows the delimiter).
hartcomps::Bytes ReplyFrame(const hartcomps::DeviceAddress& address, int32_t command, const hartcomps::Bytes& data) {
    hartcomps::Bytes frame = hartcomps::BuildRequestFrame(address, 0, static_cast<uint8_t>(command), data, kPreambles);
    frame[kPreambles] = kLongReply;
    frame.back() ^= kLongRequest ^ kLongReply;
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::PreparedHost& prepared = fuzzing::Prepared();
    static const std::vector<int32_t> commands = CommandNumbers(prepared);
    fuzzing::InputReader in(data, size);
    const int32_t command = commands[in.Byte() % commands.size()];
    const bool framed = (in.Byte() & 1) != 0;
    const hartcomps::Bytes rest = in.Rest();
    const hartcomps::Bytes frame =
        framed && rest.size() <= 255 ? ReplyFrame(*prepared.device.Address(), command, rest) : rest;
    prepared.device.TakeReply(command, frame);
    prepared.Restore();
    return 0;
}
