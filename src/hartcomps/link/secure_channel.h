// Secure HART-IP sessions (version 2): TLS over TCP, DTLS over UDP, with
// pre-shared keys (TLS 1.2 PSK with AES-128 in GCM, CBC-SHA256 or CCM). The
// channel only turns bytes into records and back: the caller carries the
// records on its own socket (a TCP stream, or one datagram per record
// batch), so that the client link and the server keep their sockets, queues
// and deadlines as they are for plain sessions.
#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "hartcomps/link/hart_frame.h"

namespace hartcomps {

struct PreSharedKey {
    std::string identity;
    Bytes key;
};

// A handshake that failed, an alert, a record that does not decrypt; also
// secure sessions asked of a build without TLS.
struct SecureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whether this build has secure sessions.
bool SecureSessionsAvailable();

// The keys of one side, shared by all its channels: the client's one key,
// or the server's keys by identity. Datagram: DTLS, else TLS.
class SecureContext {
public:
    static std::shared_ptr<SecureContext> ForClient(PreSharedKey key, bool datagram);
    static std::shared_ptr<SecureContext> ForServer(std::vector<PreSharedKey> keys, bool datagram);
    ~SecureContext();

    struct State;
    std::unique_ptr<State> state;
};

class SecureChannel {
public:
    // A client channel starts its handshake at once (TakeOutgoing has its first flight).
    explicit SecureChannel(std::shared_ptr<SecureContext> context);
    ~SecureChannel();

    // Takes bytes from the peer (a TCP chunk, or one whole datagram); the
    // plain bytes that came with them. Throws SecureError.
    Bytes Receive(std::span<const uint8_t> bytes);
    // Seals plain bytes for the peer; only once Established.
    void Send(std::span<const uint8_t> plain);
    // What is to go on the wire now (handshake flights, records, alerts).
    Bytes TakeOutgoing();

    bool Established() const;
    // The key's identity, once established.
    std::string Identity() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace hartcomps
