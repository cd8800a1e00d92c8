#pragma once
// The https side of the server benchmarks: a self-signed certificate for the server program,
// and a TLS client context that trusts it.
#include "tools/server/SelfSignedCertificate.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <openssl/ssl.h>

class ServerTls {
public:
    // The certificate and its key in `folder`.
    explicit ServerTls(const QTemporaryDir& folder)
        : m_cert(folder.filePath(QStringLiteral("cert.pem"))), m_key(folder.filePath(QStringLiteral("key.pem")))
    {
        if (!pryxserver::WriteSelfSignedCertificate(m_cert, m_key))
            return;
        m_client = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(m_client, QFile::encodeName(m_cert).constData(), nullptr);
        SSL_CTX_set_verify(m_client, SSL_VERIFY_PEER, nullptr);
    }
    ~ServerTls() { SSL_CTX_free(m_client); }
    ServerTls(const ServerTls&) = delete;
    ServerTls& operator=(const ServerTls&) = delete;

    // Null when the certificate could not be made.
    SSL_CTX* Client() const { return m_client; }
    // The server program's arguments for https.
    QStringList Args() const { return {QStringLiteral("--cert"), m_cert, QStringLiteral("--key"), m_key}; }

private:
    QString m_cert;
    QString m_key;
    SSL_CTX* m_client = nullptr;
};
