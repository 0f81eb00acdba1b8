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

#include "hartcomps/link/hart_ip_link.h"
#include "hartcomps/link/hart_link.h"
#include "hartcomps/link/link_policy.h"
#include "hartcomps/link/serial_link.h"

namespace hartcomps {

// Nothing (std::monostate): the analyser in this process.
using LinkAddress = std::variant<std::monostate, HartIpOptions, SerialOptions>;

// Checks an address and fills in its options; throws std::invalid_argument
// with the reason. Sends nothing.
LinkAddress ParseLinkAddress(const std::string& text);

// Opens the link (`in_process` answers for the analyser in this process),
// waiting as `policy` says, with a capture of every frame into `capture`
// when given; throws LinkError.
std::unique_ptr<Link> OpenLink(const LinkAddress& address, InProcessLink::Exchange in_process,
                               const std::optional<std::string>& capture, const LinkPolicy& policy = {});

}  // namespace hartcomps
