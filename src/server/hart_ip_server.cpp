#include "hart_ip_server.h"

#include <optional>
#include <stdexcept>
#include <tuple>

#include "open_link.h"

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

Message ErrorMessage(const Message& request, ErrorCode code) {
    return {MessageType::Error, request.id, static_cast<uint8_t>(code), request.sequence, {static_cast<uint8_t>(code)}};
}

// The header of something that is no whole message, for an error answer:
// its sequence number and message id when the first bytes are a version 1 header.
std::optional<Message> HeaderOf(std::span<const uint8_t> bytes) {
    if (bytes.size() < hart_ip::kHeaderSize || bytes[0] != hart_ip::kVersion) return std::nullopt;
    Message m;
    m.id = static_cast<MessageId>(bytes[2]);
    m.sequence = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    return m;
}

}  // namespace

// One client's session: a UDP socket of its own (the client follows the
// port it answers from) or a TCP connection.
class HartIpServer::Session : public std::enable_shared_from_this<Session> {
public:
    Session(HartIpServer& server, int id, asio::ip::udp::socket udp, asio::ip::udp::endpoint client)
        : server_(server), id_(id), udp_(std::move(udp)), tcp_(server.io_), client_(client), timer_(server.io_) {}
    Session(HartIpServer& server, int id, asio::ip::tcp::socket tcp)
        : server_(server), id_(id), udp_(server.io_), tcp_(std::move(tcp)), timer_(server.io_) {}

    int id() const { return id_; }
    bool tcp() const { return tcp_.is_open(); }
    bool initiated = false;
    uint32_t inactivity_ms = kDefaultInactivityMs;
    asio::ip::udp::endpoint client() const { return client_; }

    void Start() {
        Touch();
        Read();
    }

    void Send(const Message& message) {
        auto bytes = std::make_shared<Bytes>(hart_ip::Encode(message));
        const auto done = [bytes, self = shared_from_this()](const asio::error_code&, size_t) {};
        if (tcp()) {
            asio::async_write(tcp_, asio::buffer(*bytes), done);
        } else {
            udp_.async_send_to(asio::buffer(*bytes), client_, done);
        }
    }

    // Every message starts the inactivity time again.
    void Touch() {
        timer_.expires_after(std::chrono::milliseconds(inactivity_ms));
        timer_.async_wait([weak = weak_from_this()](const asio::error_code& ec) {
            if (auto self = weak.lock(); self && !ec) self->server_.End(*self, "inactive");
        });
    }

    void Close() {
        asio::error_code ignored;
        timer_.cancel();
        udp_.close(ignored);
        tcp_.close(ignored);
    }

private:
    void Read() {
        auto self = shared_from_this();
        if (tcp()) {
            tcp_.async_read_some(asio::buffer(chunk_), [this, self](const asio::error_code& ec, size_t n) {
                if (ec) {
                    if (ec != asio::error::operation_aborted) server_.End(*this, "connection closed");
                    return;
                }
                pending_.insert(pending_.end(), chunk_.begin(), chunk_.begin() + static_cast<std::ptrdiff_t>(n));
                if (TakeMessages()) Read();
            });
        } else {
            chunk_.resize(kDatagramSize);
            udp_.async_receive_from(asio::buffer(chunk_), sender_, [this, self](const asio::error_code& ec, size_t n) {
                if (ec == asio::error::operation_aborted) return;
                if (!ec && sender_ == client_) Take(std::span(chunk_).first(n));
                if (udp_.is_open()) Read();
            });
        }
    }

    // The whole messages in the stream; false when the stream cannot be framed any more.
    bool TakeMessages() {
        while (pending_.size() >= hart_ip::kHeaderSize) {
            const auto size = hart_ip::AnnouncedSize(pending_);
            if (!size) {
                if (const auto header = HeaderOf(pending_)) Send(ErrorMessage(*header, ErrorCode::ServiceUnavailable));
                server_.End(*this, "a stream without HART-IP version 1 headers");
                return false;
            }
            if (pending_.size() < *size) break;
            Take(std::span(pending_).first(*size));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(*size));
        }
        return true;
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

    HartIpServer& server_;
    int id_;
    asio::ip::udp::socket udp_;
    asio::ip::tcp::socket tcp_;
    asio::ip::udp::endpoint client_, sender_;
    asio::steady_timer timer_;
    Bytes chunk_ = Bytes(kReadSize);
    Bytes pending_;
};

HartIpServerOptions ParseServeAddress(const std::string& text) {
    HartIpServerOptions options;
    std::tie(options.address, options.port) = hartcomps::ParseHostAndPort(text, 0);
    asio::error_code ec;
    asio::ip::make_address(options.address, ec);
    if (ec) throw std::invalid_argument("'" + options.address + "' is no IP address");
    return options;
}

HartIpServer::HartIpServer(asio::io_context& io, analyser::Station& station, HartIpServerOptions options,
                           std::ostream& log)
    : io_(io), station_(station), options_(std::move(options)), log_(log), udp_(io), tcp_(io) {
    const auto address = asio::ip::make_address(options_.address);
    tcp_.open(address.is_v4() ? asio::ip::tcp::v4() : asio::ip::tcp::v6());
    tcp_.set_option(asio::socket_base::reuse_address(true));
    tcp_.bind({address, options_.port});
    tcp_.listen();
    port_ = tcp_.local_endpoint().port();
    udp_.open(address.is_v4() ? asio::ip::udp::v4() : asio::ip::udp::v6());
    udp_.bind({address, port_});
    datagram_.resize(kDatagramSize);
    ReceiveDatagram();
    Accept();
}

HartIpServer::~HartIpServer() { Stop(); }

void HartIpServer::Stop() {
    asio::error_code ignored;
    udp_.close(ignored);
    tcp_.close(ignored);
    for (auto& [raw, session] : sessions_) session->Close();
    sessions_.clear();
    udp_clients_.clear();
}

// The server's port takes session initiates; each session then has a port of its own.
void HartIpServer::ReceiveDatagram() {
    udp_.async_receive_from(asio::buffer(datagram_), sender_, [this](const asio::error_code& ec, size_t n) {
        if (ec == asio::error::operation_aborted || !udp_.is_open()) return;
        const std::span<const uint8_t> bytes(datagram_.data(), ec ? 0 : n);
        const auto message = hart_ip::Decode(bytes);
        const auto known = udp_clients_.find(sender_);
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
        } else if (known != udp_clients_.end()) {
            // A repeated initiate (its answer was lost): answered from the session's port.
            if (auto answer = Handle(*known->second, *message)) known->second->Send(*answer);
        } else if (Full()) {
            reply(ErrorMessage(*message, ErrorCode::PrimarySessionUnavailable));
        } else {
            asio::ip::udp::socket own(io_, asio::ip::udp::endpoint(udp_.local_endpoint().address(), 0));
            auto session = std::make_shared<Session>(*this, next_session_++, std::move(own), sender_);
            sessions_[session.get()] = session;
            udp_clients_[sender_] = session.get();
            if (auto answer = Handle(*session, *message)) session->Send(*answer);
            session->Start();
        }
        ReceiveDatagram();
    });
}

void HartIpServer::Accept() {
    tcp_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !tcp_.is_open()) return;
        if (!ec) {
            socket.set_option(asio::ip::tcp::no_delay(true));
            auto session = std::make_shared<Session>(*this, next_session_++, std::move(socket));
            sessions_[session.get()] = session;
            session->Start();
        }
        Accept();
    });
}

std::optional<Message> HartIpServer::Handle(Session& session, const Message& request) {
    if (request.type != MessageType::Request) return std::nullopt;
    Message answer{MessageType::Response, request.id, 0, request.sequence, {}};
    switch (request.id) {
        case MessageId::SessionInitiate: {
            const auto asked = hart_ip::InactivityTimer(request);
            if (!asked) return ErrorMessage(request, ErrorCode::ServiceUnavailable);
            // A TCP connection counts as a session once it is open; more than allowed are refused here.
            if (session.tcp() && !session.initiated && sessions_.size() > options_.max_sessions) {
                session.Send(ErrorMessage(request, ErrorCode::PrimarySessionUnavailable));
                End(session, "refused: too many sessions");
                return std::nullopt;
            }
            session.inactivity_ms = std::min(*asked == 0 ? kDefaultInactivityMs : *asked, options_.max_inactivity_ms);
            if (!session.initiated) {
                log_ << "session " << session.id() << " opened (" << (session.tcp() ? "TCP" : "UDP") << ", "
                     << session.inactivity_ms << " ms inactivity)\n" << std::flush;
            }
            session.initiated = true;
            session.Touch();
            answer.body = hart_ip::SessionInitiateBody(request.body[0], session.inactivity_ms);
            return answer;
        }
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
            const Bytes reply = station_.Answer(request.body);
            if (reply.empty()) return std::nullopt;  // not for this device, or not a frame
            answer.body = hart_ip::WithoutPreambles(reply);
            return answer;
        }
    }
    return ErrorMessage(request, ErrorCode::ServiceUnavailable);
}

void HartIpServer::End(Session& session, const std::string& why) {
    const auto found = sessions_.find(&session);
    if (found == sessions_.end()) return;
    const auto keep = found->second;  // alive until this handler returns
    if (session.initiated) log_ << "session " << session.id() << " ended: " << why << "\n" << std::flush;
    if (!session.tcp()) udp_clients_.erase(session.client());
    sessions_.erase(found);
    asio::post(io_, [keep] { keep->Close(); });
}

}  // namespace server
