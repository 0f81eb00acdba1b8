// The slave side of the HART data link: master requests in, acknowledgements
// out. Frames are preambles (0xFF), a delimiter, the address, the command
// number, the byte count, the data and a longitudinal parity byte (XOR of
// every byte from the delimiter to the last data byte).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "wire_format.h"

namespace analyser {

// Delimiters: STX from the master, ACK from the slave; bit 7 marks the
// 5-byte unique (long) address, otherwise the address is the 1-byte polling
// address (short frame).
constexpr uint8_t kShortRequestDelimiter = 0x02;
constexpr uint8_t kLongRequestDelimiter = 0x82;
constexpr uint8_t kShortReplyDelimiter = 0x06;
constexpr uint8_t kLongReplyDelimiter = 0x86;

// First address byte: bit 7 primary master, bit 6 burst mode.
constexpr uint8_t kPrimaryMasterBit = 0x80;
constexpr uint8_t kBurstModeBit = 0x40;

// Communication status (first reply byte with bit 7 set).
constexpr uint8_t kCommunicationErrorBit = 0x80;
constexpr uint8_t kLongitudinalParityError = 0x08;

struct RequestFrame {
    bool long_address = false;
    std::array<uint8_t, 5> address{};  // long: 5 bytes; short: byte 0 only
    uint8_t command = 0;
    Bytes data;
    bool parity_ok = false;

    bool primary_master() const { return (address[0] & kPrimaryMasterBit) != 0; }
};

uint8_t LongitudinalParity(std::span<const uint8_t> bytes);

// A complete master request (preambles may be left out: the in-process link
// has no modem to synchronise), or nothing when the bytes are not one: no STX
// delimiter, too few bytes for the byte count, no parity byte. Bytes after
// the parity byte are ignored, as a receiver stops at the byte count.
std::optional<RequestFrame> ParseRequest(std::span<const uint8_t> bytes);

struct ReplyContent {
    uint8_t first_status = 0;  // the response code, or the communication status with bit 7 set
    uint8_t device_status = 0;
    Bytes data;
};

// The acknowledgement of `request`: same address form, the master bit echoed,
// the burst bit set while the device is in burst mode, `preambles` 0xFF in
// front.
Bytes BuildReply(const RequestFrame& request, uint8_t preambles, bool burst_mode, const ReplyContent& content);

}  // namespace analyser
