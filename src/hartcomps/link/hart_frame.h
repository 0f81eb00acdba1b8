// The master side of the HART data link: request frames out, acknowledgement
// frames in. A frame is preambles (0xFF), a delimiter, the address, the
// command number, the byte count, the data and a longitudinal parity byte
// (XOR of every byte from the delimiter to the last data byte).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hartcomps {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kPreamble = 0xFF;  // sent before every frame to synchronise the receiver

// A delimiter: bit 7 a long (5-byte) address, bits 5 and 6 the expansion
// bytes, bits 0 to 2 the frame type.
constexpr uint8_t kLongAddress = 0x80;
constexpr uint8_t kExpansionBytesMask = 0x60;
constexpr uint8_t kFrameTypeMask = 0x07;
constexpr uint8_t kBurstFrame = 1;   // a burst-mode slave's own frame
constexpr uint8_t kMasterFrame = 2;  // a master's request
constexpr uint8_t kSlaveFrame = 6;   // a slave's reply
constexpr uint8_t FrameType(uint8_t delimiter) { return delimiter & kFrameTypeMask; }

// The longitudinal parity of a frame's bytes (its checksum): their XOR.
uint8_t Parity(std::span<const uint8_t> bytes);

// A request or reply frame without its preambles (as HART-IP pass-through carries it).
Bytes WithoutPreambles(std::span<const uint8_t> frame);

// The device's unique (long) address, from the identity of command 0.
struct DeviceAddress {
    uint8_t manufacturer_id = 0;
    uint8_t device_type = 0;
    uint32_t device_id = 0;  // 24 bits
};

// What this host sends: a long frame to `address`, or, without an address,
// the short frame of command 0 to `polling_address` (the only way to learn
// the long address). The host is the primary master.
Bytes BuildRequestFrame(const std::optional<DeviceAddress>& address, uint8_t polling_address, uint8_t command,
                        std::span<const uint8_t> data, uint8_t preambles);

// Communication status bits the host itself sets on a reply it cannot take.
constexpr uint8_t kHostParityError = 0x08;   // longitudinal parity error
constexpr uint8_t kHostFramingError = 0x10;  // framing error

// A reply as the master takes it. `data` starts at the response-code byte
// (the first status byte), so its offsets are those of the reply layouts.
struct ReplyFrame {
    Bytes data;
};

// Why a reply was not taken: no bytes at all (no device answered), or a
// frame the host could not read (its communication status bits, the reason).
struct ReplyFault {
    bool no_device = false;
    uint8_t comm_status = 0;
    std::string reason;
};

// Checks a reply to the request that `BuildRequestFrame` made with the same
// arguments: delimiter, address (burst bit ignored), command, byte count of
// at least the two status bytes, parity. Bytes after the parity byte are
// ignored, as a receiver stops at the byte count.
struct ParsedReply {
    std::optional<ReplyFrame> frame;
    ReplyFault fault;
};
ParsedReply ParseReplyFrame(std::span<const uint8_t> bytes, const std::optional<DeviceAddress>& address,
                            uint8_t polling_address, uint8_t command);

}  // namespace hartcomps
