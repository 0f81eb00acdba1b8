/*
 * Turns a master's request bytes into a RequestFrame and builds the matching acknowledgement.
 * ParseRequest moves one position through the frame and gives up when bytes are missing, but hands
 * a parity mismatch on in parity_ok, so that the caller can still answer it. BuildReply takes the
 * parsed request back for its address form, address and command.
 */
#include "data_link.h"

namespace analyser {

namespace {

constexpr uint8_t kPreamble = 0xFF;
constexpr uint8_t kLongAddressBit = 0x80;
constexpr size_t kLongAddressSize = 5;

}  // namespace

uint8_t LongitudinalParity(std::span<const uint8_t> bytes) {
    uint8_t parity = 0;
    for (uint8_t b : bytes) parity ^= b;
    return parity;
}

std::optional<RequestFrame> ParseRequest(std::span<const uint8_t> bytes) {
    size_t pos = 0;
    while (pos < bytes.size() && bytes[pos] == kPreamble) ++pos;
    if (pos >= bytes.size()) return std::nullopt;
    const size_t start = pos;
    const uint8_t delimiter = bytes[pos++];
    if (delimiter != kShortRequestDelimiter && delimiter != kLongRequestDelimiter) return std::nullopt;

    RequestFrame frame;
    frame.long_address = (delimiter & kLongAddressBit) != 0;
    const size_t address_size = frame.long_address ? kLongAddressSize : 1;
    // address, command, byte count
    if (bytes.size() - pos < address_size + 2) return std::nullopt;
    // A short address fills byte 0 only; the other four stay 0 from the initialiser.
    for (size_t i = 0; i < address_size; ++i) frame.address[i] = bytes[pos++];
    frame.command = bytes[pos++];
    const size_t count = bytes[pos++];
    // data and parity byte
    if (bytes.size() - pos < count + 1) return std::nullopt;
    frame.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                      bytes.begin() + static_cast<std::ptrdiff_t>(pos + count));
    pos += count;
    // pos now stands on the received parity byte, so the span runs from the delimiter to the last
    // data byte. For example, 02 80 00 00 needs parity 82.
    frame.parity_ok = LongitudinalParity(bytes.subspan(start, pos - start)) == bytes[pos];
    return frame;
}

Bytes BuildReply(const RequestFrame& request, uint8_t preambles, bool burst_mode, const ReplyContent& content) {
    Bytes reply(preambles, kPreamble);
    const size_t start = reply.size();
    reply.push_back(request.long_address ? kLongReplyDelimiter : kShortReplyDelimiter);
    const size_t address_size = request.long_address ? kLongAddressSize : 1;
    reply.insert(reply.end(), request.address.begin(),
                 request.address.begin() + static_cast<std::ptrdiff_t>(address_size));
    // Replaces only the burst bit: 0x80 becomes 0xC0 in burst mode, and the master bit survives.
    reply[start + 1] = static_cast<uint8_t>((reply[start + 1] & ~kBurstModeBit) | (burst_mode ? kBurstModeBit : 0));
    reply.push_back(request.command);
    // The count includes the two status bytes, so 253 data bytes are the most that fit.
    reply.push_back(static_cast<uint8_t>(2 + content.data.size()));
    reply.push_back(content.first_status);
    reply.push_back(content.device_status);
    reply.insert(reply.end(), content.data.begin(), content.data.end());
    reply.push_back(LongitudinalParity(std::span<const uint8_t>(reply).subspan(start)));
    return reply;
}

}  // namespace analyser
