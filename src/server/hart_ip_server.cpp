#include "hart_ip_server.h"

#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>
#include <tuple>

#include "analyser/data_link.h"
#include "analyser/state_file.h"

namespace server {

using hartcomps::Bytes;
using hartcomps::hart_ip::ErrorCode;
using hartcomps::hart_ip::Message;
using hartcomps::hart_ip::MessageId;
using hartcomps::hart_ip::MessageType;
namespace hart_ip = hartcomps::hart_ip;

namespace {

constexpr size_t kDatagramSize = 65536;
constexpr size_t kReadSize = 4096;
constexpr uint32_t kDefaultInactivityMs = 60000;
// How long a closing connection may take to receive its last replies.
constexpr std::chrono::seconds kLingerTime{1};
// Accepting waits this long when the server is out of file descriptors.
constexpr std::chrono::milliseconds kAcceptPause{100};

Message ErrorMessage(const Message& request, ErrorCode code) {
    return {MessageType::Error, request.id, static_cast<uint8_t>(code), request.sequence, {static_cast<uint8_t>(code)},
            request.version};
}

// The header of something that is no whole message, for an error answer:
// its sequence number and message id when the first bytes are a HART-IP header.
std::optional<Message> HeaderOf(std::span<const uint8_t> bytes) {
    const auto header = hart_ip::ReadHeader(bytes);
    if (!header) return std::nullopt;
    Message m;
    m.id = header->message.id;
    m.sequence = header->message.sequence;
    return m;
}

std::string EndpointText(const asio::ip::address& address, uint16_t port) {
    return (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" + std::to_string(port);
}

}  // namespace

// One client's session: a UDP client, answered from the server's port, or
// a TCP connection, a session once it has initiated one. A secure session
// takes and sends all bytes after its Session Initiate through its channel.
class HartIpServer::Session : public std::enable_shared_from_this<Session> {
public:
    Session(HartIpServer& server, int id, asio::ip::udp::endpoint client)
        : server_(server), id_(id), tcp_(server.io_), client_(client), timer_(server.io_) {
        peer_ = EndpointText(client.address(), client.port());
    }
    Session(HartIpServer& server, int id, asio::ip::tcp::socket tcp)
        : server_(server), id_(id), tcp_(std::move(tcp)), is_tcp_(true), timer_(server.io_) {
        asio::error_code ec;
        const auto remote = tcp_.remote_endpoint(ec);
        peer_ = ec ? "?" : EndpointText(remote.address(), remote.port());
    }

    int id() const { return id_; }
    bool tcp() const { return is_tcp_; }
    bool closing() const { return closing_; }
    bool secure() const { return channel_ != nullptr; }
    bool established() const { return channel_ && channel_->Established(); }
    bool initiated = false;
    bool announced = false;
    uint32_t inactivity_ms = kDefaultInactivityMs;
    asio::ip::udp::endpoint client() const { return client_; }

    AuditPeer Peer() const {
        return {id_, peer_, tcp() ? "TCP" : "UDP", secure(), established() ? channel_->Identity() : ""};
    }

    // A TCP connection is read, and closed unless it initiates a session in time.
    void Start() {
        if (!tcp()) return;
        Expire(server_.options_.initiate_time, "no session initiated in time");
        Read();
    }

    // From now on the bytes go through a TLS or DTLS channel, whose handshake must finish in time.
    void StartSecure(std::shared_ptr<hartcomps::SecureContext> context) {
        channel_ = std::make_unique<hartcomps::SecureChannel>(std::move(context));
        Expire(server_.options_.initiate_time, "no handshake in time");
    }

    void Send(const Message& message) {
        const Bytes bytes = hart_ip::Encode(message);
        if (!established()) return SendRaw(bytes);
        try {
            channel_->Send(bytes);
        } catch (const hartcomps::SecureError& e) {
            server_.End(*this, e.what());
            return;
        }
        SendRaw(channel_->TakeOutgoing());
    }

    // A datagram from this session's client.
    void TakeDatagram(std::span<const uint8_t> bytes) {
        if (!secure()) return Take(bytes);
        const auto plain = Unseal(bytes);
        if (plain && !plain->empty()) Take(*plain);
    }

    // Every message of an initiated session starts its inactivity time again.
    void Touch() {
        if (initiated) Expire(std::chrono::milliseconds(inactivity_ms), "inactive");
    }

    // Ends the session when its time (inactivity, initiate) has passed on
    // the server's clock, else waits for the rest of it.
    void CheckTime() {
        if (!why_ || closing_) return;
        const auto rest = deadline_ - server_.options_.clock->Now();
        if (rest <= rest.zero()) return server_.End(*this, why_);
        timer_.expires_after(rest);
        timer_.async_wait([weak = weak_from_this()](const asio::error_code& ec) {
            if (auto self = weak.lock(); self && !ec) self->CheckTime();
        });
    }

    // Closes once the replies queued are sent, or after kLingerTime when the client does not take them.
    void Close() {
        closing_ = true;
        why_ = nullptr;
        if (in_flight_ == 0) return Shut();
        timer_.expires_after(kLingerTime);
        timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec) self->Shut();
        });
    }

    void Shut() {
        closing_ = true;
        asio::error_code ignored;
        timer_.cancel();
        tcp_.close(ignored);
        server_.sessions_.erase(this);
    }

    void Take(std::span<const uint8_t> bytes) {
        Touch();
        const auto message = hart_ip::Decode(bytes);
        if (!message) {
            if (const auto header = HeaderOf(bytes)) Send(ErrorMessage(*header, ErrorCode::ServiceUnavailable));
            return;
        }
        if (auto answer = server_.Handle(*this, *message)) Send(*answer);
    }

private:
    void SendRaw(const Bytes& bytes) {
        if (bytes.empty()) return;
        if (!tcp()) {
            asio::error_code ignored;
            server_.udp_.send_to(asio::buffer(bytes), client_, 0, ignored);
            return;
        }
        replies_.push_back(bytes);
        if (in_flight_ == 0) WriteReplies();
    }

    // Bytes from the client through the channel, its answers sent; nothing
    // when the channel failed (the session is ended).
    std::optional<Bytes> Unseal(std::span<const uint8_t> bytes) {
        const bool was_established = established();
        std::optional<Bytes> plain;
        std::string failed;
        try {
            plain = channel_->Receive(bytes);
        } catch (const hartcomps::SecureError& e) {
            failed = e.what();
        }
        SendRaw(channel_->TakeOutgoing());
        if (!failed.empty()) {
            server_.End(*this, (was_established ? "secure session broken: " : "handshake failed: ") + failed);
            return std::nullopt;
        }
        if (!was_established && established()) {
            Touch();
            server_.Announce(*this);
        }
        return plain;
    }

    // Received TCP bytes into the stream of messages.
    void Absorb(std::span<const uint8_t> bytes) {
        if (!secure()) {
            pending_.insert(pending_.end(), bytes.begin(), bytes.end());
            return;
        }
        if (const auto plain = Unseal(bytes)) pending_.insert(pending_.end(), plain->begin(), plain->end());
    }

    // The session ends `after` from now, for `why`, unless its time starts again.
    void Expire(std::chrono::milliseconds after, const char* why) {
        deadline_ = server_.options_.clock->Now() + after;
        why_ = why;
        CheckTime();
    }

    // No reading while the replies queued fill the queue: the client reads them first.
    bool QueueFull() const { return replies_.size() >= server_.options_.max_queued_replies; }

    void Read() {
        if (reading_ || closing_ || QueueFull()) return;
        reading_ = true;
        tcp_.async_read_some(asio::buffer(chunk_), [this, self = shared_from_this()](const asio::error_code& ec, size_t n) {
            reading_ = false;
            if (ec) {
                if (ec != asio::error::operation_aborted) server_.End(*this, "connection closed");
                return;
            }
            Absorb(std::span(chunk_).first(n));
            TakeMessages();
            Read();
        });
    }

    // The whole messages in the stream, as long as their replies have room.
    void TakeMessages() {
        size_t taken = 0;
        while (!closing_ && !QueueFull() && pending_.size() - taken >= hart_ip::kHeaderSize) {
            const auto rest = std::span(pending_).subspan(taken);
            const auto size = hart_ip::AnnouncedSize(rest);
            if (!size) {
                if (const auto header = HeaderOf(rest)) Send(ErrorMessage(*header, ErrorCode::ServiceUnavailable));
                server_.End(*this, "a stream without HART-IP headers");
                return;
            }
            if (rest.size() < *size) break;
            const bool was_secure = secure();
            Take(rest.first(*size));
            taken += *size;
            if (!was_secure && secure()) {
                // What follows the Session Initiate is the handshake.
                const Bytes handshake(pending_.begin() + static_cast<std::ptrdiff_t>(taken), pending_.end());
                pending_.clear();
                Absorb(handshake);
                return TakeMessages();
            }
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
    }

    // Everything queued in one write; one write at a time, so replies never interleave.
    void WriteReplies() {
        in_flight_ = replies_.size();
        std::vector<asio::const_buffer> buffers;
        for (const Bytes& reply : replies_) buffers.push_back(asio::buffer(reply));
        asio::async_write(tcp_, buffers, [this, self = shared_from_this()](const asio::error_code& ec, size_t) {
            replies_.erase(replies_.begin(), replies_.begin() + static_cast<std::ptrdiff_t>(in_flight_));
            in_flight_ = 0;
            if (ec) {
                if (ec != asio::error::operation_aborted) server_.End(*this, "connection closed");
                return;
            }
            if (!replies_.empty()) WriteReplies();
            if (!closing_) {
                TakeMessages();
                Read();
            } else if (in_flight_ == 0) {
                Shut();
            }
        });
    }

    HartIpServer& server_;
    int id_;
    asio::ip::tcp::socket tcp_;
    bool is_tcp_ = false;
    asio::ip::udp::endpoint client_;
    std::string peer_;  // the client's ADDRESS:PORT
    std::unique_ptr<hartcomps::SecureChannel> channel_;
    asio::steady_timer timer_;
    hartcomps::LinkClock::Time deadline_{};  // of the time that runs, when why_ is set
    const char* why_ = nullptr;              // why the session ends at deadline_
    bool closing_ = false;
    bool reading_ = false;
    Bytes chunk_ = Bytes(kReadSize);
    Bytes pending_;               // received bytes not yet taken as messages
    std::deque<Bytes> replies_;   // the first in_flight_ are being written
    size_t in_flight_ = 0;
};

HartIpServerOptions ParseServeAddress(const std::string& text) {
    HartIpServerOptions options;
    std::tie(options.address, options.port) = hartcomps::hart_ip::ParseHostAndPort(text, 0);
    asio::error_code ec;
    asio::ip::make_address(options.address, ec);
    if (ec) throw std::invalid_argument("'" + options.address + "' is no IP address");
    return options;
}

HartIpServer::HartIpServer(asio::io_context& io, analyser::Station& station, HartIpServerOptions options,
                           std::ostream& log)
    : HartIpServer(io, [&station](const Bytes& request) { return station.Answer(request); }, std::move(options), log) {
    station_ = &station;
}

HartIpServer::HartIpServer(asio::io_context& io, Answer answer, HartIpServerOptions options, std::ostream& log)
    : io_(io), answer_(std::move(answer)), options_(std::move(options)), log_(log), udp_(io), tcp_(io),
      accept_pause_(io) {
    const auto address = asio::ip::make_address(options_.address);
    tcp_.open(address.is_v4() ? asio::ip::tcp::v4() : asio::ip::tcp::v6());
    tcp_.set_option(asio::socket_base::reuse_address(true));
    tcp_.bind({address, options_.port});
    tcp_.listen();
    port_ = tcp_.local_endpoint().port();
    udp_.open(address.is_v4() ? asio::ip::udp::v4() : asio::ip::udp::v6());
    udp_.bind({address, port_});
    if (!options_.keys.empty()) {
        tls_ = hartcomps::SecureContext::ForServer(options_.keys, false);
        dtls_ = hartcomps::SecureContext::ForServer(options_.keys, true);
    }
    datagram_.resize(kDatagramSize);
    ReceiveDatagram();
    Accept();
}

HartIpServer::~HartIpServer() { Stop(); }

void HartIpServer::Stop() {
    asio::error_code ignored;
    udp_.close(ignored);
    tcp_.close(ignored);
    accept_pause_.cancel();
    auto sessions = sessions_;
    for (auto& [raw, session] : sessions) session->Shut();
    udp_clients_.clear();
}

void HartIpServer::TimeMoved() {
    std::vector<std::shared_ptr<Session>> sessions;
    for (const auto& [raw, session] : sessions_) sessions.push_back(session);
    for (const auto& session : sessions) session->CheckTime();
}

size_t HartIpServer::ConnectionLimit() const {
    constexpr size_t kConnectionsPerSession = 8;
    return options_.max_connections != 0 ? options_.max_connections : kConnectionsPerSession * options_.max_sessions;
}

void HartIpServer::ReceiveDatagram() {
    udp_.async_receive_from(asio::buffer(datagram_), sender_, [this](const asio::error_code& ec, size_t n) {
        if (ec == asio::error::operation_aborted || !udp_.is_open()) return;
        TakeDatagram(std::span<const uint8_t>(datagram_.data(), ec ? 0 : n));
        ReceiveDatagram();
    });
}

// Every datagram comes to the server's port; the sender's address and port tell the session.
void HartIpServer::TakeDatagram(std::span<const uint8_t> bytes) {
    const auto known = udp_clients_.find(sender_);
    if (known != udp_clients_.end()) {
        const auto session = known->second->shared_from_this();
        session->TakeDatagram(bytes);
        return;
    }
    const auto message = hart_ip::Decode(bytes);
    auto reply = [this](const Message& m) {
        asio::error_code ignored;
        udp_.send_to(asio::buffer(hart_ip::Encode(m)), sender_, 0, ignored);
    };
    if (!message) {
        if (const auto header = HeaderOf(bytes)) reply(ErrorMessage(*header, ErrorCode::ServiceUnavailable));
    } else if (message->type != MessageType::Request) {
        // not for a server
    } else if (message->id != MessageId::SessionInitiate) {
        reply(ErrorMessage(*message, ErrorCode::SessionClosed));
    } else {
        const auto session = std::make_shared<Session>(*this, next_session_++, sender_);
        sessions_[session.get()] = session;
        udp_clients_[sender_] = session.get();
        session->Take(bytes);
        if (!session->initiated) End(*session, "no session");
    }
}

void HartIpServer::Accept() {
    tcp_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !tcp_.is_open()) return;
        const bool out_of_descriptors = ec == asio::error::no_descriptors || ec == std::errc::too_many_files_open_in_system ||
                                        ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
        if (out_of_descriptors) {
            // The connection waits in the backlog: trying again at once would only spin.
            if (!accept_paused_) log_ << "not accepting connections for a moment: " << ec.message() << "\n" << std::flush;
            accept_paused_ = true;
            accept_pause_.expires_after(kAcceptPause);
            accept_pause_.async_wait([this](const asio::error_code& wait) {
                if (!wait) Accept();
            });
            return;
        }
        if (!ec) accept_paused_ = false;
        if (!ec && tcp_connections_ < ConnectionLimit()) {
            asio::error_code ignored;
            socket.set_option(asio::ip::tcp::no_delay(true), ignored);
            const auto session = std::make_shared<Session>(*this, next_session_++, std::move(socket));
            sessions_[session.get()] = session;
            ++tcp_connections_;
            session->Start();
        }
        Accept();  // a connection over the limit is closed as its socket goes
    });
}

std::optional<Message> HartIpServer::Handle(Session& session, const Message& request) {
    if (request.type != MessageType::Request) return std::nullopt;
    Message answer{MessageType::Response, request.id, 0, request.sequence, {}, request.version};
    switch (request.id) {
        case MessageId::SessionInitiate: return Initiate(session, request);
        case MessageId::SessionClose:
            if (!session.initiated) return ErrorMessage(request, ErrorCode::SessionClosed);
            session.Send(answer);
            End(session, "closed by the client");
            return std::nullopt;
        case MessageId::KeepAlive:
            if (!session.initiated) return ErrorMessage(request, ErrorCode::SessionClosed);
            return answer;
        case MessageId::PassThrough: {
            if (!session.initiated) return ErrorMessage(request, ErrorCode::SessionClosed);
            const bool audited = options_.audit && station_;
            const auto before = audited ? analyser::SettingsByPath(station_->Device().Settings())
                                        : std::map<std::string, std::string>{};
            const Bytes reply = answer_(request.body);
            if (audited) AuditChanges(session, request.body, reply, before);
            if (reply.empty()) return std::nullopt;  // not for this device, or not a frame
            answer.body = hartcomps::WithoutPreambles(reply);
            return answer;
        }
    }
    return ErrorMessage(request, ErrorCode::ServiceUnavailable);
}

std::optional<Message> HartIpServer::Initiate(Session& session, const Message& request) {
    const auto asked = hart_ip::InactivityTimer(request);
    if (!asked) return ErrorMessage(request, ErrorCode::ServiceUnavailable);
    const bool wants_secure = request.version == hart_ip::kSecureVersion;
    if (!session.initiated) {
        if (wants_secure && !tls_) {
            Message refusal = ErrorMessage(request, ErrorCode::ServiceUnavailable);
            refusal.version = hart_ip::kVersion;  // a server of plain sessions only
            session.Send(refusal);
            Refuse(session, "no secure sessions on this server");
            return std::nullopt;
        }
        if (!wants_secure && tls_ && !options_.allow_insecure) {
            session.Send(ErrorMessage(request, ErrorCode::ServiceUnavailable));
            Refuse(session, "plain session: this server takes secure ones only");
            return std::nullopt;
        }
        if (Full()) {
            session.Send(ErrorMessage(request, ErrorCode::PrimarySessionUnavailable));
            Refuse(session, "too many sessions");
            return std::nullopt;
        }
    } else if (wants_secure && !session.secure()) {
        // A session keeps the kind it was opened as: a plain one is not secured half-way.
        return ErrorMessage(request, ErrorCode::ServiceUnavailable);
    }
    session.inactivity_ms = std::min(*asked == 0 ? kDefaultInactivityMs : *asked, options_.max_inactivity_ms);
    if (!session.initiated) ++open_sessions_;
    session.initiated = true;
    session.Touch();
    Message answer{MessageType::Response, request.id, 0, request.sequence,
                   hart_ip::SessionInitiateBody(request.body[0], session.inactivity_ms), request.version};
    if (!wants_secure || session.secure()) {
        if (!session.announced) Announce(session);
        return answer;
    }
    // The answer goes out plain; the handshake follows it.
    session.Send(answer);
    session.StartSecure(session.tcp() ? tls_ : dtls_);
    return std::nullopt;
}

void HartIpServer::Refuse(Session& session, const std::string& why) {
    log_ << "session " << session.id() << " refused: " << why << "\n" << std::flush;
    if (options_.audit) options_.audit->SessionRefused(session.Peer(), why);
    End(session, "refused: " + why);
}

void HartIpServer::Announce(Session& session) {
    session.announced = true;
    const AuditPeer peer = session.Peer();
    log_ << "session " << session.id() << " opened (" << peer.transport << (peer.secure ? " secured, " : ", ")
         << (peer.secure ? "identity " + peer.identity + ", " : "") << session.inactivity_ms << " ms inactivity)\n"
         << std::flush;
    if (options_.audit) options_.audit->SessionOpened(peer);
}

void HartIpServer::AuditChanges(Session& session, const Bytes& request, const Bytes& reply,
                                const std::map<std::string, std::string>& before) {
    const auto frame = analyser::ParseRequest(request);
    if (!frame) return;
    // The response code follows the delimiter, the address, the command and the byte count.
    const Bytes answer = hartcomps::WithoutPreambles(reply);
    const size_t code_at = 1 + (frame->long_address ? 5 : 1) + 2;
    const int response_code = answer.size() > code_at ? answer[code_at] : -1;
    options_.audit->SettingsChanged(session.Peer(), frame->command, response_code, before,
                                    analyser::SettingsByPath(station_->Device().Settings()));
}

void HartIpServer::End(Session& session, const std::string& why) {
    if (session.closing()) return;
    if (session.initiated) {
        --open_sessions_;
        log_ << "session " << session.id() << " ended: " << why << "\n" << std::flush;
        if (options_.audit && session.secure() && !session.established()) {
            options_.audit->HandshakeFailed(session.Peer(), why);
        } else if (options_.audit && session.announced) {
            options_.audit->SessionClosed(session.Peer(), why);
        }
    }
    if (session.tcp()) {
        --tcp_connections_;
    } else {
        udp_clients_.erase(session.client());
    }
    session.Close();
}

}  // namespace server
