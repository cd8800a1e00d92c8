/*
 * Fetches a program package and its detached signature into the data folder and keeps the package
 * only after its length and signature have been checked. Download drives the run: it clears old
 * copies, transfers the package under a temporary name, sorts the ways this can end, fetches the
 * signature and renames last. Both transfers go through Fetch, which puts connection failures to
 * the user as a retry question. The key must already be in the request, because Download reads no
 * profile itself; PublisherKey supplies it from the settings.
 */
#include "online/core/ProgramUpdate.h"

#include "appservices/core/AppSettings.h"
#include "online/core/UpdateCheck.h"
#include "online/core/ZipWrappers.h"
#include "platform/core/Profile.h"
#include "platform/core/Signature.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <limits>
#include <QFileInfo>

namespace programupdate {

// The signature's address is made by appending a suffix to this result, so the package name has to
// stay at its end.
QString PackageUrl(const QString& zipPrepend)
{
    return updatecheck::NetworkUrl(zipPrepend, QStringLiteral("install/latest/") + QString::fromLatin1(kPackageName),
                                   QStringLiteral("f/219/2433/15m/"));
}

QByteArray PublisherKey(const Profile& user, const Profile& machine)
{
    const QString section = QStringLiteral("Settings");
    const QString key = QString::fromLatin1(kPublicKeySetting);
    QString text = user.GetString(section, key).trimmed();
    // Only a missing or blank user value falls back to the machine's; one that is present but does
    // not decode is not replaced.
    if (text.isEmpty())
        text = machine.GetString(section, key).trimmed();
    return signature::DecodeKey(text, signature::kPublicKeyBytes);
}

namespace {

const QString kDownloadError = QStringLiteral("Download Error");

Result Fail(const QString& text, const QString& caption = kDownloadError)
{
    Result r;
    r.outcome = Outcome::Failed;
    r.message = text;
    r.caption = caption;
    return r;
}

// The cancel flag is optional; without one a run counts as not cancelled.
bool Cancelled(const Request& r) { return r.cancel && r.cancel->load(); }

// One GET with the account convention and the retry question; false when it gave up.
bool Fetch(const Request& r, http::Request request, http::Response& response)
{
    online::AccountRequestOptions options;
    options.askProxyCredentials = r.askProxy;
    for (;;) {
        // Each pass sends a whole new request. A true return means only that the answer is ready
        // to be judged: the caller still has to look at its error and status.
        response = online::SendAccountRequest(request, r.account, options, r.cancel).response;
        if (response.ok() || response.error == http::Error::Cancelled || response.error == http::Error::File)
            return true;
        // A body cut short after the answer began is judged by its length, not retried.
        if (response.status == 200)
            return true;
        const QString question = QStringLiteral("Unable to connect to server (1): ") + response.errorText + QStringLiteral("\nTry again?");
        // Cancel is tested first so that a cancelled run opens no question. Without an askRetry
        // callback the first failure is final.
        if (!Cancelled(r) && r.askRetry && r.askRetry(question))
            continue;
        return false;
    }
}

} // namespace

// Once the transfer has begun, every exit except the verified one removes the partial file; a new
// early return must do the same.
Result Download(const Request& r)
{
    // The data folder, whether or not the install folder could be written: nothing
    // downloaded ever lies beside the program.
    const QString folder = r.dataFolder;
    const QString target = AppSettings::Join(folder, QString::fromLatin1(kPackageName));
    const QString partial = target + QStringLiteral(".download");
    // A package left from an earlier run is never offered again.
    QFile::remove(target);
    QFile::remove(partial);

    if (r.publicKey.size() != signature::kPublicKeyBytes)
        return Fail(QStringLiteral("The program update cannot be checked: no publisher key is set (Settings, %1). Nothing was downloaded.")
                        .arg(QString::fromLatin1(kPublicKeySetting)));

    const QString url = PackageUrl(r.zipPrepend);
    http::Request request = online::AccountDownloadRequest(url, r.account, r.caFile, false);
    request.downloadTo = partial;
    request.maxBodyBytes = r.maxPackageBytes;
    // A package larger than the disk can take is not written: it could only fill the disk
    // (and fail every other save there). Known once the answer announces its length.
    qint64 tooBig = 0;
    // -1 means not measured yet. The disk is asked once, at the first report with a known total:
    // with 300 bytes announced and 200 free, tooBig becomes 300 and the false return stops the
    // transfer.
    qint64 freeBytes = -1;
    request.progress = [&r, &tooBig, &freeBytes, folder](qint64 done, qint64 total) {
        if (total > 0 && freeBytes < 0) {
            const QStorageInfo disk(folder);
            // When the volume cannot be determined, the limit is set so high that this test
            // refuses nothing.
            freeBytes = disk.isValid() ? disk.bytesAvailable() : std::numeric_limits<qint64>::max();
            if (total > freeBytes) {
                tooBig = total;
                return false;
            }
        }
        // The product is formed in 64 bits and only the quotient narrowed: 50 of 200 bytes gives
        // 25.
        if (r.progress && total > 0)
            r.progress(int(done * 100 / total));
        return true;
    };
    http::Response response;
    if (!Fetch(r, request, response)) {
        QFile::remove(partial);
        return Fail(QString(), QString());
    }
    // Tested before the cancel branch, so that a transfer stopped by the progress callback is
    // reported as lack of space, not as an abort.
    if (tooBig > 0) {
        QFile::remove(partial);
        return Fail(QStringLiteral("Output file could not be opened/created\nThe program update takes %1 bytes; the disk holding %2 has %3 free.")
                        .arg(tooBig).arg(QDir::toNativeSeparators(folder)).arg(freeBytes));
    }
    if (response.error == http::Error::TooLarge) {
        QFile::remove(partial);
        return Fail(QStringLiteral("The program update was refused: %1").arg(response.errorText));
    }
    if (Cancelled(r) || response.error == http::Error::Cancelled) {
        QFile::remove(partial);
        Result aborted;
        aborted.outcome = Outcome::Aborted;
        return aborted;
    }
    if (response.error == http::Error::File) {
        QFile::remove(partial);
        return Fail(QStringLiteral("Output file could not be opened/created\n") + response.errorText);
    }
    if (response.status != 200) {
        QFile::remove(partial);
        return Fail(QStringLiteral("File could not be downloaded - Return Code: %1").arg(response.status));
    }
    if (r.progress)
        r.progress(100);

    // A missing file counts as -1. An answer without an announced length is refused too, as is 990
    // bytes received of 1000 announced.
    const qint64 received = QFileInfo(partial).exists() ? QFileInfo(partial).size() : -1;
    if (!response.ok() || response.contentLength < 0 || received != response.contentLength) {
        QFile::remove(partial);
        return Fail(QStringLiteral("The program update was not received completely and has been deleted."));
    }

    // No downloadTo is set here: the signature is taken from the response body and leaves no file
    // to clean up.
    http::Request sigRequest = online::AccountDownloadRequest(url + QString::fromLatin1(kSignatureSuffix), r.account, r.caFile, false);
    http::Response sigResponse;
    if (!Fetch(r, sigRequest, sigResponse) || Cancelled(r)) {
        QFile::remove(partial);
        if (Cancelled(r)) {
            Result aborted;
            aborted.outcome = Outcome::Aborted;
            return aborted;
        }
        return Fail(QString(), QString());
    }
    // The signature is checked against the partial file, before anything bears the final name.
    if (!sigResponse.ok() || sigResponse.status != 200
        || !signature::VerifyFile(partial, sigResponse.body, r.publicKey)) {
        QFile::remove(partial);
        return Fail(QStringLiteral("The program update does not carry a valid signature of the publisher and has been deleted."));
    }

    // QFile::rename does not overwrite, so this also relies on the old target having been removed
    // at the start.
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return Fail(QStringLiteral("Output file could not be opened/created"));
    }
    Result ok;
    ok.outcome = Outcome::Verified;
    ok.packagePath = target;
    // The stamp is only extra information: if it cannot be read, buildStamp stays 0 and the result
    // is still Verified.
    int64_t stamp = 0;
    if (updatecheck::ReadStampFile(AppSettings::Join(r.dataFolder, updatecheck::StampFileName(updatecheck::kProgram)), stamp))
        ok.buildStamp = stamp;
    ok.message = QStringLiteral("The program update was downloaded and its publisher's signature checked.\n\n"
                                "It is in %1. Install it with your system's package installer; it is not started by this program.")
                     .arg(QFileInfo(target).absolutePath());
    ok.caption = QStringLiteral("Program Update");
    return ok;
}

} // namespace programupdate
