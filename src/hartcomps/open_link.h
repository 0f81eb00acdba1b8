// Choosing the link from the command line: `hart-ip://HOST[:PORT]` (UDP),
// `hart-ip+tcp://HOST[:PORT]`, secure `hart-ips://HOST[:PORT]` (TLS) and
// `hart-ips+udp://HOST[:PORT]` (DTLS), `serial:PATH`, or the in-process
// analyser.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "hart_ip_link.h"
#include "hart_link.h"
#include "serial_link.h"

namespace hartcomps {

// Nothing (std::monostate): the analyser in this process.
using LinkAddress = std::variant<std::monostate, HartIpOptions, SerialOptions>;

// Checks an address and fills in its options; throws std::invalid_argument
// with the reason. Sends nothing.
LinkAddress ParseLinkAddress(const std::string& text);

// HOST[:PORT] (HOST a name, an IPv4 address or [IPv6]); the port 5094 when
// none is given. Throws std::invalid_argument.
std::pair<std::string, uint16_t> ParseHostAndPort(const std::string& text, uint16_t lowest_port);

// Opens the link (`in_process` answers for the analyser in this process),
// with a capture of every frame into `capture` when given; throws LinkError.
std::unique_ptr<Link> OpenLink(const LinkAddress& address, InProcessLink::Exchange in_process,
                               const std::optional<std::string>& capture);

}  // namespace hartcomps
