// A build without OpenSSL: secure sessions are refused with the reason.
#include "hartcomps/link/secure_channel.h"
#include "hartcomps/link/secure_sessions.h"

namespace hartcomps {

namespace {

// Being noreturn, it lets the functions below that return a value end without a return statement.
[[noreturn]] void Unavailable() { throw SecureError("this build of zorqlt has no TLS (it was built without OpenSSL)"); }

}  // namespace

bool SecureSessionsAvailable() { return false; }

std::shared_ptr<SecureContext> SecureContext::ForClient(PreSharedKey, bool) { Unavailable(); }
std::shared_ptr<SecureContext> SecureContext::ForServer(std::vector<PreSharedKey>, bool) { Unavailable(); }
// The destructors must exist for the header's classes to link, and need the complete State from
// secure_sessions.h.
SecureContext::~SecureContext() = default;

// As construction always throws, no channel ever exists here, and the members below serve only to
// satisfy the linker.
SecureChannel::SecureChannel(std::shared_ptr<SecureContext>) { Unavailable(); }
SecureChannel::~SecureChannel() = default;
Bytes SecureChannel::Receive(std::span<const uint8_t>) { Unavailable(); }
void SecureChannel::Send(std::span<const uint8_t>) { Unavailable(); }
Bytes SecureChannel::TakeOutgoing() { Unavailable(); }
bool SecureChannel::Established() const { return false; }
std::string SecureChannel::Identity() const { return {}; }

}  // namespace hartcomps
