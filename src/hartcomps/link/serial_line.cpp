/*
 * Sets a port to the HART character format and locates frames in a buffer of received bytes.
 * FindFrame keeps no state: the caller passes its bytes again as more arrive, and may drop those
 * before begin. It judges by shape alone and does not verify the check byte.
 */
#include "hartcomps/link/serial_line.h"

#include "hartcomps/link/hart_frame.h"

namespace hartcomps::serial {

namespace {

constexpr size_t kPreamblesNeeded = 2;

// Delimiters that announce expansion bytes are refused, because FindFrame's header length has no
// room for them.
bool IsDelimiter(uint8_t b) {
    const uint8_t type = FrameType(b);
    return (b & kExpansionBytesMask) == 0 && (type == kBurstFrame || type == kMasterFrame || type == kSlaveFrame);
}

}  // namespace

void Open(asio::serial_port& port, const std::string& path) {
    port.open(path);
    port.set_option(asio::serial_port::baud_rate(1200));
    port.set_option(asio::serial_port::character_size(8));
    port.set_option(asio::serial_port::parity(asio::serial_port::parity::odd));
    port.set_option(asio::serial_port::stop_bits(asio::serial_port::stop_bits::one));
    port.set_option(asio::serial_port::flow_control(asio::serial_port::flow_control::none));
}

FrameSpan FindFrame(std::span<const uint8_t> bytes) {
    for (size_t d = kPreamblesNeeded; d < bytes.size(); ++d) {
        if (!IsDelimiter(bytes[d]) || bytes[d - 1] != kPreamble || bytes[d - 2] != kPreamble) continue;
        FrameSpan span;
        span.delimiter = d;
        span.begin = d;
        while (span.begin > 0 && bytes[span.begin - 1] == kPreamble) --span.begin;
        // With a long address the header is 1 + 5 + 2 = 8 bytes and its last is the count. For d =
        // 5 and 3 data bytes, end is 5 + 8 + 3 + 1 = 17, the final 1 being the check byte.
        const size_t header = 1 + ((bytes[d] & kLongAddress) ? 5 : 1) + 2;  // delimiter, address, command, count
        // The count has not arrived yet, so end stays 0 and complete false.
        if (bytes.size() - d < header) return span;
        span.end = d + header + bytes[d + header - 1] + 1;
        span.complete = span.end <= bytes.size();
        return span;
    }
    // No frame yet: keep a trailing run of preambles, it may be one beginning.
    FrameSpan span;
    span.begin = bytes.size();
    while (span.begin > 0 && bytes[span.begin - 1] == kPreamble) --span.begin;
    return span;
}

}  // namespace hartcomps::serial
