#pragma once
// Makes a self-signed certificate and its key (PEM) for the local server's https mode.
// The certificate names 127.0.0.1 and localhost and is its own authority, so a client
// trusts it only when given this very file as its authority.
#include <QString>

namespace pryxserver {

bool WriteSelfSignedCertificate(const QString& certFile, const QString& keyFile, QString* error = nullptr);

} // namespace pryxserver
