// Secure sessions through OpenSSL: the module that secure_channel loads.
#include "hartcomps/link/secure_sessions.h"

#include <cstring>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace hartcomps {

namespace {

// The pre-shared-key suites of HART-IP: AES-128 in GCM, CBC with SHA-256, CCM.
constexpr const char* kCipherSuites = "PSK-AES128-GCM-SHA256:PSK-AES128-CBC-SHA256:PSK-AES128-CCM";
// Limits the size of the datagrams that OpenSSL builds, so a longer handshake flight is split into
// several.
constexpr long kDatagramMtu = 1400;
// The room for one SSL_read; Receive gathers longer data over several passes.
constexpr size_t kReadSize = 16384;

// What OpenSSL says went wrong first, its error queue emptied.
std::string OpenSslReason() {
    // Only the first reason is kept, but the loop runs on until the queue is empty: an entry left
    // behind could make a later SSL_get_error report a failure that belongs to this one.
    std::string reason;
    while (const unsigned long code = ERR_get_error()) {
        if (!reason.empty()) continue;
        const char* text = ERR_reason_error_string(code);
        reason = text ? text : "OpenSSL error " + std::to_string(code);
    }
    return reason.empty() ? "the connection broke off" : reason;
}

// Owns the SSL_CTX and the keys that the callbacks look up. The destructor also serves a
// half-built context, since SSL_CTX_free accepts null, and it overwrites the key bytes before
// their memory is released.
struct OpenSslContext final : SecureContext::State {
    SSL_CTX* ctx = nullptr;
    bool server = false;
    std::vector<PreSharedKey> keys;

    ~OpenSslContext() override {
        SSL_CTX_free(ctx);
        for (PreSharedKey& key : keys) OPENSSL_cleanse(key.key.data(), key.key.size());
    }

    // The key callbacks are plain functions that get only the SSL object, so they find their keys
    // through the pointer MakeContext stored in its SSL_CTX. That pointer is the context's own
    // address, so the object must stay where it was allocated.
    static const OpenSslContext& Of(SSL* ssl) {
        return *static_cast<const OpenSslContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    }
};

// Gives OpenSSL the client's one key and returns its length; 0 means no key and fails the
// handshake. There must be at least one key, as front() is read unchecked.
unsigned ClientKey(SSL* ssl, const char* /*hint*/, char* identity, unsigned max_identity, unsigned char* psk,
                   unsigned max_psk) {
    const PreSharedKey& key = OpenSslContext::Of(ssl).keys.front();
    // The identity is copied with its terminating zero, so one of 128 characters needs 129 bytes
    // of room.
    if (key.identity.size() + 1 > max_identity || key.key.size() > max_psk) return 0;
    std::memcpy(identity, key.identity.c_str(), key.identity.size() + 1);
    std::memcpy(psk, key.key.data(), key.key.size());
    return static_cast<unsigned>(key.key.size());
}

// An unknown identity: no key, and the handshake fails.
unsigned ServerKey(SSL* ssl, const char* identity, unsigned char* psk, unsigned max_psk) {
    for (const PreSharedKey& key : OpenSslContext::Of(ssl).keys) {
        // A key too long for OpenSSL's buffer is passed over, which ends like an unknown identity.
        if (identity && key.identity == identity && key.key.size() <= max_psk) {
            std::memcpy(psk, key.key.data(), key.key.size());
            return static_cast<unsigned>(key.key.size());
        }
    }
    return 0;
}

// Builds the context for one side and one transport. When a step throws, the unique_ptr releases
// whatever was set up so far.
std::unique_ptr<SecureContext::State> MakeContext(std::vector<PreSharedKey> keys, bool server, bool datagram) {
    auto context = std::make_unique<OpenSslContext>();
    OpenSslContext& s = *context;
    s.server = server;
    s.keys = std::move(keys);
    const SSL_METHOD* method = datagram ? (server ? DTLS_server_method() : DTLS_client_method())
                                        : (server ? TLS_server_method() : TLS_client_method());
    s.ctx = SSL_CTX_new(method);
    if (!s.ctx) throw SecureError("cannot set up TLS: " + OpenSslReason());
    // Lowest and highest version are the same, which pins the session to 1.2. The cipher list
    // governs only versions up to 1.2; TLS 1.3 has its own suites, which kCipherSuites would not
    // restrict.
    const int version = datagram ? DTLS1_2_VERSION : TLS1_2_VERSION;
    if (SSL_CTX_set_min_proto_version(s.ctx, version) != 1 || SSL_CTX_set_max_proto_version(s.ctx, version) != 1 ||
        SSL_CTX_set_cipher_list(s.ctx, kCipherSuites) != 1) {
        throw SecureError("cannot set up TLS: " + OpenSslReason());
    }
    // Must be in place before a handshake runs, because both key callbacks read it.
    SSL_CTX_set_app_data(s.ctx, &s);
    if (server) {
        SSL_CTX_set_psk_server_callback(s.ctx, ServerKey);
    } else {
        SSL_CTX_set_psk_client_callback(s.ctx, ClientKey);
    }
    return context;
}

// The SSL object reads the peer's records from one memory BIO and writes
// its own into another.
class OpenSslChannel final : public SecureChannel::State {
public:
    // Sets up one session over the shared context. The state is cast without a check, so it must
    // come from this module's MakeContext.
    explicit OpenSslChannel(std::shared_ptr<SecureContext> context)
        : context_(std::move(context)), own_(static_cast<const OpenSslContext&>(*context_->state)) {
        ssl_ = SSL_new(own_.ctx);
        in_ = BIO_new(BIO_s_mem());
        out_ = BIO_new(BIO_s_mem());
        if (!ssl_ || !in_ || !out_) {
            BIO_free(in_);
            BIO_free(out_);
            throw SecureError("cannot set up TLS: " + OpenSslReason());
        }
        BIO_set_mem_eof_return(in_, -1);  // no bytes yet: wait for more, not the end
        // From here the SSL object owns both BIOs, and SSL_free releases them with it; in_ and
        // out_ stay as plain pointers for reading and writing.
        SSL_set_bio(ssl_, in_, out_);
        if (SSL_is_dtls(ssl_)) {
            // A memory BIO knows no path MTU.
            SSL_set_options(ssl_, SSL_OP_NO_QUERY_MTU);
            SSL_set_mtu(ssl_, kDatagramMtu);
        }
        // The client speaks first, so its opening flight is already in out_ when the constructor
        // returns. A server has nothing to say until Receive brings the client's bytes.
        if (own_.server) {
            SSL_set_accept_state(ssl_);
        } else {
            SSL_set_connect_state(ssl_);
            Handshake();
        }
    }

    ~OpenSslChannel() override { SSL_free(ssl_); }

    Bytes Receive(std::span<const uint8_t> bytes) override {
        // Empty input is skipped because a write of no bytes would not return a positive count and
        // would look like a failure.
        if (!bytes.empty() && BIO_write(in_, bytes.data(), static_cast<int>(bytes.size())) <= 0) {
            throw SecureError("cannot take the peer's records");
        }
        // Does nothing once the handshake is finished. The bytes that finish it may be followed by
        // sealed data, so the same call goes on to read.
        Handshake();
        Bytes plain;
        if (!Established()) return plain;
        uint8_t buffer[kReadSize];
        while (true) {
            // One SSL_read returns data of a single record at most, so the loop runs until OpenSSL
            // asks for more input. For 20000 plain bytes in records of 16384 and 3616, two passes
            // add data and the third returns it all.
            const int n = SSL_read(ssl_, buffer, sizeof buffer);
            if (n > 0) {
                plain.insert(plain.end(), buffer, buffer + n);
                continue;
            }
            const int error = SSL_get_error(ssl_, n);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return plain;
            // The peer sent its closing alert, an orderly end as opposed to a broken record.
            if (error == SSL_ERROR_ZERO_RETURN) throw SecureError("the peer closed the secure session");
            throw SecureError(OpenSslReason());
        }
    }

    // The sealed record only lands in out_; the caller must fetch it with TakeOutgoing and put it
    // on the wire.
    void Send(std::span<const uint8_t> plain) override {
        if (!Established()) throw SecureError("the secure session is not established");
        if (SSL_write(ssl_, plain.data(), static_cast<int>(plain.size())) <= 0) {
            throw SecureError("cannot seal a message: " + OpenSslReason());
        }
    }

    // Empties out_ in one go, so the same bytes are never handed out twice; nothing pending gives
    // an empty result.
    Bytes TakeOutgoing() override {
        Bytes bytes(BIO_ctrl_pending(out_));
        if (!bytes.empty()) BIO_read(out_, bytes.data(), static_cast<int>(bytes.size()));
        return bytes;
    }

    bool Established() const override { return SSL_is_init_finished(ssl_) == 1; }

    // A client reports the identity it was configured with, even before the handshake ends. A
    // server reports the one its peer named, or an empty string while OpenSSL knows none.
    std::string Identity() const override {
        if (!own_.server) return own_.keys.front().identity;
        const char* identity = SSL_get_psk_identity(ssl_);
        return identity ? identity : "";
    }

private:
    // Moves the handshake as far as the bytes in in_ allow. Wanting more input is the normal
    // result between flights, not an error: the next Receive calls this again.
    void Handshake() {
        if (SSL_is_init_finished(ssl_)) return;
        const int result = SSL_do_handshake(ssl_);
        if (result == 1) return;
        const int error = SSL_get_error(ssl_, result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return;
        throw SecureError(OpenSslReason());
    }

    // Declared before own_, which is initialised from it, and keeps the keys and the SSL_CTX alive
    // as long as the channel.
    std::shared_ptr<SecureContext> context_;
    const OpenSslContext& own_;
    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;
    BIO* out_ = nullptr;
};

// Holds no state, so one constant instance serves all callers.
class OpenSslSessions final : public SecureSessions {
public:
    std::unique_ptr<SecureContext::State> Context(std::vector<PreSharedKey> keys, bool server,
                                                  bool datagram) const override {
        return MakeContext(std::move(keys), server, datagram);
    }
    std::unique_ptr<SecureChannel::State> Channel(std::shared_ptr<SecureContext> context) const override {
        return std::make_unique<OpenSslChannel>(std::move(context));
    }
};

}  // namespace

}  // namespace hartcomps

// C linkage keeps the symbol's name unmangled, so that dlsym finds it; the name must stay equal to
// kSecureSessionsEntry.
extern "C" const hartcomps::SecureSessions* hartcomps_secure_sessions();
extern "C" const hartcomps::SecureSessions* hartcomps_secure_sessions() {
    // Lives in the module and is not the caller's to delete.
    static const hartcomps::OpenSslSessions sessions;
    return &sessions;
}
