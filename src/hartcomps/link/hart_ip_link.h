// The host as a HART-IP client of a gateway, a multiplexer, a HART-IP
// device or `zorqlt serve`: a session as primary master, HART frames carried
// in pass-through messages, replies matched by sequence number, a keep-alive
// before a request that finds the session idle, session close at the end.
// A plain session is version 1; a secure one (version 2) runs a TLS (TCP)
// or DTLS (UDP) handshake with a pre-shared key after the server answered
// its Session Initiate, and carries every later message inside it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hartcomps/link/hart_ip.h"
#include "hartcomps/link/hart_link.h"
#include "hartcomps/link/link_clock.h"
#include "hartcomps/link/link_policy.h"
#include "hartcomps/link/secure_channel.h"

namespace hartcomps {

struct HartIpOptions {
    std::string host;
    uint16_t port = hart_ip::kDefaultPort;
    bool tcp = false;
    bool secure = false;  // TLS or DTLS with the first key of psk_file
    std::string psk_file;
};

// Each request is sent once: the host above decides about sending it again.
// A session that is gone (the server restarted or ended it, the connection
// was cut, the link idle past its inactivity time) is opened anew by the
// next request: one try each time, the tries spaced by a growing back-off.
// The policy's answer time-out is for each answer of the server, its connect
// time-out for a TCP connection; the clock keeps the back-off and the idle time.
class HartIpLink final : public Link {
public:
    // Tries to open a session the policy's open tries times; throws LinkError
    // with the reason of the last try (no server, no answer, a refused
    // session, a failed handshake), or at once for a PSK file it cannot take.
    explicit HartIpLink(HartIpOptions options, const LinkPolicy& policy = {}, LinkClock& clock = LinkClock::Steady());
    // Closes the session.
    ~HartIpLink() override;

    LinkReply Transact(const Bytes& request) override;

private:
    struct Socket;
    using Clock = std::chrono::steady_clock;

    // One try at a new session on a new socket, once the back-off after the
    // try before has passed; empty when it opened, else why not.
    std::string OpenSession();
    std::string TryOpen();
    std::string Handshake();
    // Sends a request once and waits for the response with its sequence
    // number; nothing when none came or the socket broke (it says why).
    std::optional<hart_ip::Message> Exchange(hart_ip::MessageId id, const Bytes& body);
    // Before a request after the link was idle: a keep-alive past the
    // keep-alive interval; the session counts as gone past its inactivity time.
    void CheckIdleSession();
    std::string Where() const;
    uint32_t InactivityMs() const;  // the inactivity close time asked for

    HartIpOptions options_;
    LinkPolicy policy_;
    LinkClock& clock_;
    std::shared_ptr<SecureContext> secure_;  // the key, for secure sessions
    std::unique_ptr<Socket> socket_;
    uint16_t sequence_ = 0;
    bool session_open_ = false;
    std::chrono::milliseconds inactivity_{};  // as the server granted it
    LinkClock::Time last_activity_{};
    Clock::duration back_off_{};  // before the next try at a session
    LinkClock::Time last_try_{};
};

}  // namespace hartcomps
