// The host as the primary master on a HART serial line through a modem:
// each request with its preambles, the reply awaited for the link quiet
// time, noise and other stations' frames before it skipped.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "hartcomps/link/hart_link.h"

namespace hartcomps {

namespace serial {

// One character of 11 bits at 1200 baud.
constexpr std::chrono::microseconds kCharacterTime{9167};
// Link quiet time of a primary master: how long it waits for a reply to start.
constexpr auto kPrimaryQuietTime = 33 * kCharacterTime;
// Link grant time: the longest pause this host accepts inside a reply.
constexpr auto kGrantTime = 8 * kCharacterTime;

}  // namespace serial

struct SerialOptions {
    std::string path;
    bool rts = false;  // key RTS while sending, for modems that need it
    std::optional<uint8_t> preambles;  // sent before each request in place of those the host chose
    // For the reply to start.
    std::chrono::milliseconds timeout = std::chrono::duration_cast<std::chrono::milliseconds>(serial::kPrimaryQuietTime);
};

class SerialLink final : public Link {
public:
    // Opens the port; throws LinkError.
    explicit SerialLink(SerialOptions options);
    ~SerialLink() override;

    LinkReply Transact(const Bytes& request) override;

private:
    struct Port;
    void KeyRts(bool on);

    SerialOptions options_;
    std::unique_ptr<Port> port_;
};

}  // namespace hartcomps
