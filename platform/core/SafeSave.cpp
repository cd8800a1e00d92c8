#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safesave {

namespace {

std::atomic<SyncCall> g_sync{&::fsync};

int Sync(int fd)
{
    return g_sync.load()(fd);
}

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Creates a new, empty temporary file beside `target`; -1 with errno set on failure.
int CreateTemporary(const QString& target, QByteArray& tempName)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(info.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        tempName = QFile::encodeName(info.absoluteDir().filePath(name));
        const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

Result PlaceAll(const std::vector<Placement>& placements, const QString& asideFolder)
{
    struct Done {
        QByteArray to;
        QByteArray aside;  // empty when nothing stood there
        bool placed;       // a new file now stands at `to`
    };
    std::vector<Done> done;
    auto undo = [&done]() {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            if (it->placed)
                ::unlink(it->to.constData());
            if (!it->aside.isEmpty())
                ::rename(it->aside.constData(), it->to.constData());
        }
    };
    QStringList folders;
    for (std::size_t k = 0; k < placements.size(); ++k) {
        const Placement& p = placements[k];
        const QString folder = QFileInfo(p.to).absolutePath();
        Done step{QFile::encodeName(p.to), QByteArray(), false};
        int failure = 0;
        struct stat st;
        if (!p.from.isEmpty() && !QDir().mkpath(folder)) {
            failure = errno ? errno : EACCES;
        } else if (::lstat(step.to.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            failure = EISDIR;  // a folder is never put aside and lost with the staging files
        } else if (::lstat(step.to.constData(), &st) == 0) {
            QDir().mkpath(asideFolder);
            const QByteArray aside = QFile::encodeName(QDir(asideFolder).filePath(QString::number(k)));
            if (::rename(step.to.constData(), aside.constData()) != 0)
                failure = errno;
            else
                step.aside = aside;
        }
        if (failure == 0 && !p.from.isEmpty()) {
            if (::rename(QFile::encodeName(p.from).constData(), step.to.constData()) != 0)
                failure = errno;
            else
                step.placed = true;
        }
        done.push_back(step);
        if (failure != 0) {
            undo();
            return WriteFailed(p.to, failure);
        }
        if (!folders.contains(folder))
            folders << folder;
    }
    for (const QString& folder : folders)
        SyncFolder(folder);
    return Result::Ok();
}

int RemoveStaleTemporaries(const QString& folder, const QString& ofFile)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.[0-9a-f]{8}\\.tmp$"));
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch() || (!ofFile.isEmpty() && match.captured(1) != ofFile))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // A save under way holds its file locked; a killed one's lock went with it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

Result WriteFile(const QString& path, const QByteArray& bytes)
{
    QFileInfo info(path);
    // A link is followed, so the file it names is the one replaced.
    QString target = info.absoluteFilePath();
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        return Result::Fail(QStringLiteral("Unable to create folder %1").arg(QDir::toNativeSeparators(folder)));

    QByteArray tempName;
    const int fd = CreateTemporary(target, tempName);
    if (fd < 0)
        return WriteFailed(path, errno);

    // A replaced file keeps its permissions.
    struct stat old;
    if (::stat(QFile::encodeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);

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
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0)
        return WriteFailed(path, failure);
    SyncFolder(folder);
    return Result::Ok();
}

} // namespace safesave
