#include "platform/core/SafeSave.h"

#include "platform/core/SetFiles.h"
#include "platform/core/SetRecovery.h"
#include "platform/core/StagedContent.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace safesave {

namespace {

std::atomic<SyncCall> g_sync{&::fsync};

// Creates a new, empty temporary file beside `target` (of `mode`, less the umask); -1 with
// errno set on failure.
int CreateTemporary(const QString& target, QByteArray& tempName, mode_t mode)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(info.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        tempName = QFile::encodeName(info.absoluteDir().filePath(name));
        const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // Held while the save goes on, so that the clean-up of a later start (or of another
        // instance) tells a live temporary file from one a kill left.
        if (fd >= 0)
            ::flock(fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

int Sync(int fd)
{
    return g_sync.load()(fd);
}

SyncCall SetSyncCall(SyncCall call)
{
    return g_sync.exchange(call ? call : &::fsync);
}

// Writes every byte, retrying short writes; false with errno set when the system refuses.
Result WriteFailed(const QString& path, int code)
{
    return Result::Fail(QStringLiteral("Unable to write %1\n%2").arg(QDir::toNativeSeparators(path), SystemError(code)));
}

bool WriteAllBytes(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(std::min<qint64>(size, qint64(1) << 20)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QString FileErrorText(const QFileDevice& file, int code)
{
    return code != 0 ? SystemError(code) : file.errorString();
}

// Makes the rename itself durable; a folder that cannot be synced is not an error.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    Sync(fd);
    ::close(fd);
}

bool RemoveTree(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    // A folder that can be written but not read still has its staging folders removed.
    const Fd parent = OpenFolderToChange(info.absolutePath());
    return parent.ok() && RemoveAt(parent.get(), QFile::encodeName(info.fileName()));
}

bool StagingFolderInUse(const QString& folder, const QString& kind)
{
    const Fd dir = OpenFolder(folder);
    if (!dir.ok())
        return false;
    const QByteArray prefix = '.' + QFile::encodeName(kind) + '-';
    for (const QByteArray& name : Entries(dir.get())) {
        if (!name.startsWith(prefix) || !IsStagingName(name))
            continue;
        // Its StagingFolder holds it locked while it lives; a stopped one's lock went with it.
        const Fd staging = OpenFolderAt(dir.get(), name);
        if (staging.ok() && ::flock(staging.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            return true;
    }
    return false;
}

int RemoveStaleTemporaries(const QString& folder, const QRegularExpression& of)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.[0-9a-f]{8}\\.tmp$"));
    int removed = 0;
    const Fd dir = OpenFolder(folder);
    if (!dir.ok())
        return 0;
    for (const QByteArray& name : Entries(dir.get())) {
        const QRegularExpressionMatch match = pattern.match(QFile::decodeName(name));
        if (!match.hasMatch() || (!of.pattern().isEmpty() && !of.match(match.captured(1)).hasMatch()))
            continue;
        // Only a regular file of this user's, opened following no link and waiting on no pipe.
        const Fd fd(::openat(dir.get(), name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat opened;
        if (!fd.ok() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid())
            continue;
        // A save under way holds its file locked; a killed one's lock went with it.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dir.get(), name.constData(), 0) == 0)
            ++removed;
    }
    return removed;
}

void ReportFileSizeLimit()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

namespace {

// Writes `bytes` to `target` for WriteFile (`path` as its caller named it) or, `own`, for
// WritePrivateFile.
Result Write(const QString& path, const QString& target, const QByteArray& bytes, bool own)
{
    const QString folder = QFileInfo(target).absolutePath();
    // Looked at before it is made: a folder there already (as nearly always) costs one call.
    struct stat there;
    const bool stands = ::stat(QFile::encodeName(folder).constData(), &there) == 0 && S_ISDIR(there.st_mode);
    if (!stands && !QDir().mkpath(folder))
        return Result::Fail(QStringLiteral("Unable to create folder %1").arg(QDir::toNativeSeparators(folder)));
    // A change of several files that a stop left here is finished (or refused) at the next
    // start, as its journal says: nothing is written beside it before, lest it then be carried
    // over a file written since, or the file be taken for one of its own. Its staging folder is
    // a folder of its own: a folder with none in it (its link count 2) has none pending.
    if (const QByteArray pending = stands && there.st_nlink == 2 ? QByteArray() : PendingSet(folder); !pending.isEmpty())
        return Result::Fail(QStringLiteral("Unable to write %1\nA change of several files in %2 was cut short and is not finished yet "
                                           "(%3); it is finished at the program's next start, and nothing is written there until then.")
                                .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder), QFile::decodeName(pending)));

    QByteArray tempName;
    const int fd = CreateTemporary(target, tempName, own ? 0600 : 0666);
    if (fd < 0)
        return WriteFailed(path, errno);

    // A replaced file keeps its permissions; the program's own file is made this user's alone.
    struct stat old;
    if (!own && ::stat(QFile::encodeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);

    // A file staged for a set is known by what was written, so that the set need not read it
    // back: a large one digested meanwhile, on a thread of its own.
    staged::Writing staging(target, bytes);
    int failure = 0;
    if (!WriteAllBytes(fd, bytes.constData(), bytes.size()))
        failure = errno;
    else if (Sync(fd) != 0)
        failure = errno;
    // Renamed while still open (and locked): a clean-up never takes it for a stale one.
    if (failure == 0 && ::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0)
        failure = errno;
    if (failure != 0)
        ::unlink(tempName.constData());
    // Noted as the rename left it, which changed its node's time.
    if (failure == 0)
        staging.Done(fd);
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0)
        return WriteFailed(path, failure);
    SyncFolder(folder);
    return Result::Ok();
}

} // namespace

Result WriteFile(const QString& path, const QByteArray& bytes)
{
    QFileInfo info(path);
    // A link is followed, so the file it names is the one replaced.
    QString target = info.absoluteFilePath();
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    return Write(path, target, bytes, false);
}

Result WritePrivateFile(const QString& path, const QByteArray& bytes)
{
    return Write(path, QFileInfo(path).absoluteFilePath(), bytes, true);
}

} // namespace safesave