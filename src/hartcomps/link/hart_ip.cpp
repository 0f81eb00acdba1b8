/*
 * Converts HART-IP messages to and from bytes, and parses the host and port a user gives. Encode
 * and ReadHeader are counterparts and share one header layout, with numbers in big-endian order.
 * AnnouncedSize and Decode both build on ReadHeader: the first tells how long a message will be
 * from its header, the second takes exactly one complete message. The remaining functions deal
 * with the body that opens a session and with the text of errors.
 */
#include "hartcomps/link/hart_ip.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <stdexcept>

namespace hartcomps::hart_ip {

namespace {

constexpr size_t kInitiateBodySize = 5;

}  // namespace

Bytes Encode(const Message& message) {
    // The size field counts the header too and has 16 bits, so header and body together must stay
    // within 65535 bytes. A 5-byte body gives 13, sent as 00 0D.
    const size_t size = kHeaderSize + message.body.size();
    Bytes bytes(size);
    const uint8_t header[kHeaderSize] = {message.version,
                                         static_cast<uint8_t>(message.type),
                                         static_cast<uint8_t>(message.id),
                                         message.status,
                                         static_cast<uint8_t>(message.sequence >> 8),
                                         static_cast<uint8_t>(message.sequence),
                                         static_cast<uint8_t>(size >> 8),
                                         static_cast<uint8_t>(size)};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    std::copy(message.body.begin(), message.body.end(), bytes.begin() + kHeaderSize);
    return bytes;
}

bool KnownVersion(uint8_t version) { return version == kVersion || version == kSecureVersion; }

// Checks only that a full header is there and its version is known. Type and id are cast without a
// check, and the size is passed on as announced, so callers compare it themselves.
std::optional<Header> ReadHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < kHeaderSize || !KnownVersion(bytes[0])) return std::nullopt;
    Header h;
    h.message.version = bytes[0];
    h.message.type = static_cast<MessageType>(bytes[1]);
    h.message.id = static_cast<MessageId>(bytes[2]);
    h.message.status = bytes[3];
    h.message.sequence = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    h.size = static_cast<size_t>(bytes[6]) << 8 | bytes[7];
    return h;
}

// An empty result can mean too few bytes so far, an unknown version, or a size smaller than the
// header itself.
std::optional<size_t> AnnouncedSize(std::span<const uint8_t> bytes) {
    const auto header = ReadHeader(bytes);
    if (!header || header->size < kHeaderSize) return std::nullopt;
    return header->size;
}

std::optional<Message> Decode(std::span<const uint8_t> bytes) {
    auto header = ReadHeader(bytes);
    // The size must match exactly: bytes of a following message make this fail, so a caller
    // reading a stream has to cut the message out first.
    if (!header || header->size < kHeaderSize || header->size != bytes.size()) return std::nullopt;
    Message m = std::move(header->message);
    m.body.assign(bytes.begin() + kHeaderSize, bytes.end());
    return m;
}

// One byte of master type, then the timer, highest byte first: 30000 ms is sent as 00 00 75 30.
Bytes SessionInitiateBody(uint8_t master_type, uint32_t inactivity_ms) {
    return {master_type, static_cast<uint8_t>(inactivity_ms >> 24), static_cast<uint8_t>(inactivity_ms >> 16),
            static_cast<uint8_t>(inactivity_ms >> 8), static_cast<uint8_t>(inactivity_ms)};
}

std::optional<uint32_t> InactivityTimer(const Message& initiate) {
    // Bytes beyond the first five are ignored.
    if (initiate.body.size() < kInitiateBodySize) return std::nullopt;
    const Bytes& b = initiate.body;
    return static_cast<uint32_t>(b[1]) << 24 | static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 8 |
           b[4];
}

// Accepts HOST, HOST:PORT, [HOST] and [HOST]:PORT, and throws std::invalid_argument for the rest.
// An IPv6 address with a port needs the brackets, because without them the last colon is taken as
// the start of the port.
std::pair<std::string, uint16_t> ParseHostAndPort(const std::string& text, uint16_t lowest_port) {
    struct {
        std::string host;
        uint16_t port = kDefaultPort;
    } o;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos) throw std::invalid_argument("'" + text + "' lacks the closing ]");
        // For "[::1]:5095" the bracket closes at 4, so the host is the 3 characters from 1, "::1",
        // and the port starts at 6.
        o.host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') throw std::invalid_argument("'" + text + "': expected :PORT after ]");
            port = text.substr(close + 2);
            if (port.empty()) throw std::invalid_argument("'" + text + "' has an empty port");
        }
    } else {
        const auto colon = text.rfind(':');
        // Without a colon, `colon` is npos and the host is the whole text.
        o.host = text.substr(0, colon);
        if (colon != std::string::npos) {
            port = text.substr(colon + 1);
            if (port.empty()) throw std::invalid_argument("'" + text + "' has an empty port");
        }
    }
    if (o.host.empty()) throw std::invalid_argument("'" + text + "' names no host");
    // Refuses text with parts of a URL in it, such as "user@host".
    if (o.host.find_first_of("/?#@ ") != std::string::npos) throw std::invalid_argument("bad host '" + o.host + "'");
    // An empty port here means that none was given, as a colon with nothing after it has already
    // thrown; the default then stays.
    if (!port.empty()) {
        unsigned value = 0;
        const auto r = std::from_chars(port.data(), port.data() + port.size(), value);
        // The number must use up the whole text, so "50x" is refused. A value too large for
        // `unsigned` is caught through `ec`, and other large ones by the limit of 65535.
        if (r.ec != std::errc() || r.ptr != port.data() + port.size() || value < lowest_port || value > 65535) {
            throw std::invalid_argument("port '" + port + "' is not a number from " + std::to_string(lowest_port) +
                                        " to 65535");
        }
        o.port = static_cast<uint16_t>(value);
    }
    return {o.host, o.port};
}

std::string ErrorText(const Message& error) {
    // The first body byte is the error code; a message without a body is judged by its header
    // status.
    const int code = error.body.empty() ? error.status : error.body[0];
    switch (code) {
        case static_cast<int>(ErrorCode::SessionClosed): return "session closed";
        case static_cast<int>(ErrorCode::PrimarySessionUnavailable): return "primary session unavailable";
        case static_cast<int>(ErrorCode::ServiceUnavailable): return "service unavailable";
        default: return "error code " + std::to_string(code);
    }
}

}  // namespace hartcomps::hart_ip
