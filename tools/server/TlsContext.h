#pragma once
// The server's side of TLS: its certificate and key (PEM files), TLS 1.2 at least.
#include <memory>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace pryxserver {

class TlsContext {
public:
    // Null when the certificate or the key cannot be loaded, or do not belong together.
    static std::unique_ptr<TlsContext> Load(const std::string& certFile, const std::string& keyFile);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    SSL_CTX* Get() const { return m_ctx; }

private:
    explicit TlsContext(SSL_CTX* ctx) : m_ctx(ctx) {}
    SSL_CTX* m_ctx;
};

} // namespace pryxserver
