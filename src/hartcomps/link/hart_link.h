// The frame link: one request frame out, the reply frame or what happened
// instead. The device on a wire and everything above it use only this; the
// in-process analyser, HART-IP and a serial modem each fill it in.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "hartcomps/link/hart_frame.h"

namespace hartcomps {

enum class LinkOutcome {
    Reply,     // a frame came back
    NoAnswer,  // nothing within the reply time-out (after the link's own retries)
    Fault,     // something came back that is no frame: framing, parity, a malformed message
    Closed,    // the link is gone (peer closed, session ended); every later request too
};

struct LinkReply {
    LinkOutcome outcome = LinkOutcome::NoAnswer;
    Bytes frame;         // Reply: the reply frame, with or without preambles
    std::string reason;  // otherwise: what happened, for the user
};

// A link that cannot be opened (bad address, no server, refused session).
struct LinkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Link {
public:
    virtual ~Link() = default;
    // `request` is a whole frame with its preambles.
    virtual LinkReply Transact(const Bytes& request) = 0;
};

// A slave in this process: `exchange` answers a request frame, empty when
// the device stays silent.
class InProcessLink final : public Link {
public:
    using Exchange = std::function<Bytes(const Bytes& request)>;
    explicit InProcessLink(Exchange exchange) : exchange_(std::move(exchange)) {}
    LinkReply Transact(const Bytes& request) override;

private:
    Exchange exchange_;
};

}  // namespace hartcomps
