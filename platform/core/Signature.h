#pragma once
// Detached Ed25519ph signatures (libsodium's multi-part Ed25519: the message is hashed
// with SHA-512 as it goes, then signed), so that a package of any size is checked as it
// is read, never held whole in memory: the program checks that a downloaded file was
// signed by the publisher's key before it keeps the file. Keys and signatures travel as
// base64 text or raw bytes.
#include <QByteArray>
#include <QString>

namespace signature {

inline constexpr int kPublicKeyBytes = 32;
inline constexpr int kSecretKeyBytes = 64;
inline constexpr int kSignatureBytes = 64;

// True only when `signature` is a valid signature of the file's contents by `publicKey`,
// read a piece at a time; false also when the file cannot be read.
bool VerifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

// A key given as base64 text (blanks ignored); empty when it does not decode to `bytes` bytes.
QByteArray DecodeKey(const QString& text, int bytes);

} // namespace signature
