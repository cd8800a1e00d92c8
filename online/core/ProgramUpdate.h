#pragma once
// The program update download: the package "update.exe" and its detached signature
// "update.exe.sig" from the download network. The package is written to a temporary
// file in the data folder, never beside the program (a writable install folder would
// otherwise hold a downloaded program next to the real one); it is kept (renamed to
// update.exe) only when its length
// equals the announced Content-Length and its signature verifies with the publisher's
// public key, which is a setting shipped with the program. Nothing downloaded is ever
// run: the user is shown where the checked package is.
#include "online/core/AccountRequest.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

class Profile;

namespace programupdate {

inline constexpr char kPackageName[] = "update.exe";
inline constexpr char kSignatureSuffix[] = ".sig";
inline constexpr char kReleaseNotesPath[] = "/install/latest/update.htm";
// Settings value holding the publisher's Ed25519 public key (base64).
inline constexpr char kPublicKeySetting[] = "UpdatePublicKey";
// The most a program package may be: the program with its libraries and help, and room
// to grow; a longer answer is refused at its headers.
inline constexpr qint64 kMaxPackageBytes = qint64(512) << 20;

// The package's address: ZipPrepend + "install/latest/update.exe" on the download network.
QString PackageUrl(const QString& zipPrepend);

// The publisher's public key from Settings\UpdatePublicKey (user's profile, then the
// machine-wide one); empty when missing or not a key.
QByteArray PublisherKey(const Profile& user, const Profile& machine);

struct Request {
    QString zipPrepend;
    QString dataFolder;  // where the package is kept
    QByteArray publicKey;
    online::AccountCredentials account;
    QString caFile;
    const std::atomic<bool>* cancel = nullptr;          // Abort
    std::function<void(int percent)> progress;          // 0..100, from the download thread
    // "Unable to connect to server (1): ...\nTry again?" (caption "Connection Error"); true for Yes.
    std::function<bool(const QString& question)> askRetry;
    online::ProxyQuestion askProxy;
    qint64 maxPackageBytes = kMaxPackageBytes;
};

enum class Outcome { Verified, Aborted, Failed };

struct Result {
    Outcome outcome = Outcome::Failed;
    QString message;      // what the user is told (empty after an abort)
    QString caption;
    QString packagePath;  // the checked package (Verified only)
    int64_t buildStamp = 0; // time of the downloaded build from update.kwc; 0 when unknown
};

// Downloads, checks and keeps the package in the data folder. A stale update.exe there is
// deleted first; a failed, cut-short, unsigned or badly signed download leaves none.
Result Download(const Request& request);

} // namespace programupdate
