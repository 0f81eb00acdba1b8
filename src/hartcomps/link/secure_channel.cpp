#include "hartcomps/link/secure_channel.h"

#include <cstring>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace hartcomps {

namespace {

// The pre-shared-key suites of HART-IP: AES-128 in GCM, CBC with SHA-256, CCM.
constexpr const char* kCipherSuites = "PSK-AES128-GCM-SHA256:PSK-AES128-CBC-SHA256:PSK-AES128-CCM";
constexpr long kDatagramMtu = 1400;
constexpr size_t kReadSize = 16384;

// What OpenSSL says went wrong first, its error queue emptied.
std::string OpenSslReason() {
    std::string reason;
    while (const unsigned long code = ERR_get_error()) {
        if (!reason.empty()) continue;
        const char* text = ERR_reason_error_string(code);
        reason = text ? text : "OpenSSL error " + std::to_string(code);
    }
    return reason.empty() ? "the connection broke off" : reason;
}

}  // namespace

bool SecureSessionsAvailable() { return true; }

struct SecureContext::State {
    SSL_CTX* ctx = nullptr;
    bool server = false;
    std::vector<PreSharedKey> keys;

    ~State() {
        SSL_CTX_free(ctx);
        for (PreSharedKey& key : keys) OPENSSL_cleanse(key.key.data(), key.key.size());
    }

    static const State& Of(SSL* ssl) { return *static_cast<const State*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))); }
};

namespace {

unsigned ClientKey(SSL* ssl, const char* /*hint*/, char* identity, unsigned max_identity, unsigned char* psk,
                   unsigned max_psk) {
    const PreSharedKey& key = SecureContext::State::Of(ssl).keys.front();
    if (key.identity.size() + 1 > max_identity || key.key.size() > max_psk) return 0;
    std::memcpy(identity, key.identity.c_str(), key.identity.size() + 1);
    std::memcpy(psk, key.key.data(), key.key.size());
    return static_cast<unsigned>(key.key.size());
}

// An unknown identity: no key, and the handshake fails.
unsigned ServerKey(SSL* ssl, const char* identity, unsigned char* psk, unsigned max_psk) {
    for (const PreSharedKey& key : SecureContext::State::Of(ssl).keys) {
        if (identity && key.identity == identity && key.key.size() <= max_psk) {
            std::memcpy(psk, key.key.data(), key.key.size());
            return static_cast<unsigned>(key.key.size());
        }
    }
    return 0;
}

std::shared_ptr<SecureContext> MakeContext(std::vector<PreSharedKey> keys, bool server, bool datagram) {
    auto context = std::make_shared<SecureContext>();
    context->state = std::make_unique<SecureContext::State>();
    SecureContext::State& s = *context->state;
    s.server = server;
    s.keys = std::move(keys);
    const SSL_METHOD* method = datagram ? (server ? DTLS_server_method() : DTLS_client_method())
                                        : (server ? TLS_server_method() : TLS_client_method());
    s.ctx = SSL_CTX_new(method);
    if (!s.ctx) throw SecureError("cannot set up TLS: " + OpenSslReason());
    const int version = datagram ? DTLS1_2_VERSION : TLS1_2_VERSION;
    if (SSL_CTX_set_min_proto_version(s.ctx, version) != 1 || SSL_CTX_set_max_proto_version(s.ctx, version) != 1 ||
        SSL_CTX_set_cipher_list(s.ctx, kCipherSuites) != 1) {
        throw SecureError("cannot set up TLS: " + OpenSslReason());
    }
    SSL_CTX_set_app_data(s.ctx, &s);
    if (server) {
        SSL_CTX_set_psk_server_callback(s.ctx, ServerKey);
    } else {
        SSL_CTX_set_psk_client_callback(s.ctx, ClientKey);
    }
    return context;
}

}  // namespace

std::shared_ptr<SecureContext> SecureContext::ForClient(PreSharedKey key, bool datagram) {
    std::vector<PreSharedKey> keys;
    keys.push_back(std::move(key));
    return MakeContext(std::move(keys), false, datagram);
}

std::shared_ptr<SecureContext> SecureContext::ForServer(std::vector<PreSharedKey> keys, bool datagram) {
    return MakeContext(std::move(keys), true, datagram);
}

SecureContext::~SecureContext() = default;

// The SSL object reads the peer's records from one memory BIO and writes
// its own into another.
struct SecureChannel::State {
    std::shared_ptr<SecureContext> context;
    SSL* ssl = nullptr;
    BIO* in = nullptr;
    BIO* out = nullptr;

    ~State() { SSL_free(ssl); }

    void Handshake() {
        if (SSL_is_init_finished(ssl)) return;
        const int result = SSL_do_handshake(ssl);
        if (result == 1) return;
        const int error = SSL_get_error(ssl, result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return;
        throw SecureError(OpenSslReason());
    }
};

SecureChannel::SecureChannel(std::shared_ptr<SecureContext> context) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.context = std::move(context);
    s.ssl = SSL_new(s.context->state->ctx);
    s.in = BIO_new(BIO_s_mem());
    s.out = BIO_new(BIO_s_mem());
    if (!s.ssl || !s.in || !s.out) {
        BIO_free(s.in);
        BIO_free(s.out);
        throw SecureError("cannot set up TLS: " + OpenSslReason());
    }
    BIO_set_mem_eof_return(s.in, -1);  // no bytes yet: wait for more, not the end
    SSL_set_bio(s.ssl, s.in, s.out);
    if (SSL_is_dtls(s.ssl)) {
        // A memory BIO knows no path MTU.
        SSL_set_options(s.ssl, SSL_OP_NO_QUERY_MTU);
        SSL_set_mtu(s.ssl, kDatagramMtu);
    }
    if (s.context->state->server) {
        SSL_set_accept_state(s.ssl);
    } else {
        SSL_set_connect_state(s.ssl);
        s.Handshake();
    }
}

SecureChannel::~SecureChannel() = default;

Bytes SecureChannel::Receive(std::span<const uint8_t> bytes) {
    State& s = *state_;
    if (!bytes.empty() && BIO_write(s.in, bytes.data(), static_cast<int>(bytes.size())) <= 0) {
        throw SecureError("cannot take the peer's records");
    }
    s.Handshake();
    Bytes plain;
    if (!Established()) return plain;
    uint8_t buffer[kReadSize];
    while (true) {
        const int n = SSL_read(s.ssl, buffer, sizeof buffer);
        if (n > 0) {
            plain.insert(plain.end(), buffer, buffer + n);
            continue;
        }
        const int error = SSL_get_error(s.ssl, n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return plain;
        if (error == SSL_ERROR_ZERO_RETURN) throw SecureError("the peer closed the secure session");
        throw SecureError(OpenSslReason());
    }
}

void SecureChannel::Send(std::span<const uint8_t> plain) {
    if (!Established()) throw SecureError("the secure session is not established");
    if (SSL_write(state_->ssl, plain.data(), static_cast<int>(plain.size())) <= 0) {
        throw SecureError("cannot seal a message: " + OpenSslReason());
    }
}

Bytes SecureChannel::TakeOutgoing() {
    Bytes bytes(BIO_ctrl_pending(state_->out));
    if (!bytes.empty()) BIO_read(state_->out, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

bool SecureChannel::Established() const { return SSL_is_init_finished(state_->ssl) == 1; }

std::string SecureChannel::Identity() const {
    if (!state_->context->state->server) return state_->context->state->keys.front().identity;
    const char* identity = SSL_get_psk_identity(state_->ssl);
    return identity ? identity : "";
}

}  // namespace hartcomps
