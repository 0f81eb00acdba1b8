// Secure sessions through the OpenSSL module, loaded on first use.
#include <dlfcn.h>

#include "hartcomps/link/secure_channel.h"
#include "hartcomps/link/secure_sessions.h"

namespace hartcomps {

namespace {

// The result of the one attempt to load; sessions stays null when it failed.
struct LoadedModule {
    const SecureSessions* sessions = nullptr;
    std::string error;  // why it could not be loaded
};

// Loads the module on the first call and returns the same result afterwards. A static local is
// initialised once even with several threads, and a failure is remembered too, so it is not tried
// again in this process.
const LoadedModule& Module() {
    static const LoadedModule loaded = [] {
        LoadedModule module;
        // RTLD_NOW resolves the module's symbols here, so a missing library shows as a load error
        // and not in the middle of a session. The handle is never closed, because the sessions'
        // code lives in the module.
        void* handle = dlopen(HARTCOMPS_SECURE_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            module.error = dlerror();
            return module;
        }
        using Entry = const SecureSessions* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(handle, kSecureSessionsEntry));
        if (!entry) {
            module.error = std::string(HARTCOMPS_SECURE_MODULE) + " has no " + kSecureSessionsEntry;
            return module;
        }
        module.sessions = entry();
        return module;
    }();
    return loaded;
}

// Turns a failed load into a SecureError, so callers get one kind of error for loading and for
// sessions.
const SecureSessions& Sessions() {
    const LoadedModule& module = Module();
    if (!module.sessions) throw SecureError("secure sessions cannot be loaded: " + module.error);
    return *module.sessions;
}

std::shared_ptr<SecureContext> MakeContext(std::vector<PreSharedKey> keys, bool server, bool datagram) {
    auto context = std::make_shared<SecureContext>();
    context->state = Sessions().Context(std::move(keys), server, datagram);
    return context;
}

}  // namespace

// Asking already loads the module.
bool SecureSessionsAvailable() { return Module().sessions != nullptr; }

std::shared_ptr<SecureContext> SecureContext::ForClient(PreSharedKey key, bool datagram) {
    std::vector<PreSharedKey> keys;
    // Moved in, since an initializer list would copy the key bytes.
    keys.push_back(std::move(key));
    return MakeContext(std::move(keys), false, datagram);
}

std::shared_ptr<SecureContext> SecureContext::ForServer(std::vector<PreSharedKey> keys, bool datagram) {
    return MakeContext(std::move(keys), true, datagram);
}

// Defined here, where State is a complete type, as the unique_ptr needs for deleting it.
SecureContext::~SecureContext() = default;

SecureChannel::SecureChannel(std::shared_ptr<SecureContext> context)
    : state_(Sessions().Channel(std::move(context))) {}
SecureChannel::~SecureChannel() = default;
// The calls below go straight to the module's channel, whose SecureError passes through to the
// caller.
Bytes SecureChannel::Receive(std::span<const uint8_t> bytes) { return state_->Receive(bytes); }
void SecureChannel::Send(std::span<const uint8_t> plain) { state_->Send(plain); }
Bytes SecureChannel::TakeOutgoing() { return state_->TakeOutgoing(); }
bool SecureChannel::Established() const { return state_->Established(); }
std::string SecureChannel::Identity() const { return state_->Identity(); }

}  // namespace hartcomps
