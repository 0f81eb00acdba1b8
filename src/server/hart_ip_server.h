// The simulated analyser as a HART-IP device, over UDP and TCP on one
// address and port: sessions of primary or secondary hosts, each closed
// after its inactivity time; pass-through frames answered by the station;
// malformed messages answered with an error message or dropped.
//
// With keys, a version 2 Session Initiate is answered and a TLS (TCP) or
// DTLS (UDP) handshake with a pre-shared key follows on the same connection
// or datagram flow; plain version 1 sessions are then refused unless
// allowed. A session whose handshake does not finish within the initiate
// time is ended.
//
// UDP sessions are told apart by the client's address and port and answered
// from the server's port. A TCP connection becomes a session with its
// Session Initiate, and is closed when it sends none in time; its replies go
// out one write at a time from a bounded queue, and while the queue is full
// the connection is not read (a client that does not read slows down only
// itself, and the server's memory stays bounded).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <asio.hpp>

#include "analyser/station.h"
#include "audit_log.h"
#include "hartcomps/link/hart_ip.h"
#include "hartcomps/link/link_clock.h"
#include "hartcomps/link/secure_channel.h"

namespace server {

struct HartIpServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = hartcomps::hart_ip::kDefaultPort;  // 0: a free port, the same for UDP and TCP
    size_t max_sessions = 8;
    size_t max_connections = 0;           // open TCP connections, sessions or not; 0: eight per session
    uint32_t max_inactivity_ms = 600000;  // a longer inactivity time asked for is cut to this
    std::chrono::milliseconds initiate_time{5000};  // for a new TCP connection to initiate its session, and
                                                    // for a secure session's handshake
    size_t max_queued_replies = 64;                 // per TCP connection
    std::vector<hartcomps::PreSharedKey> keys;      // secure sessions with these; none: plain sessions only
    bool allow_insecure = false;                    // with keys: plain sessions too
    AuditLog* audit = nullptr;                      // where events go, when kept
    // What the inactivity and initiate times are kept by.
    hartcomps::LinkClock* clock = &hartcomps::LinkClock::Steady();
};

class HartIpServer {
public:
    // Binds UDP and TCP; throws std::system_error.
    HartIpServer(asio::io_context& io, analyser::Station& station, HartIpServerOptions options, std::ostream& log);
    // Pass-through frames answered by `answer` (an I/O system) instead of
    // one station; settings changes are not audited.
    using Answer = std::function<hartcomps::Bytes(const hartcomps::Bytes& request)>;
    HartIpServer(asio::io_context& io, Answer answer, HartIpServerOptions options, std::ostream& log);
    ~HartIpServer();

    uint16_t Port() const { return port_; }
    void Stop();
    // The clock moved on (another than the steady clock): sessions and
    // connections past their time end now. Call on the io context's thread.
    void TimeMoved();

    class Session;

private:
    friend class Session;
    void ReceiveDatagram();
    void TakeDatagram(std::span<const uint8_t> bytes);
    void Accept();
    // The answer to one message of a session; nothing: no answer.
    std::optional<hartcomps::hart_ip::Message> Handle(Session& session, const hartcomps::hart_ip::Message& request);
    std::optional<hartcomps::hart_ip::Message> Initiate(Session& session, const hartcomps::hart_ip::Message& request);
    // Ends a new session whose refusal was sent.
    void Refuse(Session& session, const std::string& why);
    // A session is announced (log and audit) once initiated, a secure one once its handshake finished.
    void Announce(Session& session);
    void AuditChanges(Session& session, const hartcomps::Bytes& request, const hartcomps::Bytes& reply,
                      const std::map<std::string, std::string>& before);
    void End(Session& session, const std::string& why);
    bool Full() const { return open_sessions_ >= options_.max_sessions; }
    size_t ConnectionLimit() const;

    asio::io_context& io_;
    Answer answer_;
    analyser::Station* station_ = nullptr;  // with the station's constructor: its settings changes are audited
    HartIpServerOptions options_;
    std::shared_ptr<hartcomps::SecureContext> tls_, dtls_;  // with keys
    std::ostream& log_;
    asio::ip::udp::socket udp_;
    asio::ip::tcp::acceptor tcp_;
    asio::steady_timer accept_pause_;
    uint16_t port_ = 0;
    std::map<Session*, std::shared_ptr<Session>> sessions_;  // UDP sessions and TCP connections
    std::map<asio::ip::udp::endpoint, Session*> udp_clients_;
    size_t open_sessions_ = 0;  // initiated, over either transport
    size_t tcp_connections_ = 0;
    bool accept_paused_ = false;  // reported once until a connection is accepted again
    int next_session_ = 1;

    hartcomps::Bytes datagram_;
    asio::ip::udp::endpoint sender_;
};

// "ADDRESS:PORT" (IPv4, or [IPv6]:PORT); throws std::invalid_argument.
HartIpServerOptions ParseServeAddress(const std::string& text);

}  // namespace server
