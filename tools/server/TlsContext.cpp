/*
 * Wraps an OpenSSL server context before configuring it, so that a failed load frees it through
 * the destructor.
 */
#include "tools/server/TlsContext.h"

#include <openssl/ssl.h>

namespace pryxserver {

std::unique_ptr<TlsContext> TlsContext::Load(const std::string& certFile, const std::string& keyFile)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx)
        return nullptr;
    std::unique_ptr<TlsContext> tls(new TlsContext(ctx));
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // The chain file starts with the server's own certificate, then any intermediates; the key
    // check needs certificate and key loaded, so it comes last.
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(ctx) != 1)
        return nullptr;
    return tls;
}

TlsContext::~TlsContext()
{
    SSL_CTX_free(m_ctx);
}

} // namespace pryxserver
