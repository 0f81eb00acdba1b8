/*
 * Builds the request frames of a primary master and checks the replies to them. AddressBytes
 * serves both directions: BuildRequestFrame sends its bytes and ParseReplyFrame expects them back,
 * so both must be given the same address, polling address and command. Parsing goes from the front
 * of the frame to its parity byte and stops at the first mismatch, which becomes the fault's
 * reason.
 */
#include "hartcomps/link/hart_frame.h"

namespace hartcomps {

namespace {

constexpr uint8_t kShortRequest = kMasterFrame;
constexpr uint8_t kLongRequest = kLongAddress | kMasterFrame;
constexpr uint8_t kShortReply = kSlaveFrame;
constexpr uint8_t kLongReply = kLongAddress | kSlaveFrame;
constexpr uint8_t kPrimaryMaster = 0x80;
constexpr uint8_t kBurstMode = 0x40;
constexpr size_t kStatusBytes = 2;

// The address bytes as this master sends them.
Bytes AddressBytes(const std::optional<DeviceAddress>& address, uint8_t polling_address) {
    // The low six bits hold the address and the top two are flags: polling address 5 is sent as
    // 0x85, manufacturer 0x26 as 0xA6. The device id follows highest byte first.
    if (!address) return {static_cast<uint8_t>(kPrimaryMaster | (polling_address & 0x3F))};
    return {static_cast<uint8_t>(kPrimaryMaster | (address->manufacturer_id & 0x3F)), address->device_type,
            static_cast<uint8_t>(address->device_id >> 16), static_cast<uint8_t>(address->device_id >> 8),
            static_cast<uint8_t>(address->device_id)};
}

ParsedReply Fault(uint8_t comm_status, std::string reason) {
    return {std::nullopt, ReplyFault{false, comm_status, std::move(reason)}};
}

}  // namespace

uint8_t Parity(std::span<const uint8_t> bytes) {
    uint8_t parity = 0;
    for (uint8_t b : bytes) parity ^= b;
    return parity;
}

Bytes BuildRequestFrame(const std::optional<DeviceAddress>& address, uint8_t polling_address, uint8_t command,
                        std::span<const uint8_t> data, uint8_t preambles) {
    Bytes frame(preambles, kPreamble);
    // Parity starts at the delimiter, so the position after the preambles is kept; an odd number
    // of 0xFF bytes would otherwise invert it. Command 0 without data to polling address 0 is 02
    // 80 00 00, with parity 82.
    const size_t start = frame.size();
    frame.push_back(address ? kLongRequest : kShortRequest);
    const Bytes address_bytes = AddressBytes(address, polling_address);
    frame.insert(frame.end(), address_bytes.begin(), address_bytes.end());
    frame.push_back(command);
    // The count is a single byte, so `data` must not exceed 255 bytes.
    frame.push_back(static_cast<uint8_t>(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(Parity(std::span(frame).subspan(start)));
    return frame;
}

// Input of nothing but preambles gives an empty result.
Bytes WithoutPreambles(std::span<const uint8_t> frame) {
    size_t start = 0;
    while (start < frame.size() && frame[start] == kPreamble) ++start;
    return Bytes(frame.begin() + static_cast<std::ptrdiff_t>(start), frame.end());
}

ParsedReply ParseReplyFrame(std::span<const uint8_t> bytes, const std::optional<DeviceAddress>& address,
                            uint8_t polling_address, uint8_t command) {
    // Only complete silence counts as no device. Preambles with nothing after them are a framing
    // error.
    if (bytes.empty()) return {std::nullopt, ReplyFault{true, 0, "no device answered"}};
    size_t start = 0;
    while (start < bytes.size() && bytes[start] == kPreamble) ++start;
    const std::span<const uint8_t> frame = bytes.subspan(start);
    const Bytes expected_address = AddressBytes(address, polling_address);
    // 4 bytes for a short frame, 8 for a long one.
    const size_t header = 1 + expected_address.size() + 2;  // delimiter, address, command, count
    if (frame.size() < header) return Fault(kHostFramingError, "reply too short for its header");
    // The whole delimiter is compared, so burst frames and frames with expansion bytes are refused
    // too.
    if (frame[0] != (address ? kLongReply : kShortReply)) return Fault(kHostFramingError, "not a reply delimiter");
    for (size_t i = 0; i < expected_address.size(); ++i) {
        // Only the burst bit of the first address byte is ignored; the master bit must match. For
        // 0xA6 sent, 0xE6 is accepted and 0x26 is not.
        const uint8_t mask = i == 0 ? static_cast<uint8_t>(~kBurstMode) : 0xFF;
        if ((frame[1 + i] & mask) != (expected_address[i] & mask)) {
            return Fault(kHostFramingError, "reply from another address");
        }
    }
    if (frame[header - 2] != command) return Fault(kHostFramingError, "reply to another command");
    const size_t count = frame[header - 1];
    if (count < kStatusBytes) return Fault(kHostFramingError, "reply without its two status bytes");
    // The extra byte is the parity. This check must come before the next one, which reads that
    // byte; a short reply with two status bytes needs 4 + 2 + 1 = 7 bytes.
    if (frame.size() < header + count + 1) return Fault(kHostFramingError, "reply shorter than its byte count");
    if (Parity(frame.first(header + count)) != frame[header + count]) {
        return Fault(kHostParityError, "reply with a wrong parity byte");
    }
    const auto data = frame.subspan(header, count);
    return {ReplyFrame{Bytes(data.begin(), data.end())}, {}};
}

}  // namespace hartcomps
