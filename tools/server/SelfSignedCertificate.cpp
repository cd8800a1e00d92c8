/*
 * Makes a P-256 key and a certificate signed with that same key, then writes both as PEM.
 * Everything is built and signed in memory before a file is opened, so a failure reported up to
 * then leaves existing files untouched. The key goes out first: if the certificate then fails, a
 * new key is already on disk. Reported failures go through Fail, which fills the optional error
 * text and returns false.
 */
#include "tools/server/SelfSignedCertificate.h"

#include <QFile>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace pryxserver {

namespace {

struct PkeyFree { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };
struct X509Free { void operator()(X509* p) const { X509_free(p); } };
struct FileClose { void operator()(FILE* f) const { if (f) std::fclose(f); } };

bool AddExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject here. The "hash" identifier is computed from the
    // subject's public key, so that key must be set before.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed either way.
    X509_EXTENSION_free(ext);
    return ok;
}

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool WriteSelfSignedCertificate(const QString& certFile, const QString& keyFile, QString* error)
{
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
    if (!key)
        return Fail(error, QStringLiteral("Cannot make a key."));
    std::unique_ptr<X509, X509Free> cert(X509_new());
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Starting an hour back tolerates a client clock that runs somewhat behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Local publisher server"), -1, -1, 0);
    // The name is copied, so both entries must be in it by now.
    X509_set_issuer_name(cert.get(), name);
    if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE")
        || !AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")
        || !AddExtension(cert.get(), NID_subject_key_identifier, "hash"))
        return Fail(error, QStringLiteral("Cannot describe the certificate."));
    // Signing comes last because the signature covers all the fields set above.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        return Fail(error, QStringLiteral("Cannot sign the certificate."));

    std::unique_ptr<FILE, FileClose> keyOut(std::fopen(QFile::encodeName(keyFile).constData(), "wb"));
    if (!keyOut || PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return Fail(error, QStringLiteral("Cannot write %1.").arg(keyFile));
    std::unique_ptr<FILE, FileClose> certOut(std::fopen(QFile::encodeName(certFile).constData(), "wb"));
    if (!certOut || PEM_write_X509(certOut.get(), cert.get()) != 1)
        return Fail(error, QStringLiteral("Cannot write %1.").arg(certFile));
    return true;
}

} // namespace pryxserver
