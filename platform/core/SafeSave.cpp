#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

Result WriteFailed(const QString& path, int code)
{
    return Result::Fail(QStringLiteral("Unable to write %1\n%2").arg(QDir::toNativeSeparators(path), SystemError(code)));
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
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(tempName.constData());
        return WriteFailed(path, failure);
    }
    SyncFolder(folder);
    return Result::Ok();
}

} // namespace safesave
