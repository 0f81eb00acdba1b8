/*
 * Carries HART requests to a server over UDP or TCP and hands back the matching answers.
 * Construction connects, opens a session and then starts a keep-alive thread; a request goes from
 * Transact to Exchange, which sends through Socket and reads messages until one matches or the
 * deadline passes. The keep-alive thread uses the same Exchange, so both hold mutex_ around it;
 * the constructor and destructor call it without the lock, while that thread is not running. A
 * socket failure sets Socket::broken, which Exchange copies to closed_, and from then on the link
 * answers Closed.
 */
#include "hart_ip_link.h"

#include <asio.hpp>

namespace hartcomps {

namespace {

using hart_ip::Message;
using hart_ip::MessageId;
using hart_ip::MessageType;

// Larger than a UDP payload can be, as its length field has 16 bits, so a datagram is not cut
// short.
constexpr size_t kDatagramSize = 65536;
// Keep-alives go out when the host has been idle for this part of the
// session's inactivity time.
constexpr int kKeepAlivesPerInactivity = 3;

}  // namespace

// The socket and its reading: one whole message at a time within a
// deadline. UDP takes datagrams from the server's address only; TCP frames
// messages by their byte count across reads.
struct HartIpLink::Socket {
    asio::io_context io;
    asio::ip::udp::socket udp{io};
    asio::ip::tcp::socket tcp{io};
    asio::ip::udp::endpoint server;  // UDP: where requests go; follows the port the server answers from
    bool tcp_mode = false;
    Bytes pending;                   // TCP bytes not yet a whole message
    std::string broken;              // why the socket can no longer be used

    // Runs the io context until `done` or the deadline; at the deadline the
    // pending operation is cancelled and its handler run.
    void Wait(const bool& done, Clock::time_point deadline) {
        // A context that ran out of work stays stopped, and without the restart run_one_until
        // would return 0 at once.
        io.restart();
        while (!done && io.run_one_until(deadline) > 0) {
        }
        if (done) return;
        asio::error_code ignored;
        if (tcp_mode) tcp.cancel(ignored); else udp.cancel(ignored);
        // The cancelled handler refers to local variables of the caller, so it has to run before
        // Wait returns; left queued, it would write to dead stack memory in a later Wait.
        io.restart();
        io.run();
    }

    void Send(const Bytes& bytes) {
        asio::error_code ec;
        if (tcp_mode) {
            asio::write(tcp, asio::buffer(bytes), ec);
        } else {
            udp.send_to(asio::buffer(bytes), server, 0, ec);
        }
        if (ec) broken = "send failed: " + ec.message();
    }

    // The next message within the deadline; nothing at the deadline or when broken.
    std::optional<Message> Next(Clock::time_point deadline, bool follow_port) {
        while (broken.empty()) {
            if (tcp_mode) {
                // One read can bring part of a message or several. With 20 bytes pending and a
                // size of 12, the first 12 are returned and 8 stay for the next call, which looks
                // here before it reads.
                if (const auto size = hart_ip::AnnouncedSize(pending)) {
                    if (pending.size() >= *size) {
                        const auto message = hart_ip::Decode(std::span(pending).first(*size));
                        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(*size));
                        return message;
                    }
                } else if (pending.size() >= hart_ip::kHeaderSize) {
                    broken = "the server sent a message without a HART-IP version 1 header";
                    return std::nullopt;
                }
            }
            Bytes chunk(tcp_mode ? 4096 : kDatagramSize);
            asio::ip::udp::endpoint sender;
            bool done = false;
            asio::error_code error;
            size_t received = 0;
            const auto handler = [&](const asio::error_code& ec, size_t n) {
                error = ec;
                received = n;
                done = true;
            };
            if (tcp_mode) {
                tcp.async_read_some(asio::buffer(chunk), handler);
            } else {
                udp.async_receive_from(asio::buffer(chunk), sender, handler);
            }
            Wait(done, deadline);
            // The deadline is not a failure of the socket: broken stays empty and the next request
            // can use it.
            if (error == asio::error::operation_aborted) return std::nullopt;
            if (error) {
                broken = error == asio::error::eof ? "the server closed the connection" : error.message();
                return std::nullopt;
            }
            chunk.resize(received);
            if (tcp_mode) {
                pending.insert(pending.end(), chunk.begin(), chunk.end());
                continue;
            }
            if (sender.address() != server.address()) continue;
            if (sender.port() != server.port() && !follow_port) continue;
            const auto message = hart_ip::Decode(chunk);
            if (!message) continue;  // not a message: dropped
            // Moved only by a datagram that decodes, so stray bytes from the server's address do
            // not redirect later requests.
            if (follow_port) server = sender;
            return message;
        }
        return std::nullopt;
    }
};

HartIpLink::HartIpLink(HartIpOptions options) : options_(std::move(options)), socket_(std::make_unique<Socket>()) {
    Socket& s = *socket_;
    s.tcp_mode = options_.tcp;
    asio::error_code ec;
    asio::ip::address address = asio::ip::make_address(options_.host, ec);
    if (ec) {
        asio::ip::tcp::resolver resolver(s.io);
        const auto found = resolver.resolve(options_.host, std::to_string(options_.port), ec);
        if (ec || found.empty()) throw LinkError("cannot find the host " + options_.host + ": " + ec.message());
        address = found.begin()->endpoint().address();
    }
    s.server = asio::ip::udp::endpoint(address, options_.port);
    if (s.tcp_mode) {
        bool done = false;
        asio::error_code error;
        s.tcp.async_connect(asio::ip::tcp::endpoint(address, options_.port), [&](const asio::error_code& e) {
            error = e;
            done = true;
        });
        s.Wait(done, Clock::now() + options_.timeout);
        if (!done || error == asio::error::operation_aborted) throw LinkError("no answer from " + Where());
        if (error) throw LinkError("cannot connect to " + Where() + ": " + error.message());
        s.tcp.set_option(asio::ip::tcp::no_delay(true));
    } else {
        s.udp.open(address.is_v4() ? asio::ip::udp::v4() : asio::ip::udp::v6());
    }
    // The thread starts last: Exchange needs no lock before that, and a throw from Initiate leaves
    // no running thread behind.
    Initiate();
    last_activity_ = Clock::now();
    keep_alive_ = std::thread([this] { KeepAlive(); });
}

// stopping_ is set under the mutex so the keep-alive thread cannot test it and then miss the
// wake-up. The join may wait for an exchange in progress; it comes before the close message
// because Exchange is called here without the lock.
HartIpLink::~HartIpLink() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (keep_alive_.joinable()) keep_alive_.join();
    if (session_open_ && closed_.empty()) Exchange(MessageId::SessionClose, {}, 1);
}

std::string HartIpLink::Where() const {
    return std::string("HART-IP server ") + options_.host + ":" + std::to_string(options_.port) +
           (options_.tcp ? " (TCP)" : " (UDP)");
}

void HartIpLink::Initiate() {
    const auto reply = Exchange(MessageId::SessionInitiate,
                                hart_ip::SessionInitiateBody(hart_ip::kPrimaryHost, options_.inactivity_ms),
                                options_.tcp ? 1 : options_.tries);
    if (!reply) {
        throw LinkError(closed_.empty() ? "no answer from " + Where() : "no session with " + Where() + ": " + closed_);
    }
    if (reply->IsError() || reply->status != 0) {
        throw LinkError(Where() + " refused the session: " +
                        (reply->IsError() ? hart_ip::ErrorText(*reply) : "status " + std::to_string(reply->status)));
    }
    session_open_ = true;
    if (!options_.tcp) {
        asio::error_code ignored;
        socket_->udp.connect(socket_->server, ignored);  // from now on only the session's port is heard
    }
    // The server's own time goes before the one asked for: 60000 ms gives an interval of 20000 ms.
    // Times below 3 ms divide to 0, and the lower bound of 1 keeps the thread from looping without
    // a wait.
    const uint32_t inactivity = hart_ip::InactivityTimer(*reply).value_or(options_.inactivity_ms);
    keep_alive_interval_ = std::chrono::milliseconds(std::max<uint32_t>(inactivity / kKeepAlivesPerInactivity, 1));
}

// The sequence number is taken once and shared by all tries, so a late answer to the first send
// still satisfies the second. It wraps from 65535 to 0.
std::optional<Message> HartIpLink::Exchange(MessageId id, const Bytes& body, int tries) {
    Socket& s = *socket_;
    const uint16_t sequence = sequence_++;
    const Bytes request = hart_ip::Encode({MessageType::Request, id, 0, sequence, body});
    const bool follow_port = id == MessageId::SessionInitiate && !options_.tcp;
    for (int attempt = 0; attempt < tries && s.broken.empty(); ++attempt) {
        s.Send(request);
        const auto deadline = Clock::now() + options_.timeout;
        // Messages that do not match leave the deadline as it was, so they do not prolong the
        // wait.
        while (auto message = s.Next(deadline, follow_port)) {
            // Answers to earlier requests (a late reply) and anything else are not this one's.
            if (message->sequence != sequence || message->id != id || message->type == MessageType::Request ||
                message->type == MessageType::Publish) {
                continue;
            }
            last_activity_ = Clock::now();
            return message;
        }
    }
    if (!s.broken.empty()) closed_ = s.broken;
    return std::nullopt;
}

LinkReply HartIpLink::Transact(const Bytes& request) {
    std::lock_guard lock(mutex_);
    if (!closed_.empty()) return {LinkOutcome::Closed, {}, "link closed: " + closed_};
    // TCP resends lost data itself, so one try is enough; over UDP the call can last tries times
    // the timeout, 3 seconds with the defaults.
    const int tries = options_.tcp ? 1 : options_.tries;
    const auto reply = Exchange(MessageId::PassThrough, hart_ip::WithoutPreambles(request), tries);
    if (!reply) {
        if (!closed_.empty()) return {LinkOutcome::Closed, {}, "link closed: " + closed_};
        return {LinkOutcome::NoAnswer, {},
                "no reply from the " + Where() + " within " + std::to_string(options_.timeout.count()) + " ms" +
                    (tries > 1 ? " (" + std::to_string(tries) + " tries)" : "")};
    }
    // An error answer ends the link for good, while a missing answer leaves it open for the next
    // request.
    if (reply->IsError()) {
        closed_ = Where() + ": " + hart_ip::ErrorText(*reply);
        return {LinkOutcome::Closed, {}, "link closed: " + closed_};
    }
    if (reply->body.empty()) {
        return {LinkOutcome::Fault, {}, "HART-IP reply with status " + std::to_string(reply->status) + " and no frame"};
    }
    return {LinkOutcome::Reply, reply->body, {}};
}

void HartIpLink::KeepAlive() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, keep_alive_interval_, [this] { return stopping_; });
        if (stopping_ || !closed_.empty()) continue;
        // With an interval of 20 s, activity just after one check is too recent at the next, so
        // the keep-alive goes out at the one after, nearly 40 s idle and still within the 60 s
        // allowed.
        if (Clock::now() - last_activity_ < keep_alive_interval_) continue;
        const auto reply = Exchange(MessageId::KeepAlive, {}, options_.tcp ? 1 : options_.tries);
        if (reply && reply->IsError()) closed_ = Where() + ": " + hart_ip::ErrorText(*reply);
    }
}

}  // namespace hartcomps
