// The host as a HART-IP client (version 1) of a gateway, a multiplexer, a
// HART-IP device or `zorqlt serve`: a session as primary master, HART frames
// carried in pass-through messages, replies matched by sequence number,
// keep-alive while the host is idle, session close at the end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "hart_ip.h"
#include "hart_link.h"

namespace hartcomps {

struct HartIpOptions {
    std::string host;
    uint16_t port = hart_ip::kDefaultPort;
    bool tcp = false;
    std::chrono::milliseconds timeout{1000};  // for each answer of the server
    int tries = 3;                            // UDP: sends of one request before giving up
    uint32_t inactivity_ms = 60000;           // the session's inactivity close time we ask for
};

class HartIpLink final : public Link {
public:
    // Connects and initiates the session; throws LinkError when there is no
    // server, no answer, or the session is refused.
    explicit HartIpLink(HartIpOptions options);
    // Closes the session.
    ~HartIpLink() override;

    LinkReply Transact(const Bytes& request) override;

private:
    struct Socket;
    using Clock = std::chrono::steady_clock;

    void Initiate();
    // Sends a request and waits for the response with its sequence number;
    // nothing after the tries, or when the link broke (`closed_` says why).
    std::optional<hart_ip::Message> Exchange(hart_ip::MessageId id, const Bytes& body, int tries);
    void KeepAlive();
    std::string Where() const;

    HartIpOptions options_;
    std::unique_ptr<Socket> socket_;
    uint16_t sequence_ = 0;
    std::string closed_;  // why the link is gone; empty while it is open
    bool session_open_ = false;

    std::mutex mutex_;  // one exchange at a time: the host's or the keep-alive's
    std::condition_variable wake_;
    bool stopping_ = false;
    Clock::duration keep_alive_interval_{};
    Clock::time_point last_activity_{};
    std::thread keep_alive_;
};

}  // namespace hartcomps
