// What stands behind SecureContext and SecureChannel. OpenSSL's sessions are
// in a module of their own, loaded when a secure session is first asked for:
// a command that uses none does not load OpenSSL.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hartcomps/link/secure_channel.h"

namespace hartcomps {

struct SecureContext::State {
    virtual ~State() = default;
};

struct SecureChannel::State {
    virtual ~State() = default;
    virtual Bytes Receive(std::span<const uint8_t> bytes) = 0;
    virtual void Send(std::span<const uint8_t> plain) = 0;
    virtual Bytes TakeOutgoing() = 0;
    virtual bool Established() const = 0;
    virtual std::string Identity() const = 0;
};

// The module's sessions. Errors are thrown as SecureError.
class SecureSessions {
public:
    virtual std::unique_ptr<SecureContext::State> Context(std::vector<PreSharedKey> keys, bool server,
                                                          bool datagram) const = 0;
    // The channel keeps its context alive.
    virtual std::unique_ptr<SecureChannel::State> Channel(std::shared_ptr<SecureContext> context) const = 0;

protected:
    ~SecureSessions() = default;
};

// The name of the module's one entry point, a function without arguments
// that returns its SecureSessions.
inline constexpr const char* kSecureSessionsEntry = "hartcomps_secure_sessions";

}  // namespace hartcomps
