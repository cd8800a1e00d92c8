/*
 * Checks a file against a detached signature piece by piece, and decodes base64 keys. VerifyFile
 * lends VerifyPieces a reader, which is called until it gives 0 (the end) or a negative count (a
 * failed read, so false).
 */
#include "platform/core/Signature.h"

#include <QFile>
#include <functional>
#include <mutex>
#include <sodium.h>

namespace signature {

namespace {
bool Ready()
{
    static std::once_flag once;
    static bool ok = false;
    // A result of 1 means already initialised, so only a negative one fails; the outcome is kept
    // for every later call.
    std::call_once(once, [] { ok = sodium_init() >= 0; });
    return ok;
}
} // namespace

namespace {
// Feeds every piece `read` gives to the check; false when reading failed.
bool VerifyPieces(const QByteArray& sig, const QByteArray& publicKey, const std::function<qint64(QByteArray&)>& read)
{
    // libsodium takes bare pointers, so a shorter array would be read past its end.
    if (!Ready() || sig.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    crypto_sign_state state;
    crypto_sign_init(&state);
    QByteArray piece;
    for (;;) {
        const qint64 n = read(piece);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        // Counts n, not the piece's size: the buffer stays 1 MiB long even when the last read
        // fills 10 bytes.
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(piece.constData()), quint64(n));
    }
    QByteArray copy = sig;  // final_verify takes a writable pointer
    return crypto_sign_final_verify(&state, reinterpret_cast<unsigned char*>(copy.data()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}
} // namespace

bool VerifyFile(const QString& path, const QByteArray& sig, const QByteArray& publicKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kPiece = qint64(1) << 20;
    return VerifyPieces(sig, publicKey, [&](QByteArray& piece) -> qint64 {
        piece.resize(kPiece);
        return file.read(piece.data(), kPiece);
    });
}

QByteArray DecodeKey(const QString& text, int bytes)
{
    QByteArray compact = text.toLatin1();
    // Line breaks and tabs become spaces first, so "AB\n CD" ends as "ABCD".
    compact = compact.simplified().replace(' ', "");
    const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != bytes)
        return {};
    return decoded.decoded;
}

} // namespace signature
