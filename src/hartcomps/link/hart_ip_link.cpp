/*
 * Carries HART frames to a HART-IP server over UDP or TCP and reopens the session when it is gone.
 * Transact checks the idle time, opens a session if none is open, then calls Exchange, which
 * numbers a request, sends it and waits for the answer with that number. Beneath it, Socket turns
 * reads into messages under a deadline and notes in `broken` why it failed; TryOpen replaces it
 * with a new one. A secure session starts with a plain Session Initiate, after which Handshake
 * sets the channel that wraps what follows.
 */
#include "hartcomps/link/hart_ip_link.h"

#include <algorithm>

#include <asio.hpp>

#include "hartcomps/link/psk_file.h"

namespace hartcomps {

namespace {

using hart_ip::Message;
using hart_ip::MessageId;
using hart_ip::MessageType;

// Larger than the biggest UDP payload, so the buffer does not cut a datagram short.
constexpr size_t kDatagramSize = 65536;
// A request after the host was idle for this part of the session's
// inactivity time sends a keep-alive first.
constexpr int kKeepAlivesPerInactivity = 3;

}  // namespace

// The socket and its reading: one whole message at a time within a
// deadline. UDP takes datagrams from the server's address only; TCP frames
// messages by their byte count across reads. Once a secure channel is set,
// everything sent and received goes through it.
struct HartIpLink::Socket {
    // Declared before the sockets, which are built on it and must be destroyed before it.
    asio::io_context io;
    asio::ip::udp::socket udp{io};
    asio::ip::tcp::socket tcp{io};
    asio::ip::udp::endpoint server;  // UDP: where requests go; follows the port the server answers from
    bool tcp_mode = false;
    std::unique_ptr<SecureChannel> channel;
    Bytes pending;                   // TCP bytes not yet a whole message
    std::string broken;              // why the socket can no longer be used

    // Runs the io context until `done` or the deadline; at the deadline the
    // pending operation is cancelled and its handler run.
    void Wait(const bool& done, Clock::time_point deadline) {
        // A context that has run out of work stays stopped, and run_one_until would return at once
        // without this restart.
        io.restart();
        while (!done && io.run_one_until(deadline) > 0) {
        }
        if (done) return;
        // The handler refers to locals of the caller, so it has to run before this returns. It
        // usually reports operation_aborted, but an operation that finished just before the cancel
        // still delivers its result. Either way it sets `done`, so callers look at the error code
        // too.
        asio::error_code ignored;
        if (tcp_mode) tcp.cancel(ignored); else udp.cancel(ignored);
        io.restart();
        io.run();
    }

    // Goes past the channel: the bytes are already sealed, or the session is still plain. After
    // the first error, kept in `broken`, further sends do nothing.
    void SendRaw(const Bytes& bytes) {
        if (bytes.empty() || !broken.empty()) return;
        asio::error_code ec;
        if (tcp_mode) {
            asio::write(tcp, asio::buffer(bytes), ec);
        } else {
            udp.send_to(asio::buffer(bytes), server, 0, ec);
        }
        if (ec) broken = "send failed: " + ec.message();
    }

    void Send(const Bytes& bytes) {
        if (!channel) return SendRaw(bytes);
        try {
            channel->Send(bytes);
        } catch (const SecureError& e) {
            broken = e.what();
        }
        SendRaw(channel->TakeOutgoing());
    }

    // The bytes of one read (TCP) or one datagram from the server (UDP);
    // nothing at the deadline or when broken.
    std::optional<Bytes> Receive(Clock::time_point deadline, bool follow_port) {
        while (broken.empty()) {
            // UDP needs room for the whole datagram at once, while a TCP read may return a part
            // that Next joins with the rest.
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
            // The deadline passed. `broken` stays empty, so the caller can tell silence from a
            // lost connection.
            if (error == asio::error::operation_aborted) return std::nullopt;
            if (error) {
                broken = error == asio::error::eof ? "the server closed the connection" : error.message();
                return std::nullopt;
            }
            chunk.resize(received);
            if (tcp_mode) return chunk;
            // Datagrams from other hosts, and from other ports of the server unless the port is
            // being followed, are skipped; the wait goes on to the same deadline.
            if (sender.address() != server.address()) continue;
            if (sender.port() != server.port() && !follow_port) continue;
            // The server may answer a Session Initiate from a new port; taking it over sends the
            // later requests there.
            if (follow_port) server = sender;
            return chunk;
        }
        return std::nullopt;
    }

    // Received bytes through the secure channel, its answers (handshake
    // flights, alerts) sent; nothing when the channel failed.
    std::optional<Bytes> Unseal(const Bytes& bytes) {
        if (!channel) return bytes;
        std::optional<Bytes> plain;
        try {
            plain = channel->Receive(bytes);
        } catch (const SecureError& e) {
            broken = e.what();
        }
        // Receiving can make the channel produce bytes of its own, so a handshake advances by
        // feeding it what arrived. The plain bytes may then be empty, and Next reads on.
        SendRaw(channel->TakeOutgoing());
        return plain;
    }

    // The next message within the deadline; nothing at the deadline or when broken.
    std::optional<Message> Next(Clock::time_point deadline, bool follow_port) {
        while (broken.empty()) {
            if (tcp_mode) {
                // Bytes left from an earlier read are used first, since one read may hold several
                // messages. With 30 bytes pending and an announced size of 22, the first 22 are
                // decoded and 8 stay for the next call.
                if (const auto size = hart_ip::AnnouncedSize(pending)) {
                    if (pending.size() >= *size) {
                        const auto message = hart_ip::Decode(std::span(pending).first(*size));
                        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(*size));
                        return message;
                    }
                } else if (pending.size() >= hart_ip::kHeaderSize) {
                    broken = "the server sent a message without a HART-IP header";
                    return std::nullopt;
                }
            }
            const auto chunk = Receive(deadline, follow_port);
            if (!chunk) return std::nullopt;
            const auto plain = Unseal(*chunk);
            if (!plain) return std::nullopt;
            if (tcp_mode) {
                pending.insert(pending.end(), plain->begin(), plain->end());
                continue;
            }
            if (auto message = hart_ip::Decode(*plain)) return message;  // else not a message: dropped
        }
        return std::nullopt;
    }
};

HartIpLink::HartIpLink(HartIpOptions options, const LinkPolicy& policy, LinkClock& clock)
    : options_(std::move(options)), policy_(policy), clock_(clock) {
    if (options_.secure) {
        try {
            // DTLS is used whenever TCP is not. The context is made once and serves the channels
            // of later sessions too, so reopening does not read the key file again.
            secure_ = SecureContext::ForClient(ReadPskFile(options_.psk_file).front(), !options_.tcp);
        } catch (const std::runtime_error& e) {
            throw LinkError(e.what());
        }
    }
    std::string failed = OpenSession();
    // One try is made even when open_tries is 0 or 1; with 3, up to two more follow, spaced by the
    // back-off in OpenSession.
    for (int tries = 1; !failed.empty() && tries < policy_.open_tries; ++tries) failed = OpenSession();
    if (!failed.empty()) throw LinkError(failed);
}

HartIpLink::~HartIpLink() {
    // Waits for the answer up to the time-out but ignores the result, as the socket is dropped
    // either way.
    if (session_open_) Exchange(MessageId::SessionClose, {});
}

uint32_t HartIpLink::InactivityMs() const { return static_cast<uint32_t>(policy_.inactivity.count()); }

std::string HartIpLink::Where() const {
    return std::string("HART-IP server ") + options_.host + ":" + std::to_string(options_.port) +
           (options_.tcp ? (secure_ ? " (TLS)" : " (TCP)") : (secure_ ? " (DTLS)" : " (UDP)"));
}

std::string HartIpLink::OpenSession() {
    // The wait counts from the start of the last try, so time spent on its time-outs is part of
    // it. After a success back_off_ is zero, and a lost session is reopened without delay.
    clock_.SleepUntil(last_try_ + back_off_);
    last_try_ = clock_.Now();
    std::string failed = TryOpen();
    session_open_ = failed.empty();
    // Doubling starts from zero, which the clamp lifts to first_back_off. With a first of 1 s and
    // a longest of 5 s, failed tries give 1, 2, 4, 5 and 5 s. std::clamp needs the first to be no
    // greater than the longest.
    back_off_ = session_open_
                    ? Clock::duration::zero()
                    : std::clamp<Clock::duration>(2 * back_off_, policy_.first_back_off, policy_.longest_back_off);
    last_activity_ = clock_.Now();
    return failed;
}

std::string HartIpLink::TryOpen() {
    // A new Socket drops the old connection, channel, pending bytes and `broken` together.
    // sequence_ runs on, so a late answer from the old session does not match the next request.
    socket_ = std::make_unique<Socket>();
    Socket& s = *socket_;
    s.tcp_mode = options_.tcp;
    asio::error_code ec;
    // A literal address needs no lookup; for a name, the first address found is used and others
    // are not tried.
    asio::ip::address address = asio::ip::make_address(options_.host, ec);
    if (ec) {
        asio::ip::tcp::resolver resolver(s.io);
        const auto found = resolver.resolve(options_.host, std::to_string(options_.port), ec);
        if (ec || found.empty()) return "cannot find the host " + options_.host + ": " + ec.message();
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
        s.Wait(done, Clock::now() + policy_.connect);
        // Wait runs the handler on a time-out as well, so a cancelled connect is told by its error
        // code.
        if (!done || error == asio::error::operation_aborted) return "no answer from " + Where();
        if (error) return "cannot connect to " + Where() + ": " + error.message();
        // Requests are small and wait for their answers, so they should not be held back to be
        // joined with later data.
        s.tcp.set_option(asio::ip::tcp::no_delay(true));
    } else {
        s.udp.open(address.is_v4() ? asio::ip::udp::v4() : asio::ip::udp::v6());
    }
    // No channel exists yet, so this goes out plain even for a secure session; its version 2 is
    // what asks for one.
    const auto reply = Exchange(MessageId::SessionInitiate,
                                hart_ip::SessionInitiateBody(hart_ip::kPrimaryHost, InactivityMs()));
    if (!reply) {
        return s.broken.empty() ? "no answer from " + Where() + (secure_ ? " to a secure Session Initiate" : "")
                                : "no session with " + Where() + ": " + s.broken;
    }
    // Checked before the version, so a server that rejects version 2 is reported with its own
    // error text and a hint.
    if (reply->IsError() || reply->status != 0) {
        return Where() + " refused the " + (secure_ ? "secure " : "") + "session: " +
               (reply->IsError() ? hart_ip::ErrorText(*reply) : "status " + std::to_string(reply->status)) +
               (secure_ && reply->version != hart_ip::kSecureVersion ? " (a server without secure sessions?)" : "");
    }
    if (secure_ && reply->version != hart_ip::kSecureVersion) {
        // No falling back to a plain session.
        return Where() + " answered with HART-IP version " + std::to_string(reply->version) +
               ": it offers no secure sessions";
    }
    if (!options_.tcp) {
        asio::error_code ignored;
        s.udp.connect(s.server, ignored);  // from now on only the session's port is heard
    }
    if (secure_) {
        if (std::string failed = Handshake(); !failed.empty()) return failed;
    }
    // The server's timer decides when the session counts as gone; the time asked for stands in
    // when the answer holds none.
    inactivity_ = std::chrono::milliseconds(hart_ip::InactivityTimer(*reply).value_or(InactivityMs()));
    return {};
}

std::string HartIpLink::Handshake() {
    Socket& s = *socket_;
    const std::string what = std::string(options_.tcp ? "TLS" : "DTLS") + " handshake with " + Where();
    try {
        s.channel = std::make_unique<SecureChannel>(secure_);
    } catch (const SecureError& e) {
        return e.what();
    }
    // In TLS and DTLS the client speaks first, so its first flight leaves before the wait. The
    // deadline below is for the whole handshake, not for one flight.
    s.SendRaw(s.channel->TakeOutgoing());
    const auto deadline = Clock::now() + policy_.hart_ip_answer;
    while (s.broken.empty() && !s.channel->Established()) {
        const auto chunk = s.Receive(deadline, false);
        if (!chunk) break;
        s.Unseal(*chunk);
    }
    if (s.channel->Established()) return {};
    if (!s.broken.empty()) return "the " + what + " failed (" + s.broken + "): is the key right?";
    return "the " + what + " did not finish within " + std::to_string(policy_.hart_ip_answer.count()) +
           " ms: is the key right?";
}

std::optional<Message> HartIpLink::Exchange(MessageId id, const Bytes& body) {
    Socket& s = *socket_;
    // Wraps from 65535 to 0, which is fine as the number only has to differ from requests whose
    // answers may still arrive.
    const uint16_t sequence = sequence_++;
    const uint8_t version = secure_ ? hart_ip::kSecureVersion : hart_ip::kVersion;
    s.Send(hart_ip::Encode({MessageType::Request, id, 0, sequence, body, version}));
    const bool follow_port = id == MessageId::SessionInitiate && !options_.tcp;
    const auto deadline = Clock::now() + policy_.hart_ip_answer;
    // The deadline is fixed before the loop, so skipped messages do not extend it. If request 7
    // timed out and its answer arrives while request 8 waits, it is skipped and the wait for 8
    // goes on. An Error or Nak with the right number and id ends the wait and is left to the
    // caller to judge.
    while (auto message = s.Next(deadline, follow_port)) {
        // Answers to earlier requests (a late reply) and anything else are not this one's.
        if (message->sequence != sequence || message->id != id || message->type == MessageType::Request ||
            message->type == MessageType::Publish) {
            continue;
        }
        // A request without an answer does not count as activity: it may not have reached the
        // server, so it must not put off the keep-alive.
        last_activity_ = clock_.Now();
        return message;
    }
    return std::nullopt;
}

// With an inactivity time of 600 s, a session idle for less than 200 s is used as it is, from 200
// s a keep-alive tests it, and from 600 s it counts as gone without asking. A keep-alive with no
// answer or an error also marks it closed, and Transact then opens a new one.
void HartIpLink::CheckIdleSession() {
    const auto idle = clock_.Now() - last_activity_;
    if (!session_open_ || idle < inactivity_ / kKeepAlivesPerInactivity) return;
    if (idle >= inactivity_) {
        session_open_ = false;  // the server has ended it
        return;
    }
    const auto reply = Exchange(MessageId::KeepAlive, {});
    session_open_ = reply && !reply->IsError();
}

LinkReply HartIpLink::Transact(const Bytes& request) {
    CheckIdleSession();
    if (!session_open_) {
        if (std::string failed = OpenSession(); !failed.empty()) {
            return {LinkOutcome::Closed, {}, "link closed: " + failed};
        }
    }
    const auto reply = Exchange(MessageId::PassThrough, hartcomps::WithoutPreambles(request));
    // Silence alone leaves the session open, so a repeat by the caller goes through the same one.
    if (!reply && socket_->broken.empty()) {
        return {LinkOutcome::NoAnswer, {},
                "no reply from the " + Where() + " within " + std::to_string(policy_.hart_ip_answer.count()) +
                    " ms"};
    }
    if (!reply || reply->IsError()) {
        // The next request opens a new session.
        session_open_ = false;
        return {LinkOutcome::Closed, {},
                "link closed: " + (reply ? Where() + ": " + hart_ip::ErrorText(*reply) : socket_->broken)};
    }
    // The server did answer, so the session stays open, but there is no HART frame to hand on.
    if (reply->body.empty()) {
        return {LinkOutcome::Fault, {}, "HART-IP reply with status " + std::to_string(reply->status) + " and no frame"};
    }
    return {LinkOutcome::Reply, reply->body, {}};
}

}  // namespace hartcomps
