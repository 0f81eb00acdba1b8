/*
 * Turns the text of a link address into options and those options into an open link.
 * ParseLinkAddress picks the kind of link by prefix and leaves the host and port to
 * ParseHostAndPort, so a bad address is refused with std::invalid_argument before anything is
 * opened. OpenLink then builds the link that matches the alternative held in the variant and, when
 * a capture is asked for, wraps it in a second link that owns both the writer and the real one.
 */
#include "open_link.h"

#include <charconv>
#include <stdexcept>
#include <tuple>

#include "capture.h"

namespace hartcomps {

namespace {

HartIpOptions HartIp(const std::string& text, bool tcp, bool secure) {
    HartIpOptions o;
    o.tcp = tcp;
    o.secure = secure;
    // Port 0 is refused here, because it names no port that a connection can be made to.
    std::tie(o.host, o.port) = ParseHostAndPort(text, 1);
    return o;
}

// With 0 as the start, rfind can match at the beginning of the text and nowhere else, so a long
// text is not searched through.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::pair<std::string, uint16_t> ParseHostAndPort(const std::string& text, uint16_t lowest_port) {
    struct {
        std::string host;
        uint16_t port = hart_ip::kDefaultPort;
    } o;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos) throw std::invalid_argument("'" + text + "' lacks the closing ]");
        o.host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') throw std::invalid_argument("'" + text + "': expected :PORT after ]");
            port = text.substr(close + 2);
            if (port.empty()) throw std::invalid_argument("'" + text + "' has an empty port");
        }
    } else {
        // The last colon separates the port, so an IPv6 address has to come in brackets. Without a
        // colon substr(0, npos) takes the whole text as the host and the default port stays.
        const auto colon = text.rfind(':');
        o.host = text.substr(0, colon);
        if (colon != std::string::npos) {
            port = text.substr(colon + 1);
            if (port.empty()) throw std::invalid_argument("'" + text + "' has an empty port");
        }
    }
    if (o.host.empty()) throw std::invalid_argument("'" + text + "' names no host");
    if (o.host.find_first_of("/?#@ ") != std::string::npos) throw std::invalid_argument("bad host '" + o.host + "'");
    if (!port.empty()) {
        unsigned value = 0;
        const auto r = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars takes no sign or leading blank, and its end pointer shows trailing
        // characters: "50x" stops at the x and is refused, as is "70000", which is above 65535.
        if (r.ec != std::errc() || r.ptr != port.data() + port.size() || value < lowest_port || value > 65535) {
            throw std::invalid_argument("port '" + port + "' is not a number from " + std::to_string(lowest_port) +
                                        " to 65535");
        }
        o.port = static_cast<uint16_t>(value);
    }
    return {o.host, o.port};
}

LinkAddress ParseLinkAddress(const std::string& text) {
    if (StartsWith(text, "hart-ip://")) return HartIp(text.substr(10), false, false);
    if (StartsWith(text, "hart-ip+tcp://")) return HartIp(text.substr(14), true, false);
    if (StartsWith(text, "hart-ips://")) return HartIp(text.substr(11), true, true);
    if (StartsWith(text, "hart-ips+udp://")) return HartIp(text.substr(15), false, true);
    if (StartsWith(text, "serial:")) {
        SerialOptions o;
        o.path = text.substr(7);
        if (o.path.empty()) throw std::invalid_argument("serial: needs the path of the port, e.g. serial:/dev/ttyUSB0");
        return o;
    }
    throw std::invalid_argument("'" + text + "' is no link: use hart-ip://HOST[:PORT], hart-ip+tcp://HOST[:PORT], "
                                "hart-ips://HOST[:PORT], hart-ips+udp://HOST[:PORT] or serial:PATH");
}

std::unique_ptr<Link> OpenLink(const LinkAddress& address, InProcessLink::Exchange in_process,
                               const std::optional<std::string>& capture) {
    // The capture file first: a path that cannot be written stops us before any byte is sent.
    std::unique_ptr<CaptureWriter> writer = capture ? std::make_unique<CaptureWriter>(*capture) : nullptr;
    std::unique_ptr<Link> link;
    if (const auto* hart_ip = std::get_if<HartIpOptions>(&address)) {
        link = std::make_unique<HartIpLink>(*hart_ip);
    } else if (const auto* serial = std::get_if<SerialOptions>(&address)) {
        link = std::make_unique<SerialLink>(*serial);
    } else {
        // The variant holds std::monostate here. ParseLinkAddress never returns that, so the
        // caller chooses the analyser by passing an empty LinkAddress.
        link = std::make_unique<InProcessLink>(std::move(in_process));
    }
    if (writer) link = std::make_unique<CaptureLink>(std::move(writer), std::move(link));
    return link;
}

}  // namespace hartcomps
