/*
 * Downloads the intraday price archive, unpacks the one price file in it, and clears the unpacking
 * folder an earlier release left. DownloadArchive streams to a ".part" file and renames it to the
 * archive name once status, date and length have passed. UnzipArchive later consumes that archive:
 * it extracts into a staging folder, moves the price file into place and deletes the archive
 * whatever the result. RemoveEarlierStaging is independent of both; it examines the old folder
 * completely before it deletes anything. Files reach their final names by rename, so readers do
 * not meet a half-written one.
 */
#include "online/core/IntradayDownload.h"

#include "appservices/core/AppSettings.h"
#include "online/core/EarlierStaging.h"
#include "online/core/UpdateCheck.h"
#include "online/core/ZipWrappers.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace intraday {

// The prefix may come with or without its closing slash; both give the same address.
QString ArchiveUrl(const QString& kwdPrepend, int version)
{
    QString url = kwdPrepend;
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url + QStringLiteral("updates/") + updatecheck::EditionFolder(version) + QLatin1Char('/') + QLatin1String(kArchiveName);
}

// One mutex serves the whole process, created on the first call. The functions in this file do not
// take it themselves, so holding it around work on the files is up to the callers.
std::mutex& FileLock()
{
    static std::mutex lock;
    return lock;
}

namespace {
void Log(const DownloadRequest& r, const QString& why)
{
    if (r.log)
        r.log(why);
}
} // namespace

// `fetched` becomes true only after the rename at the very end. The other exits return without it,
// some with a `problem` text for the user, some with only a log line, and a cancelled download
// with neither.
DownloadOutcome DownloadArchive(const DownloadRequest& r, int64_t lastTime, bool firstDownload)
{
    DownloadOutcome outcome;
    const QString url = ArchiveUrl(r.kwdPrepend, r.version);
    online::AccountRequestOptions options;
    options.askProxyCredentials = r.askProxy;
    if (r.newsThread) {
        // One send: a 401 or 407 is simply not 200.
        options.maxCredentialResends = 0;
        options.askProxyCredentials = nullptr;
    }
    // The archive streams to a file beside its place and goes there only when it is whole.
    const QString archive = AppSettings::Join(r.dataFolder, QLatin1String(kArchiveName));
    const QString partial = archive + QStringLiteral(".part");
    // The archive and the prices it unpacks to must fit beside everything else there.
    const QStorageInfo disk(r.dataFolder);
    // A negative free-space figure means the size is unknown; the check is then skipped and the
    // download is tried anyway.
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < 2 * kMaxArchiveBytes) {
        outcome.problem = QStringLiteral("Intraday prices were not fetched: the disk holding %1 has %2 bytes free, and they need up to %3.")
                              .arg(QDir::toNativeSeparators(r.dataFolder)).arg(disk.bytesAvailable()).arg(2 * kMaxArchiveBytes);
        Log(r, outcome.problem);
        return outcome;
    }
    // The loop goes round again only when the user agrees to a retry; everything else returns from
    // inside it.
    for (;;) {
        http::Request request = online::AccountDownloadRequest(url, r.account, r.caFile, false);
        request.downloadTo = partial;
        request.maxBodyBytes = kMaxArchiveBytes;
        // Bytes left by a previous attempt must go first, so that the size check further down
        // measures this attempt alone.
        QFile::remove(partial);
        const online::AccountRequestResult sent = online::SendAccountRequest(request, r.account, options, r.cancel);
        const http::Response& response = sent.response;
        if (!response.ok()) {
            if (response.error == http::Error::Cancelled)
                return outcome;
            // Trying again would not help against an oversized archive or a file that cannot be
            // written, so these end without the retry question.
            if (response.error == http::Error::TooLarge || response.error == http::Error::File) {
                outcome.problem = QStringLiteral("Intraday prices were not fetched: %1").arg(response.errorText);
                Log(r, QStringLiteral("%1: %2").arg(url, response.errorText));
                return outcome;
            }
            if (response.error == http::Error::BadUrl || response.error == http::Error::InsecureCredentials) {
                Log(r, QStringLiteral("%1: %2").arg(url, response.errorText));
                return outcome;
            }
            const QString step = response.error == http::Error::Connect
                                   ? QStringLiteral("Unable to get http connection to server: ")
                                   : (r.newsThread && !response.requestSent ? QStringLiteral("Unable to send request to server: ")
                                                                            : QStringLiteral("Unable to connect to server (5): "));
            // The cancel flag is looked at before asking, so that no question appears once the
            // download has been called off. Without an `askRetry` callback there is a single
            // attempt.
            if (r.askRetry && !(r.cancel && r.cancel->load()) && r.askRetry(step + response.errorText + QStringLiteral("\nTry again?")))
                continue;
            return outcome;
        }
        if (response.status != 200) {
            QFile::remove(partial);
            // The prices stay as they were: the window says so.
            outcome.problem = QStringLiteral("Intraday prices were not fetched: the server answered with error %1.").arg(response.status);
            Log(r, QStringLiteral("%1: status %2").arg(url).arg(response.status));
            // Only a refused account outside the news thread sets the result to 0; other statuses
            // leave it at its default.
            if (response.status == 401 && !r.newsThread)
                outcome.result = 0;
            return outcome;
        }
        // A missing or unreadable modification date counts as 0, which is not later than a normal
        // `lastTime`, so such an archive is taken only on a first download. With `lastTime` 1000,
        // a server time of 1000 is dropped and 1001 is accepted.
        outcome.serverTime = response.lastModified.isValid() ? response.lastModified.toSecsSinceEpoch() : 0;
        if (!(lastTime < outcome.serverTime || firstDownload)) {
            QFile::remove(partial);
            return outcome;
        }
        const qint64 received = QFileInfo(partial).size();
        // A negative content length means the server announced none, and then there is nothing to
        // compare with.
        if (response.contentLength >= 0 && received != response.contentLength) {
            QFile::remove(partial);
            Log(r, QStringLiteral("intraday.zip: %1 of %2 bytes received.").arg(received).arg(response.contentLength));
            return outcome;
        }
        // Both names are in the same folder, so the rename replaces an older archive in one step.
        if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(archive).constData()) != 0) {
            QFile::remove(partial);
            Log(r, QStringLiteral("Unable to write %1").arg(archive));
            return outcome;
        }
        outcome.fetched = true;
        return outcome;
    }
}

// Returns -1 when there is no archive, leaving `problem` untouched; otherwise 0 on success or
// kZipErrorFailed, with `problem` set to the reason or cleared.
int UnzipArchive(const QString& dataFolder, QString* problem)
{
    const QString archive = AppSettings::Join(dataFolder, QLatin1String(kArchiveName));
    if (!QFile::exists(archive))
        return -1;
    // Only the prices file is taken from a downloaded archive, so nothing else in the
    // data folder can be replaced by it; it goes in only when it is there with its head.
    const safesave::StagingFolder staging(dataFolder, QStringLiteral("unzip"));
    ziparchive::ExtractLimits limits;
    limits.maxTotalBytes = kMaxArchiveBytes;
    QStringList extracted;
    const Result unpacked = ziparchive::Extract(archive, QStringLiteral("intraday.kwd"), staging, QStringLiteral("new"), extracted, limits);
    // The archive goes even if unpacking failed, so a damaged one is not tried again; the next
    // call returns -1 until a new one is downloaded.
    QFile::remove(archive);
    const QString staged = staging.FilePath(QStringLiteral("new/intraday.kwd"));
    // The result starts as a failure, and only the last branch below, reached after the rename
    // succeeded, turns it into 0.
    int result = kZipErrorFailed;
    QString why;
    // The size test also covers an archive without the price file, since QFileInfo reports 0 for a
    // file that does not exist. Four bytes is the least that can hold the time stamp at the head.
    if (!unpacked)
        why = unpacked.message;
    else if (QFileInfo(staged).size() < 4)
        why = QStringLiteral("it holds no intraday prices");
    else if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(AppSettings::Join(dataFolder, QStringLiteral("intraday.kwd"))).constData()) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    else
        result = 0;
    if (result == 0)
        safesave::SyncFolder(dataFolder);
    if (problem)
        *problem = why;
    return result;
}

namespace {

constexpr char kEarlierStaging[] = "intraday.unpack";

// Whether an earlier release's unpacking could have left this entry, `folders` being the
// folders from intraday.unpack down to it: folders (an archive's own, and the staging
// folders), the prices file, and in a staging folder the journal of its placement (with its
// temporary copy) and the files put aside, named by number under ".replaced" or "old".
bool LeftByEarlierRelease(const QString& name, const struct stat& st, const QStringList& folders)
{
    if (S_ISDIR(st.st_mode))
        return true;
    // Links, sockets and other special files are refused whatever their name.
    if (!S_ISREG(st.st_mode))
        return false;
    if (name == QLatin1String("intraday.kwd"))
        return true;
    const qsizetype n = folders.size();
    if (n >= 1 && earlierstaging::IsUnzipStagingName(folders[n - 1])) {
        static const QRegularExpression journalCopy(QStringLiteral("^\\.journal\\.[0-9a-f]{8}\\.tmp$"));
        return name == QLatin1String("journal") || journalCopy.match(name).hasMatch();
    }
    // With folders ".unzip-a1B2c3" and "old", a file "12" is accepted and "12a" is not. The test
    // for two folders must come first, because it guards the index n - 2.
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    return n >= 2 && earlierstaging::IsUnzipStagingName(folders[n - 2])
        && (folders[n - 1] == QLatin1String(".replaced") || folders[n - 1] == QLatin1String("old"))
        && number.match(name).hasMatch();
}

} // namespace

// True means the folder was there and is now gone. False covers both "nothing to do" and "could
// not remove it"; `message` gains a text only where the user should know, so a folder held by
// another running copy is passed over silently.
bool RemoveEarlierStaging(const QString& dataFolder, QString* message)
{
    const QString shown = QDir::toNativeSeparators(AppSettings::Join(dataFolder, QLatin1String(kEarlierStaging)));
    const int data = ::open(QFile::encodeName(dataFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (data < 0)
        return false;
    // Closes the descriptor on every way out of the function. The staging descriptor below uses
    // the same type and, being declared later, is closed first.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeData{data};
    // The entry itself is examined, not what a link points to, so a link under this name is
    // reported and never entered.
    struct stat st;
    if (::fstatat(data, kEarlierStaging, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;  // none left
    const QString leftAlone = QStringLiteral("; it was left as it is. Delete it once you have kept what you need from it.");
    if (!S_ISDIR(st.st_mode)) {
        earlierstaging::Say(message, QStringLiteral("%1 is not the folder an earlier release of the program unpacked intraday prices in, but %2")
                         .arg(shown, S_ISLNK(st.st_mode) ? QStringLiteral("a link") : QStringLiteral("a file"))
            + leftAlone);
        return false;
    }
    const int fd = ::openat(data, kEarlierStaging, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;  // it changed under us: looked at again at the next start
    Closer closeStaging{fd};
    // Looked at whole first: a folder that holds anything else loses nothing.
    earlierstaging::Walk walk;
    earlierstaging::WalkFolder(fd, LeftByEarlierRelease, walk, false);
    if (walk.Clear()) {
        // The second pass asks the predicate again for each entry, so something foreign that
        // appeared since the first pass still stops the removal, though entries deleted before it
        // was met are gone.
        earlierstaging::WalkFolder(fd, LeftByEarlierRelease, walk, true);
        if (walk.Clear()) {
            // Removing a directory fails unless it is empty, so a file added at the last moment
            // keeps the folder in place. `failed` is still empty then, and the message below names
            // the folder itself.
            if (::unlinkat(data, kEarlierStaging, AT_REMOVEDIR) == 0)
                return true;
            walk.error = errno;
        }
    }
    if (!walk.foreign.isEmpty()) {
        earlierstaging::Say(message, QStringLiteral("The folder %1, where an earlier release of the program unpacked intraday prices, holds %2, "
                                    "which the program did not put there")
                         .arg(shown, QDir::toNativeSeparators(walk.foreign.first()))
            + leftAlone);
    } else if (walk.error != 0) {
        const QString what = walk.failed.isEmpty() ? shown : QDir::toNativeSeparators(shown + QLatin1Char('/') + walk.failed);
        earlierstaging::Say(message, QStringLiteral("The folder %1, which an earlier release of the program left, could not be removed: %2: %3")
                         .arg(shown, what, QString::fromLocal8Bit(std::strerror(walk.error))));
    }
    return false;
}

} // namespace intraday
