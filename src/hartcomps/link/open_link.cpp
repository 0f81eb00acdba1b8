/*
 * Turns the text of a link address into typed options, and those options into a link.
 * ParseLinkAddress picks the variant's alternative by prefix and OpenLink picks the link class by
 * that alternative, so a new kind of link needs a branch in both. Unknown text ends in
 * std::invalid_argument before a link is made. The caller owns the link that comes back, whether
 * or not a capture is wrapped around it.
 */
#include "hartcomps/link/open_link.h"

#include <stdexcept>
#include <tuple>

#include "hartcomps/link/capture.h"

namespace hartcomps {

namespace {

HartIpOptions HartIp(const std::string& text, bool tcp, bool secure) {
    HartIpOptions o;
    o.tcp = tcp;
    o.secure = secure;
    std::tie(o.host, o.port) = hart_ip::ParseHostAndPort(text, 1);
    return o;
}

// With position 0, rfind compares only at the start of the text and does not search further.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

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
                               const std::optional<std::string>& capture, const LinkPolicy& policy) {
    // The capture file first: a path that cannot be written stops us before any byte is sent.
    std::unique_ptr<CaptureWriter> writer = capture ? std::make_unique<CaptureWriter>(*capture) : nullptr;
    std::unique_ptr<Link> link;
    if (const auto* hart_ip = std::get_if<HartIpOptions>(&address)) {
        link = std::make_unique<HartIpLink>(*hart_ip, policy);
    } else if (const auto* serial = std::get_if<SerialOptions>(&address)) {
        link = std::make_unique<SerialLink>(*serial, policy);
    } else {
        link = std::make_unique<InProcessLink>(std::move(in_process));
    }
    // The wrapper takes over both the writer and the real link, so callers see one Link either
    // way.
    if (writer) link = std::make_unique<CaptureLink>(std::move(writer), std::move(link));
    return link;
}

}  // namespace hartcomps
