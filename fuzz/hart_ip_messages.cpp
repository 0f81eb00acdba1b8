// HART-IP message parsing as the client and the server take messages: the
// header's byte count framing a TCP stream, a whole message decoded, and the
// bodies read from it (session initiate, error, pass-through). A message that
// decodes encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "hartcomps/link/hart_ip.h"

namespace hart_ip = hartcomps::hart_ip;

namespace {

void Take(std::span<const uint8_t> bytes) {
    const auto message = hart_ip::Decode(bytes);
    if (!message) return;
    if (hart_ip::Encode(*message) != hartcomps::Bytes(bytes.begin(), bytes.end())) std::abort();
    hart_ip::InactivityTimer(*message);
    if (message->IsError()) hart_ip::ErrorText(*message);
    if (message->id == hart_ip::MessageId::PassThrough) hartcomps::WithoutPreambles(message->body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    Take(input);  // a datagram
    std::span<const uint8_t> stream = input;  // a stream, cut by the byte counts
    while (const auto announced = hart_ip::AnnouncedSize(stream)) {
        if (*announced < hart_ip::kHeaderSize) std::abort();
        if (*announced > stream.size()) break;
        Take(stream.first(*announced));
        stream = stream.subspan(*announced);
    }
    return 0;
}
