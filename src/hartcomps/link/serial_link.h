// The host as the primary master on a HART serial line through a modem:
// each request with its preambles, the reply awaited for the link quiet
// time, noise and other stations' frames before it skipped.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "hartcomps/link/hart_link.h"
#include "hartcomps/link/link_policy.h"

namespace hartcomps {

struct SerialOptions {
    std::string path;
    bool rts = false;  // key RTS while sending, for modems that need it
    std::optional<uint8_t> preambles;  // sent before each request in place of those the host chose
};

// The policy's serial answer time-out is for a reply to start.
class SerialLink final : public Link {
public:
    // Opens the port; throws LinkError.
    explicit SerialLink(SerialOptions options, const LinkPolicy& policy = {});
    ~SerialLink() override;

    LinkReply Transact(const Bytes& request) override;

private:
    struct Port;
    void KeyRts(bool on);

    SerialOptions options_;
    std::chrono::milliseconds timeout_;
    std::unique_ptr<Port> port_;
};

}  // namespace hartcomps
