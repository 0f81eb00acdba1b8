// A HART serial line (an FSK modem on RS-232 or USB, or a pseudo-terminal):
// 1200 baud, 8 data bits, odd parity, 1 stop bit, and finding frames in the
// bytes that arrive. Shared by the master link and the serial slave.
#pragma once

#include <span>
#include <string>

#include <asio/serial_port.hpp>

namespace hartcomps::serial {

// Opens `path` as a HART line; throws std::system_error.
void Open(asio::serial_port& port, const std::string& path);

// Where the next frame lies in `bytes`: at least two preambles (0xFF), a
// delimiter of a master request, a slave reply or a burst, the address, the
// command, the byte count, the data and the check byte. Bytes before `begin`
// cannot start a frame (noise, a broken frame); `complete` when
// [begin, end) is a whole frame; `delimiter` is its offset.
struct FrameSpan {
    size_t begin = 0;
    size_t delimiter = 0;
    size_t end = 0;
    bool complete = false;
};
FrameSpan FindFrame(std::span<const uint8_t> bytes);

}  // namespace hartcomps::serial
